#include "packers/jup_net/wyn_net_session.h"

#include <chrono>
#include <thread>
#include <utility>

#include "packers/jup_net/wyn_net_print.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_log.h"

namespace wyn::net {

wyn_status map_net_status(wyn_net_status status)
{
    switch (status) {
    case net_unexpected_data:
    case net_bad_ftp_response:
    case net_error_unsupported:
        return status_error_internal;
    case net_login_error:
    case net_access_denied:
        return status_error_access_denied;
    case net_canceled:
        return status_error_busy;
    // A host that cannot be resolved is a failure to reach the server like a refused
    // connect: status 1 would make callers take it for the user's own cancel and say nothing.
    case net_error_resolving:
    case net_error_connecting:
        return status_error_not_found;
    case net_error_reading:
        return status_error_cant_download;
    case net_error_writing:
        return status_error_write_data_fault;
    default:
        return status_error_remote_server_error;
    }
}

wyn_net_session::wyn_net_session(const std::shared_ptr<wyn_filesystem>& filesystem,
                                 wyn_net_transport& transport)
    : filesystem_(filesystem), transport_(transport)
{
}

wyn_net_session::~wyn_net_session()
{
    const auto state = get_session_state();
    if (state != session_disconnected && state != session_error)
        WYN_LOG(1) << "~wyn_net_session warning: session is connected " << print_self();
}

std::string wyn_net_session::get_session_url() const
{
    return url::build(info_.protocol, info_.get_user(), {}, info_.host, info_.port, {}, {});
}

bool wyn_net_session::is_live() const
{
    const auto state = get_session_state();
    if (state == session_error || state == session_disconnected)
        return false;
    return state != session_connected ||
           (connection_ && connection_->is_connected() && !connection_->is_peer_gone());
}

std::string wyn_net_session::print_self() const
{
    return print::print_session(get_session_url(), get_session_state());
}

void wyn_net_session::connect(const wyn_net_server_info& info, wyn_call_type call_type,
                              std::shared_ptr<wyn_net_progress> progress,
                              wyn_error_handler& handler)
{
    if (get_session_state() == session_connected) {
        WYN_LOG(1) << "connect warning: session is already connected " << print_self();
        return;
    }
    info_ = info;
    sync_connect_ = call_type != call_async;
    set_session_state(session_connecting);
    connection_ = process_create_connection();
    for (const auto& [key_file, passphrase] : key_passphrases_)
        connection_->set_key_passphrase(key_file, passphrase);
    const std::weak_ptr<wyn_net_session> weak = weak_from_this();
    connection_->set_error_callback([weak](const wyn_net_result& result) {
        if (auto self = weak.lock())
            self->on_error(result, nullptr, true);
    });
    connection_->set_disconnect_callback([weak] {
        if (auto self = weak.lock())
            self->on_connection_ended();
    });
    const bool secure = info_.enable_ssl || info_.protocol == protocol_ftps;
    connection_->connect(info_.host, info_.port, secure, [weak, progress] {
        if (auto self = weak.lock())
            self->on_connect_complete(progress);
    });
    if (call_type == call_async)
        return;
    for (;;) {
        const auto state = get_session_state();
        if (state != session_connecting && state != session_auth)
            break;
        std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                      std::chrono::milliseconds(10));
        on_idle();
    }
    if (get_session_state() == session_connected)
        return;
    std::shared_ptr<wyn_file_exception> pending;
    {
        std::lock_guard lock(pending_mutex_);
        pending = std::exchange(pending_error_, nullptr);
    }
    // A question the user answered with cancel is the end: the refusal is not shown again.
    bool asked = false;
    if (ask_to_trust(pending.get(), handler, asked) || ask_for_passphrase(handler, asked)) {
        connect(info_, call_type, std::move(progress), handler);
        return;
    }
    if (pending && !asked)
        handler.process_error(*pending, action_abort);
}

