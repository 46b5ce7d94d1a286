#include "packers/jup_net/wyn_ssh_connection.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <iomanip>
#include <sstream>
#include <vector>

#include "packers/jup_net/wyn_net_print.h"
#include "packers/jup_net/wyn_ssh_keys.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net::ssh {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

error_code system_code(int value)
{
    return error_code(value, boost::system::system_category());
}

int known_host_key_type(int host_key_type)
{
    switch (host_key_type) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default:
        return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

}  // namespace

// libssh2 calls that return a handle, fitted to the int-result scheme.
int libssh2_wyn_sftp_init(LIBSSH2_SESSION* session, LIBSSH2_SFTP** sftp)
{
    *sftp = libssh2_sftp_init(session);
    return *sftp ? 0 : libssh2_session_last_errno(session);
}

int libssh2_wyn_sftp_opendir(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, const std::string& path,
                             LIBSSH2_SFTP_HANDLE** handle)
{
    *handle = libssh2_sftp_open_ex(sftp, path.data(), static_cast<unsigned>(path.size()), 0, 0,
                                   LIBSSH2_SFTP_OPENDIR);
    if (*handle)
        return 0;
    const int result = libssh2_session_last_errno(session);
    // An open that ends without a handle and without an error is a failure all the same.
    return result ? result : LIBSSH2_ERROR_SFTP_PROTOCOL;
}

boost::system::error_code sftp_status_code(unsigned long status)
{
    if (status == LIBSSH2_FX_OK)
        return {};
    if (status == LIBSSH2_FX_NO_SUCH_FILE)
        return asio::error::make_error_code(asio::error::not_found);
    if (status == LIBSSH2_FX_PERMISSION_DENIED)
        return system_code(EACCES);
    return system_code(EIO);
}

wyn_ssh_library::wyn_ssh_library()
{
    if (const int result = libssh2_init(0); result != 0)
        WYN_LOG(0) << "failed to init libssh2, error = " << result;
}

wyn_ssh_library::~wyn_ssh_library()
{
    libssh2_exit();
}

wyn_ssh_connection::wyn_ssh_connection(wyn_net_transport& transport)
    : wyn_net_connection(transport),
      read_timeout_(transport.read_timeout()),
      wait_timer_(strand())
{
    transport.use_ssh();
}

wyn_ssh_connection::~wyn_ssh_connection()
{
    if (agent_) {
        libssh2_agent_disconnect(agent_);
        libssh2_agent_free(agent_);
    }
    if (session_) {
        if (!closed_)
            libssh2_session_disconnect_ex(session_, SSH_DISCONNECT_BY_APPLICATION,
                                          "session is closed", "");
        libssh2_session_free(session_);
    }
    if (session_fd_ != -1)
        ::close(session_fd_);
}

void wyn_ssh_connection::do_handshake(wyn_net_io_callback done)
{
    {
        std::lock_guard lock(key_mutex_);
        unknown_host_line_.clear();
    }
    session_ = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
    if (!session_) {
        WYN_LOG(0) << "failed to init libssh2 session";
        done(system_code(ENOMEM));
        return;
    }
    libssh2_session_set_blocking(session_, 0);
    session_fd_ = ::dup(socket()->tcp_layer().native_handle());
    if (session_fd_ == -1) {
        done(system_code(errno));
        return;
    }
    async_invoke([this] { return libssh2_session_handshake(session_, session_fd_); },
                 [this, done](const error_code& code, int) {
                     on_complete_session_start(code, done);
                 });
}

void wyn_ssh_connection::on_complete_session_start(const error_code& code,
                                                   const wyn_net_io_callback& done)
{
    log_fingerprint();
    if (code) {
        done(code);
        return;
    }
    done(check_host_key() ? error_code() : system_code(EPERM));
}

void wyn_ssh_connection::log_fingerprint()
{
    const char* hash = libssh2_hostkey_hash(session_, LIBSSH2_HOSTKEY_HASH_SHA1);
    if (!hash)
        return;
    std::ostringstream text;
    text << std::hex << std::setfill(' ');
    for (int i = 0; i < 20; ++i) {
        if (i)
            text << ':';
        text << std::setw(2) << static_cast<unsigned>(static_cast<unsigned char>(hash[i]));
    }
    WYN_LOG(2) << "SSH: remote host fingerprint = " << text.str();
}

