// One logged-in server session: the server record, the control connection, the session's
// command queue, its state and a cache of folder listings. The protocol steps (login, listing,
// changes) come from the session template over the protocol's traits
// (wyn_net_session_impl.h); this base connects, waits for the login, turns failures into host
// errors and serves listings from the cache.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "packers/jup_net/wyn_net_command_queue.h"
#include "packers/jup_net/wyn_net_connection.h"
#include "packers/jup_net/wyn_net_defs.h"
#include "packers/jup_net/wyn_net_progress.h"
#include "packers/jup_net/wyn_net_staged_files.h"
#include "wyn_faces.h"
#include "wyn_file.h"
#include "wyn_net_faces.h"

namespace wyn::net {

// The host status a network failure is shown with.
wyn_status map_net_status(wyn_net_status status);

class wyn_net_session : public wyn_net_object,
                        public std::enable_shared_from_this<wyn_net_session> {
public:
    // Sessions are made by `std::make_shared`: `connect` hands weak references of the
    // session to the connection's callbacks.
    wyn_net_session(const std::shared_ptr<wyn_filesystem>& filesystem,
                    wyn_net_transport& transport);
    ~wyn_net_session() override;

    // Opens the connection (TLS when the record asks for it, or for ftps) and starts the
    // login. An asynchronous call returns at once; a synchronous or nested one returns when
    // the login has finished or failed, advancing this session's queue meanwhile, and hands a
    // failure kept for it to `handler` (abort only). On a CONNECTED session only logs.
    virtual void connect(const wyn_net_server_info& info, wyn_call_type call_type,
                         std::shared_ptr<wyn_net_progress> progress, wyn_error_handler& handler);
    // Closes the connection and cancels every queued command; only logs when DISCONNECTED.
    virtual void disconnect();
    // The failure path of every command and of the connection (reactor thread): the failure
    // is shown (a command failed, or the session is connected) or kept for the connect
    // waiter; queued commands are cancelled; a critical one ends the session in ERROR.
    virtual void on_error(const wyn_net_result& result,
                          const std::shared_ptr<wyn_net_command>& command, bool critical);
    // Advances the command queue. Main thread, or the thread of a synchronous call.
    virtual void on_idle();
    virtual std::shared_ptr<wyn_net_connection> process_create_connection();
    // Schedules the login on the connected connection.
    virtual void process_connect(std::shared_ptr<wyn_net_progress> progress) = 0;
    virtual void process_disconnect();
    // Lists `folder` (a remote path) into the cache; a synchronous call returns when done.
    virtual void process_read_directory(const std::string& folder, wyn_call_type call_type,
                                        std::shared_ptr<wyn_net_progress> progress,
                                        wyn_error_handler& handler) = 0;
    // The parent entry first (not at the root), then the cached entries; an uncached folder
    // is listed: a synchronous call returns its entries, an asynchronous one only the parent
    // entry, and a folder-changed notice follows when the listing has arrived.
    virtual void read_directory(const std::string& path, wyn_file_list& out,
                                wyn_call_type call_type, wyn_error_handler& handler,
                                wyn_shell_face* shell);
    virtual void make_directory(const std::string& path, wyn_call_type call_type,
                                wyn_error_handler& handler) = 0;
    // The folder of the most recently stored listing.
    virtual std::string get_current_dir(const std::string& path, wyn_error_handler& handler);
    virtual void set_current_dir(const std::string& path, wyn_error_handler& handler) = 0;
    virtual void delete_file(const std::string& path, wyn_call_type call_type,
                             wyn_error_handler& handler) = 0;
    virtual void rename_file(const std::string& from, const std::string& to,
                             wyn_call_type call_type, wyn_error_handler& handler) = 0;
    virtual std::shared_ptr<wyn_stream> create_stream(const std::string& path, wyn_file_mode mode,
                                                      wyn_create_disposition disposition,
                                                      wyn_error_handler& handler) = 0;
    // The entry of `path` from its folder's listing; 1018 at place 3 when it is not there.
    virtual std::shared_ptr<wyn_file> create_file_by_path(
        const std::string& path, wyn_call_type call_type,
        std::shared_ptr<wyn_net_progress> progress, wyn_error_handler& handler) = 0;
    // No task here; protocol sessions supply them.
    virtual std::shared_ptr<wyn_file_task> create_task(wyn_verb verb, const std::string& path,
                                                       const wyn_properties& properties,
                                                       std::shared_ptr<wyn_progress> progress,
                                                       wyn_error_handler& handler);
    virtual bool get_volume_stat(wyn_volume_stat& stat);
    // Makes `folder` the current folder and stores a copy of `list` as its cache entry.
    virtual void set_folder_content(const std::string& folder, const wyn_file_list& list);
    virtual void erase_folder_content(const std::string& folder);
    // Posts a kind-3 notice for `url` to the main thread.
    virtual void notify_folder_changed(const std::string& url);

    // Appends the cached entries of `folder`; false when it is not cached.
    bool get_folder_content(const std::string& folder, wyn_file_list& out) const;
    // Connection established (reactor thread): AUTH, then the login.
    void on_connect_complete(std::shared_ptr<wyn_net_progress> progress);
    // The control connection ended without the session asking (reactor thread).
    void on_connection_ended();
    void run_command(const std::shared_ptr<wyn_net_command>& command, const std::string& from);

    const std::shared_ptr<wyn_net_connection>& get_connection() const { return connection_; }
    wyn_net_session_state get_session_state() const { return state_.load(); }
    void set_session_state(wyn_net_session_state state)
    {
        if (state == session_connected)
            logged_in_ = true;
        state_.store(state);
    }
    // Whether the login of this session has ever completed.
    bool has_logged_in() const { return logged_in_.load(); }
    // Whether commands can still reach the server: neither ended (ERROR, DISCONNECTED) nor
    // logged in over a connection that is gone.
    bool is_live() const;
    // The uploads' staged files left on servers; the file system shares one record with all
    // its sessions, so that a later session of the same server removes what this one left.
    const std::shared_ptr<wyn_net_staged_files>& staged_files() const { return staged_; }
    void set_staged_files(std::shared_ptr<wyn_net_staged_files> staged)
    {
        staged_ = std::move(staged);
    }
    const wyn_net_server_info& get_server_info() const { return info_; }
    std::shared_ptr<wyn_filesystem> get_fs() const { return filesystem_.lock(); }
    wyn_net_transport& get_transport() { return transport_; }
    wyn_net_command_queue& get_command_queue() { return queue_; }
    // protocol://[user@]host[:port]: the key that paths of this session have.
    std::string get_session_url() const;

protected:
    // "[url STATE]" for the log.
    std::string print_self() const;

private:
    // After a failed connect, the questions that may let the next one succeed; true when
    // the user's answer asks for another connect. `asked` is set when a question was put.
    bool ask_to_trust(const wyn_file_exception* refusal, wyn_error_handler& handler,
                      bool& asked);
    bool ask_for_passphrase(wyn_error_handler& handler, bool& asked);

private:
    // Weak: the file system keeps its sessions in a list, a strong reference would keep it
    // alive through its own sessions.
    std::weak_ptr<wyn_filesystem> filesystem_;
    wyn_net_transport& transport_;
    std::shared_ptr<wyn_net_connection> connection_;
    wyn_net_server_info info_;
    std::shared_ptr<wyn_file_exception> pending_error_;
    std::mutex pending_mutex_;
    wyn_net_command_queue queue_;
    std::atomic<wyn_net_session_state> state_{session_disconnected};
    std::atomic<bool> logged_in_{false};
    std::shared_ptr<wyn_net_staged_files> staged_ = std::make_shared<wyn_net_staged_files>();
    std::map<std::string, wyn_file_list> cache_;
    mutable std::mutex cache_mutex_;
    std::string current_folder_;
    // Passphrases of the user's key files given in this session; never stored elsewhere.
    std::map<std::string, std::string> key_passphrases_;
    std::map<std::string, int> key_passphrase_asks_;
    // Whether the connect under way waits for its end (and can ask its caller).
    std::atomic<bool> sync_connect_{false};
};

}  // namespace wyn::net