// A server whose host key is not known yet: the user sees its key type and fingerprint and
// may accept it, which remembers the key and connects again. A changed key is only refused.
bool wyn_net_session::ask_to_trust(const wyn_file_exception* refusal, wyn_error_handler& handler,
                                   bool& asked)
{
    if (!refusal || !connection_ || connection_->host_key_to_remember().empty())
        return false;
    asked = true;
    const wyn_file_exception question(status_error_cant_connect, place_host_key, info_.host,
                                      refusal->what());
    if (handler.process_error(question, action_connect | action_abort) != action_connect)
        return false;
    if (connection_->remember_host_key())
        return true;
    handler.process_error(
        wyn_file_exception(status_error_write_data_fault, place_host_key, info_.host,
                           "The key could not be added to the known hosts."),
        action_abort);
    return false;
}

// A login refused while a key of the user's waited for its passphrase: asked once, kept for
// this session in memory only, and the login is tried again.
bool wyn_net_session::ask_for_passphrase(wyn_error_handler& handler, bool& asked)
{
    if (!connection_)
        return false;
    // Asked three times at most, as ssh does: a right passphrase for a key that the server
    // refuses would be asked for again and again.
    constexpr int c_passphrase_asks = 3;
    const std::string key_file = connection_->key_passphrase_wanted();
    if (key_file.empty() || key_passphrase_asks_[key_file] >= c_passphrase_asks)
        return false;
    ++key_passphrase_asks_[key_file];
    asked = true;
    const std::string user_at_host = info_.get_user().empty()
                                         ? info_.host
                                         : info_.get_user() + "@" + info_.host;
    const wyn_file_exception question(
        status_need_password, place_password, key_file,
        "The key " + key_file + " is protected by a passphrase: enter it to log in as " +
            user_at_host + ".");
    wyn_properties properties;
    if (handler.process_error2(question, action_abort | action_retry, properties) !=
        action_retry)
        return false;
    const auto answer = properties.find(property_password);
    const auto* passphrase =
        answer == properties.end() ? nullptr : std::any_cast<std::string>(&answer->second);
    if (!passphrase)
        return false;
    key_passphrases_[key_file] = *passphrase;
    return true;
}

void wyn_net_session::disconnect()
{
    if (get_session_state() != session_disconnected)
        process_disconnect();
    else
        WYN_LOG(1) << "disconnect warning: session is already disconnected " << print_self();
}

void wyn_net_session::process_disconnect()
{
    // Set first: the connection's end is then known to be the session's own doing.
    set_session_state(session_disconnected);
    if (connection_)
        connection_->disconnect();
    // Nothing answers a command on a closed connection: waiting ones would never end.
    queue_.cancel_on_error(nullptr);
}

void wyn_net_session::on_error(const wyn_net_result& result,
                               const std::shared_ptr<wyn_net_command>& command, bool critical)
{
    if (critical)
        WYN_LOG(0) << "NET: critical error happens";
    else
        WYN_LOG(1) << "NET: non-critical error happens";
    // A server refused for trust (its certificate, its host key) is explained as such.
    const bool untrusted = result.status == net_error_connecting && !result.text.empty();
    auto error = untrusted ? std::make_shared<wyn_file_exception>(status_error_cant_connect,
                                                                  place_network_command,
                                                                  info_.host, result.text)
                           : std::make_shared<wyn_file_exception>(
                                 map_net_status(result.status), place_network_command,
                                 info_.host, "process net command", 0);
    // A login that a passphrase may still open waits for the connect's question instead.
    const bool passphrase_wanted = sync_connect_ && connection_ &&
                                   !connection_->key_passphrase_wanted().empty() &&
                                   get_session_state() != session_connected;
    // The connection failed under running commands: they fail with its result, and their
    // owners report it, once, as the failure of what they were doing.
    bool reported = false;
    if (!command && get_session_state() == session_connected) {
        for (const auto& running : queue_.running()) {
            running->report_error(result);
            reported = true;
        }
    }
    // The connection failed in the clean-up after its command failed (an ABOR that no longer
    // reaches the server): that command has said what went wrong, once.
    const bool after_failure = !command && !reported && queue_.holds_only_ended();
    if (after_failure)
        WYN_LOG(1) << "NET: the connection failed after its command had ended: "
                      "nothing more is shown";
    if (reported || after_failure) {
        std::lock_guard lock(pending_mutex_);
        pending_error_.reset();
    } else if (!passphrase_wanted && (command || get_session_state() == session_connected)) {
        process_wyn_exception_thread(*error, true);
        std::lock_guard lock(pending_mutex_);
        pending_error_.reset();
    } else {
        std::lock_guard lock(pending_mutex_);
        pending_error_ = error;
    }
    queue_.cancel_on_error(command);
    if (critical) {
        WYN_LOG(0) << "session is disconnected on critical error";
        if (connection_)
            connection_->disconnect();
        set_session_state(session_error);
    }
}

