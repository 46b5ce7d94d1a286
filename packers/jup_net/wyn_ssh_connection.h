// The SSH transport of the SFTP client: a libssh2 session over the connection's TCP socket,
// non-blocking for its whole life. The server's host key is checked against the user's
// known hosts before anything else is sent; then the user authenticates.
//
// One libssh2 request runs at a time on a session, from its first attempt to its end: the
// connection's gate admits requests in the order they ask, whether they come as
// asynchronous calls (attempted on the reactor thread, waiting for the socket in the
// directions libssh2 names) or as calls of a worker thread (waiting with poll). Waits end
// after the read time-out.
#pragma once

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "packers/jup_net/wyn_net_connection.h"
#include "packers/jup_net/wyn_ssh_library.h"

namespace wyn::net::ssh {

// A libssh2 function bound to all its arguments: calling it again repeats the request.
using ssh_call = std::function<int()>;
// Gets the error code and libssh2's raw result.
using ssh_completion = std::function<void(const boost::system::error_code&, int)>;

// What a call made on a worker thread ended with.
struct ssh_sync_result {
    int result = 0;
    boost::system::error_code code;
    // The server's SFTP status when the result is an SFTP refusal, else 0.
    unsigned long sftp_status = 0;
};

class wyn_ssh_connection : public wyn_net_connection {
public:
    explicit wyn_ssh_connection(wyn_net_transport& transport);
    ~wyn_ssh_connection() override;

    // Authenticates by password, keyboard-interactive (answered with the password) and
    // public key (the agent's keys, then ~/.ssh/id_ed25519, id_ecdsa, id_rsa; a protected
    // key with its passphrase of this session, else the password), in this order, each only
    // when the server offers it; a refused attempt passes on to the next, and when all are
    // refused the first refusal is reported. EOPNOTSUPP when it offers none of them. Any
    // thread.
    void authorize(const std::string& user, const std::string& password,
                   ssh_completion completion);
    // Any thread. The call is attempted on the reactor once the earlier requests of this
    // connection have ended, and again whenever the socket is ready as libssh2 asks; the
    // completion then runs there, once.
    void async_invoke(ssh_call call, ssh_completion completion);
    // A worker thread (never the reactor): the same, the caller waiting. A wait longer than
    // the read time-out ends with LIBSSH2_ERROR_SOCKET_TIMEOUT.
    ssh_sync_result sync_invoke(const ssh_call& call);

    virtual void open_channel(ssh_completion completion) = 0;
    // libssh2 reads only when asked: a peer that went away is seen on the socket itself.
    bool is_peer_gone() const override;

    std::string host_key_to_remember() const override;
    // Adds the host key refused as unknown to the user's known hosts; false when there was
    // none or it could not be written.
    bool remember_host_key() override;
    // After a refused login: the protected key file that no passphrase opened, if any.
    std::string key_passphrase_wanted() const override;
    // The passphrase of `key_file` for the logins of this connection; kept in memory only.
    void set_key_passphrase(const std::string& key_file, const std::string& passphrase) override;

protected:
    // An SFTP refusal: true and its code; false leaves the result to the general table.
    virtual bool handle_protocol_error(int result, boost::system::error_code& code,
                                       unsigned long& status) = 0;

    void do_handshake(wyn_net_io_callback done) override;
    bool runs_own_io() const override { return false; }
    void on_socket_closing() override;

    LIBSSH2_SESSION* session() const { return session_; }

private:
    static void on_keyboard_thunk(const char* name, int name_length, const char* instruction,
                                  int instruction_length, int prompt_count,
                                  const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                                  LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract);
    static void on_password_changed_thunk(LIBSSH2_SESSION* session, char** new_password,
                                          int* new_length, void** abstract);

    void on_complete_session_start(const boost::system::error_code& code,
                                   const wyn_net_io_callback& done);
    bool check_host_key();
    void log_fingerprint();
    void on_auth_list(const boost::system::error_code& code, int result,
                      const ssh_completion& completion);
    void plan_attempts();
    void plan_agent_attempts();
    void try_attempt(std::size_t index, const boost::system::error_code& first_code,
                     int first_result, const ssh_completion& finish);
    void end_authorization();