// Only an entry of the user's known hosts with this very key passes. Lines that libssh2
// cannot read (key types it does not know, markers) are passed over, not the whole file. A
// refusal says why, with the key's type and fingerprint as `ssh` shows them; a key that is
// not known yet can be remembered (`host_key_to_remember`), a changed one never from here.
bool wyn_ssh_connection::check_host_key()
{
    std::size_t length = 0;
    int type = 0;
    const char* key = libssh2_session_hostkey(session_, &length, &type);
    if (!key)
        return false;
    const std::string blob(key, length);
    const auto names = detail::host_key_type_names(type);
    const std::string fingerprint = detail::sha256_fingerprint(blob);
    const std::string server = detail::known_host_name(peer_host(), peer_port());
    const std::string shown_server = wyn::print::print_text(server);
    const std::string path = detail::known_hosts_path();
    WYN_LOG(2) << "SSH: host key " << names.shown << " " << fingerprint;

    // No file yet is the first connection to any server: the host is then unknown.
    std::ifstream file(path);
    if (!file && ::access(path.c_str(), F_OK) == 0) {
        WYN_LOG(0) << "SSH: known hosts cannot be read: " << wyn::print::print_path(path);
        set_trust_failure("The server " + shown_server + " cannot be checked: the known hosts (" +
                          path + ") cannot be read. The connection is refused.");
        return false;
    }
    std::unique_ptr<LIBSSH2_KNOWNHOSTS, void (*)(LIBSSH2_KNOWNHOSTS*)> hosts(
        libssh2_knownhost_init(session_), libssh2_knownhost_free);
    if (!hosts)
        return false;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (libssh2_knownhost_readline(hosts.get(), line.data(), line.size(),
                                       LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
            WYN_LOG(1) << "SSH: a line of the known hosts is not understood and passed over";
    }
    libssh2_knownhost* entry = nullptr;
    const int check = libssh2_knownhost_checkp(
        hosts.get(), peer_host().c_str(), peer_port(), key, length,
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | known_host_key_type(type),
        &entry);
    switch (check) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH:
        WYN_LOG(2) << "SSH: the host key is known";
        return true;
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH: {
        WYN_LOG(0) << "SSH: the host key differs from the known one, host = " << shown_server;
        std::string known_key = entry && entry->key ? entry->key : "";
        std::string where = path;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!known_key.empty() && lines[i].find(known_key) != std::string::npos) {
                where += ":" + std::to_string(i + 1);
                break;
            }
        const std::string old_fingerprint =
            detail::sha256_fingerprint(detail::base64_decode(known_key));
        set_trust_failure(
            "WARNING: the host key of " + shown_server + " has changed!\n"
            "Someone may be intercepting the connection (a man-in-the-middle attack), or the "
            "server's key has been replaced.\n"
            "Known " + names.shown + " key fingerprint: " + old_fingerprint + "\n"
            "The server now offers " + names.shown + " key fingerprint: " + fingerprint + "\n"
            "Check the known key in " + where + ". The connection is refused.");
        return false;
    }
    case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
        WYN_LOG(0) << "SSH: the host is not among the known hosts, host = " << shown_server;
        if (!names.stored.empty()) {
            std::lock_guard lock(key_mutex_);
            unknown_host_line_ =
                server + " " + names.stored + " " + detail::base64_encode(blob) + "\n";
        }
        set_trust_failure("The authenticity of the server " + shown_server +
                          " can't be established: it is not among the known hosts (" + path +
                          ").\n" + names.shown + " key fingerprint is " + fingerprint +
                          ".\nConnect only when this is the server's key: it is then added to "
                          "the known hosts.");
        return false;
    default:
        WYN_LOG(0) << "SSH: the host key cannot be checked, host = " << shown_server;
        set_trust_failure("The host key of the server " + shown_server +
                          " cannot be checked. The connection is refused.");
        return false;
    }
}

std::string wyn_ssh_connection::host_key_to_remember() const
{
    std::lock_guard lock(key_mutex_);
    return unknown_host_line_;
}

bool wyn_ssh_connection::remember_host_key()
{
    const std::string line = host_key_to_remember();
    if (line.empty())
        return false;
    WYN_LOG(1) << "SSH: the host key is added to the known hosts: "
               << wyn::print::print_text(line.substr(0, line.find(' ')));
    return detail::append_known_host(line);
}