void wyn_net_session::on_idle()
{
    queue_.on_idle();
}

std::shared_ptr<wyn_net_connection> wyn_net_session::process_create_connection()
{
    return std::make_shared<wyn_net_connection>(transport_);
}

void wyn_net_session::on_connect_complete(std::shared_ptr<wyn_net_progress> progress)
{
    set_session_state(session_auth);
    process_connect(std::move(progress));
}

// A connected session whose connection is gone is given up, so that the file system lets go
// of it and the next connect makes a new one. A running command learns from the connection
// itself and reports its failure; the next waiting one fails as not connected when the idle
// pass starts it, which cancels the rest. During the login the login command fails the
// connect as it does for any other reason. May run inside the queue's idle pass: no lock.
void wyn_net_session::on_connection_ended()
{
    auto state = session_connected;
    if (state_.compare_exchange_strong(state, session_error))
        WYN_LOG(0) << "session is disconnected: the connection has ended " << print_self();
}

void wyn_net_session::run_command(const std::shared_ptr<wyn_net_command>& command,
                                  const std::string& from)
{
    queue_.run_command(command, from);
}

void wyn_net_session::read_directory(const std::string& path, wyn_file_list& out,
                                     wyn_call_type call_type, wyn_error_handler& handler,
                                     wyn_shell_face* shell)
{
    std::string folder;
    url::split(path, nullptr, nullptr, nullptr, nullptr, nullptr, &folder);
    if (folder.empty())
        folder.assign(1, '/');
    wyn_file_list result;
    if (folder != "/")
        result.push_back(std::make_shared<wyn_file>(get_fs(), "..", 0, c_not_a_date_time,
                                                    file_flag_directory | file_flag_parent, 0));
    if (!get_folder_content(folder, result)) {
        WYN_LOG(2) << "net_fs::read_directory: session =  " << print_self()
                   << ": path = " << print::print_url(folder);
        process_read_directory(folder, call_type,
                               std::make_shared<wyn_net_progress_adapter>(), handler);
        if (call_type != call_async)
            get_folder_content(folder, result);
    }
    for (auto& file : result)
        if (!shell || shell->pre_add_file(file))
            out.push_back(std::move(file));
}

std::string wyn_net_session::get_current_dir(const std::string&, wyn_error_handler&)
{
    std::lock_guard lock(cache_mutex_);
    return current_folder_;
}

std::shared_ptr<wyn_file_task> wyn_net_session::create_task(wyn_verb, const std::string&,
                                                            const wyn_properties&,
                                                            std::shared_ptr<wyn_progress>,
                                                            wyn_error_handler&)
{
    return {};
}

bool wyn_net_session::get_volume_stat(wyn_volume_stat&)
{
    return false;
}

void wyn_net_session::set_folder_content(const std::string& folder, const wyn_file_list& list)
{
    std::lock_guard lock(cache_mutex_);
    current_folder_ = folder;
    cache_[folder] = list;
}

void wyn_net_session::erase_folder_content(const std::string& folder)
{
    std::lock_guard lock(cache_mutex_);
    cache_.erase(folder);
}

bool wyn_net_session::get_folder_content(const std::string& folder, wyn_file_list& out) const
{
    std::lock_guard lock(cache_mutex_);
    const auto it = cache_.find(folder);
    if (it == cache_.end())
        return false;
    out.insert(out.end(), it->second.begin(), it->second.end());
    return true;
}

void wyn_net_session::notify_folder_changed(const std::string& url)
{
    auto info = std::make_shared<notify::wyn_notify_info>();
    info->paths.push_back(url);
    info->kind = notify::notify_refresh_all;
    wyn_service* services = get_services();
    services->traverse_queue.schedule([services, info] { services->notify_changed(info); });
}

}  // namespace wyn::net
