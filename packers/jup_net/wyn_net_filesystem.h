// The file system the host sees for network paths. It owns the plug-in's reactor thread and
// I/O service, the HTTP service's command queue, and the subscription to files-changed
// notices. A path without a live session is answered "not connected".
#pragma once

#include <boost/signals2/connection.hpp>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "packers/jup_net/wyn_net_command_queue.h"
#include "packers/jup_net/wyn_net_staged_files.h"
#include "packers/jup_net/wyn_net_transport.h"
#include "wyn_faces.h"
#include "wyn_file.h"
#include "wyn_net_faces.h"

namespace wyn::net {

namespace http {
class wyn_http_service;
}
class wyn_net_progress;
class wyn_net_session;
class wyn_net_shortcut_provider;

// An entry of a remote folder; its path is the entry's full URL.
class wyn_net_file final : public wyn_file {
public:
    using wyn_file::wyn_file;
    std::any get_property(wyn_property property) override;
    int get_file_type() const override { return file_type_network; }
};

class wyn_net_filesystem final : public wyn_filesystem {
public:
    // Starts the reactor thread.
    explicit wyn_net_filesystem(std::shared_ptr<wyn_filesystem> host_filesystem);
    // Stops the I/O service and joins the reactor thread before anything else goes.
    ~wyn_net_filesystem() override;

    // Second phase, main thread: the HTTP service ("inet.http"), the provider
    // ("inet.shortcut") and the files-changed subscription.
    void init(const std::shared_ptr<wyn_net_shortcut_provider>& provider);

    void read_directory(const std::string& path, wyn_file_list& out, wyn_call_type call_type,
                        wyn_error_handler& handler, wyn_shell_face* shell) override;
    void make_directory(const std::string& path, wyn_error_handler& handler) override;
    std::string get_current_dir(const std::string& path, wyn_error_handler& handler) override;
    void set_current_dir(const std::string& path, wyn_error_handler& handler) override;
    void delete_file(const std::string& path, wyn_error_handler& handler) override;
    void rename_file(const std::string& from, const std::string& to,
                     wyn_error_handler& handler) override;
    bool can_unmount_volume(const std::string& path, wyn_error_handler& handler) override;
    void unmount_volume(const std::string& path, wyn_error_handler& handler) override;
    std::string get_volume_mount_point(const std::string& path,
                                       wyn_error_handler& handler) override;
    bool parse_link(const std::string& path, std::string& target,
                    wyn_error_handler& handler) override;
    // ftp://, ssh://, sftp://, ftps:// and webdav:// in any case.
    bool is_path_accepted(const std::string& path) override;
    std::shared_ptr<wyn_stream> create_stream(const std::string& path, wyn_file_mode mode,
                                              wyn_create_disposition disposition,
                                              wyn_error_handler& handler) override;
    std::shared_ptr<wyn_file> create_file_by_path(const std::string& path,
                                                  wyn_error_handler& handler) override;
    std::string print_attributes(std::uint32_t native) override;
    std::uint32_t convert_attributes(std::uint32_t file_flags) override { return file_flags; }
    // What every protocol shares: listings from the sessions' caches, queued changes whose
    // failures the sessions show, no links read, renames that never replace.
    std::uint32_t get_flags() const override;
    // FTP and FTPS add: no streams and no attributes (files move through tasks).
    std::uint32_t get_path_flags(const std::string& path) const override;
    std::shared_ptr<wyn_file_task> create_task(wyn_verb verb, const std::string& path,
                                               const wyn_properties& properties,
                                               std::shared_ptr<wyn_progress> progress,
                                               wyn_error_handler& handler) override;
    // Main thread: runs the HTTP service's queue and every session's, and drops the sessions
    // that ended DISCONNECTED or in ERROR.
    void on_idle() override;
    unsigned get_attributes_count() override { return 0; }
    bool get_attribute_property(unsigned, wyn_attribute_property&) override { return false; }
    bool get_volume_stat(const std::string& path, wyn_volume_stat& out,
                         wyn_error_handler& handler) override;
    bool get_file_stat(const std::string&, wyn_file_stat&, wyn_error_handler&) override
    {
        return false;
    }

    // The first listed live session whose key equals the path's, in any case; empty when
    // none. A session whose connection has ended is passed over: nothing it holds is shown.
    // Throws wyn_exception 1003 for a protocol name outside the table (also an upper-case
    // one).
    std::shared_ptr<wyn_net_session> get_session_by_path(const std::string& path);
    // As `get_session_by_path`; when there is none but the server's connection was lost
    // without being asked to end, a new session logs in with the lost one's record
    // (synchronously: the caller waits) and is returned. Empty when neither.
    std::shared_ptr<wyn_net_session> find_or_reconnect(const std::string& path,
                                                       wyn_error_handler& handler);
    // Opens a session for the record (ftp, or ftps: TLS from the first byte). An
    // asynchronous call returns while it connects, a synchronous one when the login has
    // finished or failed. The session is listed and returned unless it ended DISCONNECTED
    // or in ERROR; a protocol without a session type gives empty. `progress` must be set.
    std::shared_ptr<wyn_net_session> connect_session(const wyn_net_server_info& info,
                                                     wyn_call_type call_type,
                                                     std::shared_ptr<wyn_net_progress> progress,
                                                     wyn_error_handler& handler);
    // As above for a typed URL: its host, port, user and password. Unless the URL carries a
    // password, a session of the same key that lost its connection lends its record (the
    // password it logged in with), else a saved connection of the URL's key lends its record
    // and its password (asked through `handler` when no keyring keeps it; empty on abort).
    std::shared_ptr<wyn_net_session> connect_session(const std::string& url,
                                                     wyn_call_type call_type,
                                                     std::shared_ptr<wyn_net_progress> progress,
                                                     wyn_error_handler& handler);
    // Appends the key of every listed session, in list order.
    void get_online_sessions(std::list<std::string>& out);
    // Whether a session serves the path and is CONNECTED. Throws as `get_session_by_path`.
    bool is_path_connected(const std::string& path);
    void on_notify(const wyn_notify_ptr& info);

    wyn_net_transport& transport() { return *transport_; }
    wyn_net_command_queue& command_queue() { return command_queue_; }

private:
    void run_reactor();
    // A new session of the record's protocol; empty for a protocol without one.
    std::shared_ptr<wyn_net_session> create_session(wyn_net_protocol protocol);
    // The listed session of the path's key, live or not; empty when none.
    std::shared_ptr<wyn_net_session> find_session(const std::string& path, bool live_only);
    // The record of a session of `key` that logged in and then lost its connection.
    std::optional<wyn_net_server_info> lost_record(const std::string& key);

    std::unique_ptr<wyn_net_transport> transport_;
    std::shared_ptr<wyn_filesystem> host_filesystem_;
    std::shared_ptr<http::wyn_http_service> http_service_;
    wyn_net_command_queue command_queue_;
    std::list<std::shared_ptr<wyn_net_session>> sessions_;
    // Session key -> the record of a dropped session that had logged in and lost its
    // connection unasked (kept in memory only, for a new login); forgotten on unmount.
    std::map<std::string, wyn_net_server_info> lost_;
    std::shared_ptr<wyn_net_staged_files> staged_ = std::make_shared<wyn_net_staged_files>();
    // Taken before a session's queue mutex, never while a session connects.
    std::mutex sessions_mutex_;
    std::weak_ptr<wyn_net_shortcut_provider> provider_;
    boost::signals2::connection subscription_;
    std::thread reactor_;
};

}  // namespace wyn::net