    boost::system::error_code translate(int result, unsigned long* status);

    // The gate: one request at a time, in the order they asked.
    void gate_enter_async(std::function<void()> start);
    void gate_enter_sync();
    void gate_leave();

    // On the strand.
    void start_pending(ssh_call call, ssh_completion completion);
    void run_pending();
    void wait_for_socket();
    void on_socket_ready(std::uint64_t generation, const boost::system::error_code& ec);
    void on_wait_timeout(std::uint64_t generation);
    void cancel_socket_waits();
    void finish_pending(int result);
    void end_lost_connection(int result);

    // Taken from the options once, where the connection is made: the reactor never reads
    // the options, which may be gone while a last call of the connection still waits.
    const std::chrono::milliseconds read_timeout_;
    LIBSSH2_SESSION* session_ = nullptr;
    // libssh2's own descriptor of the connected socket (a duplicate, so that the number
    // stays ours until the session is freed); shut down when the connection closes.
    int session_fd_ = -1;
    std::atomic<bool> closed_{false};

    ssh_call pending_call_;
    ssh_completion pending_completion_;
    boost::asio::steady_timer wait_timer_;
    std::uint64_t wait_generation_ = 0;

    std::mutex gate_mutex_;
    std::condition_variable gate_cond_;
    bool gate_busy_ = false;
    std::deque<std::function<void()>> gate_waiters_;

    // Kept while authenticating, for the keyboard-interactive answer.
    std::string auth_user_;
    std::string auth_password_;
    std::string auth_methods_;
    // One way to log in: its name for the log, the libssh2 call, the key file it reads.
    struct auth_attempt {
        std::string name;
        ssh_call call;
        std::string key_file;
    };
    std::vector<auth_attempt> attempts_;
    LIBSSH2_AGENT* agent_ = nullptr;

    mutable std::mutex key_mutex_;
    std::string unknown_host_line_;
    std::string passphrase_wanted_;
    std::map<std::string, std::string> passphrases_;
};

class wyn_sftp_connection final : public wyn_ssh_connection {
public:
    explicit wyn_sftp_connection(wyn_net_transport& transport);
    ~wyn_sftp_connection() override;

    void open_channel(ssh_completion completion) override;
    void open_directory(const std::string& path, LIBSSH2_SFTP_HANDLE** handle,
                        ssh_completion completion);
    // Result: the name's length, 0 at the end of the folder.
    void read_directory(LIBSSH2_SFTP_HANDLE* handle, char* buffer, std::size_t size,
                        LIBSSH2_SFTP_ATTRIBUTES* attributes, ssh_completion completion);
    // Any thread; nothing waits for the answer.
    void close_handle(LIBSSH2_SFTP_HANDLE* handle);
    void make_directory(const std::string& path, ssh_completion completion);
    void remove_directory(const std::string& path, ssh_completion completion);
    void remove(const std::string& path, ssh_completion completion);
    void rename(const std::string& from, const std::string& to, ssh_completion completion);
    void get_vstat(const std::string& path, LIBSSH2_SFTP_STATVFS* statistics,
                   ssh_completion completion);
    // A worker thread: opens a file; the handle is null when the result is not 0.
    ssh_sync_result open_file(LIBSSH2_SFTP_HANDLE** handle, const std::string& path,
                              unsigned long flags, long mode);
    void set_current_dir(const std::string& path);
    std::string get_current_dir() const;

    LIBSSH2_SFTP* sftp() const { return sftp_; }

protected:
    bool handle_protocol_error(int result, boost::system::error_code& code,
                               unsigned long& status) override;

private:
    LIBSSH2_SFTP* sftp_ = nullptr;
    mutable std::mutex current_dir_mutex_;
    std::string current_dir_ = "/";
};

// The error code of an SFTP status: 0 none, 2 not found (the networking library's
// not_found), 3 EACCES, any other EIO: every refusal is a failure.
boost::system::error_code sftp_status_code(unsigned long status);

}  // namespace wyn::net::ssh