std::string wyn_ssh_connection::key_passphrase_wanted() const
{
    std::lock_guard lock(key_mutex_);
    return passphrase_wanted_;
}

void wyn_ssh_connection::set_key_passphrase(const std::string& key_file,
                                            const std::string& passphrase)
{
    std::lock_guard lock(key_mutex_);
    passphrases_[key_file] = passphrase;
}

bool wyn_ssh_connection::is_peer_gone() const
{
    if (closed_ || session_fd_ == -1)
        return closed_;
    pollfd entry{};
    entry.fd = session_fd_;
    entry.events = POLLRDHUP;
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void wyn_ssh_connection::on_socket_closing()
{
    closed_ = true;
    if (session_fd_ != -1)
        ::shutdown(session_fd_, SHUT_RDWR);
}

void wyn_ssh_connection::authorize(const std::string& user, const std::string& password,
                                   ssh_completion completion)
{
    WYN_LOG(2) << "SOCKET SSH: authentication...";
    auto start = [this, user, password, completion = std::move(completion)]() mutable {
        auth_user_ = user;
        auth_password_ = password;
        {
            std::lock_guard lock(key_mutex_);
            passphrase_wanted_.clear();
        }
        async_invoke(
            [this] {
                const char* list = libssh2_userauth_list(
                    session_, auth_user_.data(), static_cast<unsigned>(auth_user_.size()));
                if (list) {
                    auth_methods_ = list;
                    return 0;
                }
                auth_methods_.clear();
                if (libssh2_userauth_authenticated(session_))
                    return 0;
                const int result = libssh2_session_last_errno(session_);
                return result ? result : static_cast<int>(LIBSSH2_ERROR_METHOD_NONE);
            },
            [this, completion](const error_code& code, int result) {
                on_auth_list(code, result, completion);
            });
    };
    asio::dispatch(strand(), [self = shared_from_this(), start = std::move(start)]() mutable {
        start();
    });
}

void wyn_ssh_connection::on_auth_list(const error_code& code, int result,
                                      const ssh_completion& completion)
{
    auto finish = [this, completion](const error_code& code, int result) {
        end_authorization();
        if (completion)
            completion(code, result);
    };
    if (code || result != 0) {
        WYN_LOG(2) << "authorization error, rc = " << result;
        finish(code ? code : system_code(EOPNOTSUPP), result);
        return;
    }
    if (auth_methods_.empty() && libssh2_userauth_authenticated(session_)) {
        finish({}, 0);
        return;
    }
    WYN_LOG(2) << "SOCKET SSH: available authentification: "
               << wyn::print::print_text(auth_methods_);
    plan_attempts();
    try_attempt(0, {}, 0, finish);
}

// The methods in their fixed order, each only when offered: password, keyboard-interactive
// (answered with the password), then the user's keys as OpenSSH tries them: those of the
// agent first, then ~/.ssh/id_ed25519, id_ecdsa and id_rsa. A key file protected by a
// passphrase is opened with the passphrase given for it in this session, else with the
// password; when neither opens it, `key_passphrase_wanted` names it.
void wyn_ssh_connection::plan_attempts()
{
    attempts_.clear();
    const auto offered = [this](const char* method) {
        return auth_methods_.find(method) != std::string::npos;
    };
    if (offered("password"))
        attempts_.push_back({"password", [this] {
                                 return libssh2_userauth_password_ex(
                                     session_, auth_user_.data(),
                                     static_cast<unsigned>(auth_user_.size()),
                                     auth_password_.data(),
                                     static_cast<unsigned>(auth_password_.size()),
                                     &wyn_ssh_connection::on_password_changed_thunk);
                             }, {}});
    if (offered("keyboard-interactive"))
        attempts_.push_back({"keyboard-interactive", [this] {
                                 return libssh2_userauth_keyboard_interactive_ex(
                                     session_, auth_user_.data(),
                                     static_cast<unsigned>(auth_user_.size()),
                                     &wyn_ssh_connection::on_keyboard_thunk);
                             }, {}});
    if (!offered("publickey"))
        return;
    plan_agent_attempts();
    for (const std::string& private_key : detail::user_key_files()) {
        std::string public_key = private_key + ".pub";
        if (::access(public_key.c_str(), R_OK) != 0)
            public_key.clear();
        std::string passphrase = auth_password_;
        if (detail::key_file_is_encrypted(private_key)) {
            std::lock_guard lock(key_mutex_);
            if (const auto known = passphrases_.find(private_key); known != passphrases_.end())
                passphrase = known->second;
        }
        attempts_.push_back({"publickey " + private_key,
                             [this, public_key, private_key, passphrase] {
                                 return libssh2_userauth_publickey_fromfile_ex(
                                     session_, auth_user_.data(),
                                     static_cast<unsigned>(auth_user_.size()),
                                     public_key.empty() ? nullptr : public_key.c_str(),
                                     private_key.c_str(), passphrase.c_str());
                             },
                             private_key});
    }
}

// The agent named by SSH_AUTH_SOCK, when one answers: one attempt per key it holds.
void wyn_ssh_connection::plan_agent_attempts()
{
    const char* socket_path = std::getenv("SSH_AUTH_SOCK");
    if (!socket_path || !*socket_path)
        return;
    agent_ = libssh2_agent_init(session_);
    if (!agent_)
        return;
    if (libssh2_agent_connect(agent_) != 0 || libssh2_agent_list_identities(agent_) != 0) {
        WYN_LOG(1) << "SSH: the agent does not answer, its keys are not tried";
        return;
    }
    libssh2_agent_publickey* identity = nullptr;
    libssh2_agent_publickey* previous = nullptr;
    while (libssh2_agent_get_identity(agent_, &identity, previous) == 0) {
        attempts_.push_back({"publickey from the agent", [this, identity] {
                                 return libssh2_agent_userauth(agent_, auth_user_.c_str(),
                                                               identity);
                             }, {}});
        previous = identity;
    }
}

// A refused attempt (or a key that cannot be read) passes on to the next, so that a user
// whose only credential is a key still gets in on a server that also offers passwords; the
// failure reported at the end is the first one. A broken connection ends the attempts.
void wyn_ssh_connection::try_attempt(std::size_t index, const error_code& first_code,
                                     int first_result, const ssh_completion& finish)
{
    if (index == attempts_.size()) {
        if (first_code)
            finish(first_code, first_result);
        else
            finish(system_code(EOPNOTSUPP), 0);
        return;
    }
    async_invoke(attempts_[index].call, [this, index, first_code, first_result,
                                         finish](const error_code& code, int result) {
        const bool connection_lost = closed_ || result == LIBSSH2_ERROR_SOCKET_SEND ||
                                     result == LIBSSH2_ERROR_SOCKET_RECV ||
                                     result == LIBSSH2_ERROR_SOCKET_TIMEOUT ||
                                     result == LIBSSH2_ERROR_SOCKET_DISCONNECT;
        if (!code || connection_lost) {
            finish(code, result);
            return;
        }
        const auto& attempt = attempts_[index];
        WYN_LOG(2) << "SOCKET SSH: " << wyn::print::print_text(attempt.name)
                   << " refused, rc = " << result;
        // A protected key that was refused may want another passphrase (libssh2 answers a
        // key it could not open and a key the server refused alike).
        const bool key_refused =
            result == LIBSSH2_ERROR_FILE || result == LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED;
        if (key_refused && !attempt.key_file.empty() &&
            detail::key_file_is_encrypted(attempt.key_file)) {
            WYN_LOG(2) << "SSH: the key may want another passphrase: "
                       << wyn::print::print_path(attempt.key_file);
            std::lock_guard lock(key_mutex_);
            if (passphrase_wanted_.empty())
                passphrase_wanted_ = attempt.key_file;
        }
        if (first_code)
            try_attempt(index + 1, first_code, first_result, finish);
        else
            try_attempt(index + 1, code, result, finish);
    });
}

void wyn_ssh_connection::end_authorization()
{
    // The password is not kept past its use, nor the keys' passphrases.
    std::fill(auth_password_.begin(), auth_password_.end(), '\0');
    auth_password_.clear();
    attempts_.clear();
    if (agent_) {
        libssh2_agent_disconnect(agent_);
        libssh2_agent_free(agent_);
        agent_ = nullptr;
    }
}

void wyn_ssh_connection::on_keyboard_thunk(const char*, int, const char*, int, int prompt_count,
                                           const LIBSSH2_USERAUTH_KBDINT_PROMPT*,
                                           LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses,
                                           void** abstract)
{
    // The session's abstract pointer is its own connection, whose password answers.
    auto* self = static_cast<wyn_ssh_connection*>(*abstract);
    if (prompt_count < 1 || !self)
        return;
    const std::string& password = self->auth_password_;
    // libssh2 releases the answer with free.
    auto* text = static_cast<char*>(std::malloc(password.size() + 1));
    if (!text)
        return;
    std::memcpy(text, password.data(), password.size());
    text[password.size()] = '\0';
    responses[0].text = text;
    responses[0].length = static_cast<unsigned>(password.size());
}

void wyn_ssh_connection::on_password_changed_thunk(LIBSSH2_SESSION*, char**, int*, void**) {}

error_code wyn_ssh_connection::translate(int result, unsigned long* status)
{
    if (result < 0)
        WYN_LOG(0) << "SSH: fault, error = " << result;
    error_code code;
    unsigned long sftp_status = 0;
    if (handle_protocol_error(result, code, sftp_status)) {
        if (status)
            *status = sftp_status;
        return code;
    }
    switch (result) {
    case LIBSSH2_ERROR_SOCKET_RECV:
    case LIBSSH2_ERROR_SOCKET_TIMEOUT:
    case LIBSSH2_ERROR_SOCKET_SEND:
        return system_code(ECONNRESET);
    case LIBSSH2_ERROR_AUTHENTICATION_FAILED:
        return system_code(EACCES);
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
        return system_code(ENOTCONN);
    default:
        return result < 0 ? system_code(EFAULT) : error_code();
    }
}

void wyn_ssh_connection::gate_enter_async(std::function<void()> start)
{
    auto grant = [self = shared_from_this(), this, start = std::move(start)]() mutable {
        asio::post(strand(), [self, start = std::move(start)] { start(); });
    };
    std::lock_guard lock(gate_mutex_);
    if (gate_busy_) {
        gate_waiters_.push_back(std::move(grant));
        return;
    }
    gate_busy_ = true;
    grant();
}

void wyn_ssh_connection::gate_enter_sync()
{
    std::unique_lock lock(gate_mutex_);
    if (!gate_busy_) {
        gate_busy_ = true;
        return;
    }
    auto granted = std::make_shared<bool>(false);
    // Runs under the gate's mutex when the gate passes to this caller.
    gate_waiters_.push_back([this, granted] {
        *granted = true;
        gate_cond_.notify_all();
    });
    gate_cond_.wait(lock, [&] { return *granted; });
}

void wyn_ssh_connection::gate_leave()
{
    std::lock_guard lock(gate_mutex_);
    if (gate_waiters_.empty()) {
        gate_busy_ = false;
        return;
    }
    auto next = std::move(gate_waiters_.front());
    gate_waiters_.pop_front();
    next();
}

void wyn_ssh_connection::async_invoke(ssh_call call, ssh_completion completion)
{
    gate_enter_async([this, call = std::move(call), completion = std::move(completion)]() mutable {
        start_pending(std::move(call), std::move(completion));
    });
}

void wyn_ssh_connection::start_pending(ssh_call call, ssh_completion completion)
{
    pending_call_ = std::move(call);
    pending_completion_ = std::move(completion);
    if (!session_ || closed_) {
        finish_pending(LIBSSH2_ERROR_SOCKET_DISCONNECT);
        return;
    }
    run_pending();
}

void wyn_ssh_connection::run_pending()
{
    const int result = pending_call_();
    if (result == LIBSSH2_ERROR_EAGAIN) {
        wait_for_socket();
        return;
    }
    finish_pending(result);
}

void wyn_ssh_connection::wait_for_socket()
{
    const std::shared_ptr<wyn_net_socket> socket = this->socket();
    if (!socket || closed_) {
        finish_pending(LIBSSH2_ERROR_SOCKET_DISCONNECT);
        return;
    }
    const int directions = libssh2_session_block_directions(session_);
    const std::uint64_t generation = ++wait_generation_;
    auto on_ready = [self = std::static_pointer_cast<wyn_ssh_connection>(shared_from_this()),
                     generation, socket](const error_code& ec) {
        self->on_socket_ready(generation, ec);
    };
    auto& tcp = socket->tcp_layer();
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        tcp.async_wait(asio::ip::tcp::socket::wait_write, on_ready);
    if ((directions & LIBSSH2_SESSION_BLOCK_INBOUND) || !(directions & LIBSSH2_SESSION_BLOCK_OUTBOUND))
        tcp.async_wait(asio::ip::tcp::socket::wait_read, on_ready);
    wait_timer_.expires_after(read_timeout_);
    wait_timer_.async_wait(
        [self = std::static_pointer_cast<wyn_ssh_connection>(shared_from_this()),
         generation](const error_code& ec) {
            if (!ec)
                self->on_wait_timeout(generation);
        });
}

void wyn_ssh_connection::on_socket_ready(std::uint64_t generation, const error_code& ec)
{
    if (generation != wait_generation_)
        return;
    ++wait_generation_;
    wait_timer_.cancel();
    cancel_socket_waits();
    if (ec) {
        finish_pending(LIBSSH2_ERROR_SOCKET_DISCONNECT);
        return;
    }
    run_pending();
}

// The wait in the other direction, if any, ends now rather than holding the connection.
void wyn_ssh_connection::cancel_socket_waits()
{
    if (const auto& socket = this->socket()) {
        error_code ignored;
        socket->tcp_layer().cancel(ignored);
    }
}

void wyn_ssh_connection::on_wait_timeout(std::uint64_t generation)
{
    if (generation != wait_generation_)
        return;
    ++wait_generation_;
    cancel_socket_waits();
    WYN_LOG(0) << "SSH: no answer within the time-out, connection =" << print::print_connection(*this);
    // The session stopped in the middle of an exchange: it cannot be used again.
    disconnect();
    finish_pending(LIBSSH2_ERROR_SOCKET_TIMEOUT);
}

namespace {

// The socket failed or was closed under libssh2: the session can't be used again.
bool is_connection_lost(int result)
{
    return result == LIBSSH2_ERROR_SOCKET_SEND || result == LIBSSH2_ERROR_SOCKET_RECV ||
           result == LIBSSH2_ERROR_SOCKET_DISCONNECT || result == LIBSSH2_ERROR_SOCKET_TIMEOUT;
}

}  // namespace

// A connection whose peer went away ends as one whose read loop saw it end: its owner hears
// of it through the disconnect callback before the failed request's completion, and every
// later request fails at once instead of trying the dead socket.
void wyn_ssh_connection::end_lost_connection(int result)
{
    if (!is_connection_lost(result) || !is_connected())
        return;
    WYN_LOG(0) << "SSH: the connection is lost, connection =" << print::print_connection(*this);
    closed_ = true;
    disconnect();
}

void wyn_ssh_connection::finish_pending(int result)
{
    const error_code code = translate(result, nullptr);
    auto completion = std::move(pending_completion_);
    pending_completion_ = nullptr;
    pending_call_ = nullptr;
    gate_leave();
    end_lost_connection(result);
    if (completion)
        completion(code, result);
}

ssh_sync_result wyn_ssh_connection::sync_invoke(const ssh_call& call)
{
    gate_enter_sync();
    ssh_sync_result out;
    const int timeout_ms = static_cast<int>(read_timeout_.count());
    for (;;) {
        if (!session_ || closed_) {
            out.result = LIBSSH2_ERROR_SOCKET_DISCONNECT;
            break;
        }
        out.result = call();
        if (out.result != LIBSSH2_ERROR_EAGAIN)
            break;
        const int directions = libssh2_session_block_directions(session_);
        pollfd entry{};
        entry.fd = session_fd_;
        if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
            entry.events |= POLLOUT;
        if ((directions & LIBSSH2_SESSION_BLOCK_INBOUND) || entry.events == 0)
            entry.events |= POLLIN;
        int ready;
        do {
            ready = ::poll(&entry, 1, timeout_ms);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            WYN_LOG(0) << "SSH: no answer within the time-out, connection ="
                       << print::print_connection(*this);
            out.result = LIBSSH2_ERROR_SOCKET_TIMEOUT;
            break;
        }
        if (ready < 0 || (entry.revents & POLLNVAL)) {
            out.result = LIBSSH2_ERROR_SOCKET_DISCONNECT;
            break;
        }
    }
    out.code = translate(out.result, &out.sftp_status);
    gate_leave();
    end_lost_connection(out.result);
    return out;
}

wyn_sftp_connection::wyn_sftp_connection(wyn_net_transport& transport)
    : wyn_ssh_connection(transport)
{
}

wyn_sftp_connection::~wyn_sftp_connection()
{
    if (sftp_)
        libssh2_sftp_shutdown(sftp_);
}

bool wyn_sftp_connection::handle_protocol_error(int result, error_code& code,
                                                unsigned long& status)
{
    if (result != LIBSSH2_ERROR_SFTP_PROTOCOL)
        return false;
    status = sftp_ ? libssh2_sftp_last_error(sftp_) : LIBSSH2_FX_FAILURE;
    WYN_LOG(0) << "SSH: protocol error, sftp_err = " << status;
    code = sftp_status_code(status);
    // A refusal without a status is a failure still.
    if (!code)
        code = system_code(EIO);
    return true;
}

void wyn_sftp_connection::open_channel(ssh_completion completion)
{
    async_invoke([this] { return libssh2_wyn_sftp_init(session(), &sftp_); },
                 std::move(completion));
}

void wyn_sftp_connection::open_directory(const std::string& path, LIBSSH2_SFTP_HANDLE** handle,
                                         ssh_completion completion)
{
    async_invoke([this, path, handle] {
        return libssh2_wyn_sftp_opendir(session(), sftp_, path, handle);
    }, std::move(completion));
}

void wyn_sftp_connection::read_directory(LIBSSH2_SFTP_HANDLE* handle, char* buffer,
                                         std::size_t size, LIBSSH2_SFTP_ATTRIBUTES* attributes,
                                         ssh_completion completion)
{
    async_invoke([handle, buffer, size, attributes] {
        return libssh2_sftp_readdir_ex(handle, buffer, size, nullptr, 0, attributes);
    }, std::move(completion));
}

void wyn_sftp_connection::close_handle(LIBSSH2_SFTP_HANDLE* handle)
{
    if (handle)
        async_invoke([handle] { return libssh2_sftp_close_handle(handle); }, nullptr);
}

void wyn_sftp_connection::make_directory(const std::string& path, ssh_completion completion)
{
    async_invoke([this, path] {
        return libssh2_sftp_mkdir_ex(sftp_, path.data(), static_cast<unsigned>(path.size()),
                                     0755);
    }, std::move(completion));
}

void wyn_sftp_connection::remove_directory(const std::string& path, ssh_completion completion)
{
    async_invoke([this, path] {
        return libssh2_sftp_rmdir_ex(sftp_, path.data(), static_cast<unsigned>(path.size()));
    }, std::move(completion));
}

void wyn_sftp_connection::remove(const std::string& path, ssh_completion completion)
{
    async_invoke([this, path] {
        return libssh2_sftp_unlink_ex(sftp_, path.data(), static_cast<unsigned>(path.size()));
    }, std::move(completion));
}

void wyn_sftp_connection::rename(const std::string& from, const std::string& to,
                                 ssh_completion completion)
{
    async_invoke([this, from, to] {
        return libssh2_sftp_rename_ex(sftp_, from.data(), static_cast<unsigned>(from.size()),
                                      to.data(), static_cast<unsigned>(to.size()), 0);
    }, std::move(completion));
}

void wyn_sftp_connection::get_vstat(const std::string& path, LIBSSH2_SFTP_STATVFS* statistics,
                                    ssh_completion completion)
{
    async_invoke([this, path, statistics] {
        return libssh2_sftp_statvfs(sftp_, path.data(), path.size(), statistics);
    }, std::move(completion));
}

ssh_sync_result wyn_sftp_connection::open_file(LIBSSH2_SFTP_HANDLE** handle,
                                               const std::string& path, unsigned long flags,
                                               long mode)
{
    *handle = nullptr;
    return sync_invoke([this, handle, &path, flags, mode] {
        *handle = libssh2_sftp_open_ex(sftp_, path.data(), static_cast<unsigned>(path.size()),
                                       flags, mode, LIBSSH2_SFTP_OPENFILE);
        if (*handle)
            return 0;
        const int result = libssh2_session_last_errno(session());
        return result ? result : static_cast<int>(LIBSSH2_ERROR_SFTP_PROTOCOL);
    });
}

void wyn_sftp_connection::set_current_dir(const std::string& path)
{
    std::lock_guard lock(current_dir_mutex_);
    current_dir_ = path;
}

std::string wyn_sftp_connection::get_current_dir() const
{
    std::lock_guard lock(current_dir_mutex_);
    return current_dir_;
}

}  // namespace wyn::net::ssh
