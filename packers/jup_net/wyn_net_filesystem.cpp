/*
 * Routes file operations on network URLs to the session logged in to the server each path names. A
 * path is reduced to its session key and looked up in `sessions_`; if the server's connection was
 * lost, `find_or_reconnect` logs in again with the remembered record, and otherwise the operation
 * is reported as not connected. Network completions run on the reactor thread, while `on_idle` on
 * the main thread drives the queues, drops ended sessions and moves the records of lost ones into
 * `lost_`. `sessions_mutex_` guards both containers and is not recursive, so helpers that take it
 * are called before a caller locks it itself. `init` must follow construction before saved
 * connections and change notices work.
 */
#include "packers/jup_net/wyn_net_filesystem.h"

#include <boost/asio/executor_work_guard.hpp>

#include <array>
#include <string_view>

#include "core/posix/wyn_posix_file.h"
#include "core/services/wyn_main_thread.h"
#include "packers/jup_net/wyn_ftp_session.h"
#include "packers/jup_net/wyn_http_service.h"
#include "packers/jup_net/wyn_net_progress.h"
#include "packers/jup_net/wyn_net_session.h"
#include "packers/jup_net/wyn_net_shortcut_provider.h"
#include "packers/jup_net/wyn_net_url.h"
#include "packers/jup_net/wyn_sftp_session.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::net {

namespace {

// Offers "not connected" for `path` with abort as the only answer; the answer changes
// nothing, the operation ends after it.
void report_not_connected(wyn_error_handler& handler, wyn_error_place place,
                          const std::string& path, const char* operation)
{
    handler.process_error(wyn_file_exception(status_not_connected, place, path, operation, 0),
                          action_abort);
}

}  // namespace

// The value is stored as exactly `unsigned`, and `std::any_cast` to another integer type, even one
// of the same size, throws.
std::any wyn_net_file::get_property(wyn_property property)
{
    if (property == property_native_attributes)
        return static_cast<unsigned>(native_attributes);
    // An empty `std::any` tells the caller that this property is not provided here.
    return {};
}

// The object must be owned by a `shared_ptr`, because `create_session` calls `shared_from_this`,
// which throws without such an owner. Services and the shortcut provider are therefore left to
// `init`.
wyn_net_filesystem::wyn_net_filesystem(std::shared_ptr<wyn_filesystem> host_filesystem)
    : transport_(std::make_unique<wyn_net_transport>()),
      host_filesystem_(std::move(host_filesystem))
{
    // Started in the body, when every member already exists, since the new thread reads
    // `transport_` through `this` at once.
    reactor_ = std::thread([this] { run_reactor(); });
}

// The order matters: first no more notices, then no more completions, then the join. The members
// go after that in reverse order of declaration, so the sessions, which were given the transport,
// are released before it.
wyn_net_filesystem::~wyn_net_filesystem()
{
    // An exception leaving a destructor would end the process, so it is reported and the shutdown
    // goes on. `connected()` is false when `init` never ran, and then nothing is unsubscribed.
    try {
        if (subscription_.connected())
            get_services()->unsubscribe_files_changed(subscription_);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
    // The reactor's work guard keeps `run` from returning by itself, so without this stop the join
    // below would wait forever. Handlers that have not started yet are not run any more.
    transport_->io().stop();
    if (!reactor_.joinable())
        return;
    // A thread that joins itself gets a `std::system_error`, which would end the process here, so
    // the two cases are kept apart.
    if (reactor_.get_id() != std::this_thread::get_id()) {
        reactor_.join();
        return;
    }
    // The last owner let go inside a completion on the reactor thread, which can't join
    // itself: the reactor returns once this completion has, and a thread of its own then
    // joins it and frees the transport it still runs on.
    std::thread([reactor = std::move(reactor_), transport = std::move(transport_)]() mutable {
        // The captured transport is destroyed with the closure, after this join, so the I/O
        // context outlives `run`. Moving `reactor_` out also leaves the member not joinable;
        // destroying a joinable `std::thread` calls `std::terminate`.
        reactor.join();
    }).detach();
}

void wyn_net_filesystem::init(const std::shared_ptr<wyn_net_shortcut_provider>& provider)
{
    // Held weakly: connecting by URL locks it each time and goes on without saved connections when
    // the provider is gone.
    provider_ = provider;
    wyn_service* services = get_services();
    // The service is given the queue that `on_idle` runs, so work it puts there waits for the main
    // thread's next idle pass.
    http_service_ = std::make_shared<http::wyn_http_service>(*transport_, command_queue_);
    services->external_services.register_service(http_service_, "inet.http");
    services->external_services.register_service(
        std::static_pointer_cast<wyn_net_shortcut_service>(provider), "inet.shortcut");
    // The callback holds a plain `this`, which is why the destructor must unsubscribe before
    // anything is torn down.
    subscription_ = services->subscribe_files_changed(
        [this](wyn_notify_ptr info) { on_notify(info); });
}

void wyn_net_filesystem::run_reactor()
{
    WYN_LOG(2) << "reactor thread started";
    // Only the context from here on: the file system may be gone before `run` returns.
    auto& io = transport_->io();
    // Without the guard `run` would return as soon as no operation is pending, for example before
    // the first connection is opened, and later connections would have no thread to complete on.
    auto work = boost::asio::make_work_guard(io);
    // A completion that throws must not end the thread that every connection depends on.
    for (;;) {
        // `run` returns normally only after `stop`, which ends the loop. When a handler throws,
        // Asio allows `run` to be called again without a restart, and the handlers still waiting
        // are then served.
        try {
            io.run();
            break;
        } catch (const std::exception& e) {
            process_std_exception(e);
        }
    }
    work.reset();
    WYN_LOG(2) << "reactor thread finished";
}

std::shared_ptr<wyn_net_session> wyn_net_filesystem::find_session(const std::string& path,
                                                                  bool live_only)
{
    // The key is worked out before the lock is taken: it may throw for an unknown protocol and
    // needs no shared state.
    const std::string key = url::get_session_url(path);
    std::lock_guard lock(sessions_mutex_);
    // List order decides between sessions of the same key. Without `live_only`, a session that has
    // ended but is still listed while its last commands finish also counts. The returned pointer
    // keeps the session alive even if `on_idle` drops it from the list meanwhile.
    for (const auto& session : sessions_)
        if ((!live_only || session->is_live()) &&
            path_api::equal_ignoring_case(session->get_session_url(), key))
            return session;
    return {};
}

std::shared_ptr<wyn_net_session> wyn_net_filesystem::get_session_by_path(const std::string& path)
{
    return find_session(path, true);
}

// Looks in two places, because a lost session stays in `sessions_` until `on_idle` has swept it.
// Right after the loss the record comes from the session itself, later from `lost_`. The result is
// a copy, usable after the lock is released.
std::optional<wyn_net_server_info> wyn_net_filesystem::lost_record(const std::string& key)
{
    std::lock_guard lock(sessions_mutex_);
    // A session in `session_disconnected` is skipped: that end was asked for, so it must not lead
    // to a new login. One that never logged in is skipped too, as its record has not been proved
    // to work.
    for (const auto& session : sessions_)
        if (session->has_logged_in() && !session->is_live() &&
            session->get_session_state() != session_disconnected &&
            path_api::equal_ignoring_case(session->get_session_url(), key))
            return session->get_server_info();
    // The map orders its keys with regard to case, so `find` could miss a key that differs only in
    // case; hence the walk through all entries.
    for (const auto& [lost_key, info] : lost_)
        if (path_api::equal_ignoring_case(lost_key, key))
            return info;
    return std::nullopt;
}

std::shared_ptr<wyn_net_session> wyn_net_filesystem::find_or_reconnect(const std::string& path,
                                                                       wyn_error_handler& handler)
{
    // A live session wins, so a record still kept in `lost_` after a successful new login does no
    // harm.
    if (auto session = get_session_by_path(path))
        return session;
    const std::string key = url::get_session_url(path);
    const auto record = lost_record(key);
    // The callers turn this empty result into their own "not connected" report, naming their
    // operation.
    if (!record)
        return {};
    WYN_LOG(1) << "net: the connection to " << wyn::print::print_path(key)
               << " was lost, a new session logs in";
    // `connect_session` uses the progress object at once and can't take null, so an adapter stands
    // in where no caller supplied one. If this login fails, the record is kept and the next
    // operation tries again.
    return connect_session(*record, call_sync, std::make_shared<wyn_net_progress_adapter>(),
                           handler);
}

std::shared_ptr<wyn_net_session> wyn_net_filesystem::create_session(wyn_net_protocol protocol)
{
    std::shared_ptr<wyn_net_session> session;
    // FTP and FTPS share one session class; what tells them apart is the protocol in the record
    // later given to `connect`.
    switch (protocol) {
    case protocol_ftp:
    case protocol_ftps:
        session = std::make_shared<ftp::wyn_ftp_session>(shared_from_this(), *transport_);
        break;
    case protocol_sftp:
        session = std::make_shared<ssh::wyn_sftp_session>(shared_from_this(), *transport_);
        break;
    default:
        return {};
    }
    // Every session made here gets the same staged-files object, so they share what it holds.
    session->set_staged_files(staged_);
    return session;
}

std::shared_ptr<wyn_net_session> wyn_net_filesystem::connect_session(
    const wyn_net_server_info& info, wyn_call_type call_type,
    std::shared_ptr<wyn_net_progress> progress, wyn_error_handler& handler)
{
    progress->add_text("Connect to: " + info.host, progress_entry_command);
    auto session = create_session(info.protocol);
    if (!session) {
        WYN_LOG(1) << "net filesystem: no session type for protocol "
                   << url::get_protocol_string(info.protocol);
        return {};
    }
    // Called without `sessions_mutex_`: a synchronous login can take long, and lookups on other
    // threads must not wait for it. `progress` is moved away here and must not be used below.
    session->connect(info, call_type, std::move(progress), handler);
    // The state decides whether the session is kept. An asynchronous call that is still at
    // `session_connecting` (1) is listed now, and `on_idle` drops it later if the login fails; a
    // synchronous one that ended at `session_error` (100) is never listed.
    const auto state = session->get_session_state();
    if (state == session_disconnected || state == session_error)
        return {};
    std::lock_guard lock(sessions_mutex_);
    sessions_.push_back(session);
    return session;
}

std::shared_ptr<wyn_net_session> wyn_net_filesystem::connect_session(
    const std::string& url, wyn_call_type call_type, std::shared_ptr<wyn_net_progress> progress,
    wyn_error_handler& handler)
{
    wyn_net_server_info info = url::split(url);
    // A typed password skips the lost record, so a user who corrects a password is not sent back
    // to the old one.
    if (info.password.empty()) {
        // This key takes the user from `get_user()`, while the lookup of saved connections below
        // uses `info.user` as the URL gave it.
        const std::string key =
            url::build(info.protocol, info.get_user(), {}, info.host, info.port, {}, {});
        if (auto record = lost_record(key))
            return connect_session(*record, call_type, std::move(progress), handler);
    }
    // A saved connection of the same server and login lends its record and password; a
    // password the URL carries was typed for this connect and wins over the kept one.
    if (auto provider = provider_.lock()) {
        const std::string key =
            url::build(info.protocol, info.user, {}, info.host, info.port, {}, {});
        if (const auto saved = provider->get_shortcut_by_url(key)) {
            // Copied first, because `info` is replaced as a whole two steps further on.
            const std::string typed = info.password;
            if (typed.empty()) {
                if (!provider->get_connect_info(*saved, handler, info))
                    return {};
            } else {
                // Everything but the password comes from the saved record. With a URL carrying the
                // password `abc`, the login uses the saved settings together with `abc`.
                info = saved->get_info();
                info.password = typed;
            }
        }
    }
    // Without a matching saved connection the URL's own fields are used as they are, even with an
    // empty password.
    return connect_session(info, call_type, std::move(progress), handler);
}

void wyn_net_filesystem::get_online_sessions(std::list<std::string>& out)
{
    // Nothing is filtered: sessions still connecting and ended ones not yet swept are included,
    // and `out` is not cleared first.
    std::lock_guard lock(sessions_mutex_);
    for (const auto& session : sessions_)
        out.push_back(session->get_session_url());
}

bool wyn_net_filesystem::is_path_connected(const std::string& path)
{
    const auto session = get_session_by_path(path);
    // Being live is not enough here: a session is listed while its login is still running, so the
    // state is tested as well.
    return session && session->get_session_state() == session_connected;
}

void wyn_net_filesystem::read_directory(const std::string& path, wyn_file_list& out,
                                        wyn_call_type call_type, wyn_error_handler& handler,
                                        wyn_shell_face* shell)
{
    // `call_type` governs only the listing. If the connection was lost, the new login comes first
    // and is synchronous, so even an asynchronous call may block here.
    if (auto session = find_or_reconnect(path, handler))
        session->read_directory(path, out, call_type, handler, shell);
    else
        report_not_connected(handler, place_read_directory, path, "read_directory");
}

void wyn_net_filesystem::make_directory(const std::string& path, wyn_error_handler& handler)
{
    // The change is handed over as `call_async`, so returning from here does not mean that the
    // server has made the folder.
    if (auto session = find_or_reconnect(path, handler))
        session->make_directory(path, call_async, handler);
    else
        report_not_connected(handler, place_make_directory, path, "make_directory");
}

std::string wyn_net_filesystem::get_current_dir(const std::string& path,
                                                wyn_error_handler& handler)
{
    // Only looks for a live session and starts no login, unlike `set_current_dir`. The record's
    // password is not passed to `build`, so the URL returned does not carry it.
    if (auto session = get_session_by_path(path)) {
        const auto& info = session->get_server_info();
        return url::build(info.protocol, info.get_user(), {}, info.host, info.port,
                          session->get_current_dir(path, handler), {});
    }
    report_not_connected(handler, place_get_current_dir, path, "get_current_dir");
    // The caller gets its own path back, so it still has a usable URL after the report.
    return path;
}

void wyn_net_filesystem::set_current_dir(const std::string& path, wyn_error_handler& handler)
{
    if (auto session = find_or_reconnect(path, handler))
        session->set_current_dir(path, handler);
    else
        report_not_connected(handler, place_set_current_dir, path, "set_current_dir");
}

void wyn_net_filesystem::delete_file(const std::string& path, wyn_error_handler& handler)
{
    if (auto session = find_or_reconnect(path, handler))
        session->delete_file(path, call_async, handler);
    else
        report_not_connected(handler, place_delete, path, "delete_file");
}

void wyn_net_filesystem::rename_file(const std::string& from, const std::string& to,
                                     wyn_error_handler& handler)
{
    // The session is chosen by `from` alone; `to` is handed on as given, and a failure to find a
    // session names `from`.
    if (auto session = find_or_reconnect(from, handler))
        session->rename_file(from, to, call_async, handler);
    else
        report_not_connected(handler, place_rename, from, "rename_file");
}

bool wyn_net_filesystem::can_unmount_volume(const std::string& path, wyn_error_handler&)
{
    // An ended session that is still listed can be unmounted too, but a record left only in
    // `lost_` does not count.
    return find_session(path, false) != nullptr;
}

// Also a session whose connection was lost: the user lets go of that server, no new session
// logs in for it.
void wyn_net_filesystem::unmount_volume(const std::string& path, wyn_error_handler& handler)
{
    // Looked up before the block below, because `find_session` takes the same mutex and locking it
    // twice on one thread is not allowed.
    auto session = find_session(path, false);
    {
        // The record is forgotten before the test for a missing session, so that even an unmount
        // answered with "not connected" prevents a later automatic login.
        const std::string key = url::get_session_url(path);
        std::lock_guard lock(sessions_mutex_);
        for (auto it = lost_.begin(); it != lost_.end();)
            it = path_api::equal_ignoring_case(it->first, key) ? lost_.erase(it) : std::next(it);
    }
    if (!session) {
        report_not_connected(handler, place_network_task, path, "unmount_volume");
        return;
    }
    // A session in error is only marked as disconnected. Left at `session_error`, the next
    // `on_idle` would put its record back into `lost_` and the server would be logged in to again.
    if (session->get_session_state() == session_error)
        session->set_session_state(session_disconnected);
    else
        session->disconnect();
}

std::string wyn_net_filesystem::get_volume_mount_point(const std::string& path,
                                                       wyn_error_handler&)
{
    // Worked out from the path alone, so it answers without a session too.
    return url::get_session_url(path);
}

bool wyn_net_filesystem::parse_link(const std::string&, std::string&, wyn_error_handler&)
{
    // `target` is left untouched; this agrees with `filesystem_flag_no_links` in `get_flags`.
    return false;
}

bool wyn_net_filesystem::is_path_accepted(const std::string& path)
{
    static constexpr std::array<std::string_view, 5> prefixes = {"ftp://", "ssh://", "sftp://",
                                                                 "ftps://", "webdav://"};
    for (const auto prefix : prefixes)
        if (path_api::starts_with_nocase(path, prefix))
            return true;
    return false;
}

std::shared_ptr<wyn_stream> wyn_net_filesystem::create_stream(const std::string& path,
                                                              wyn_file_mode mode,
                                                              wyn_create_disposition disposition,
                                                              wyn_error_handler& handler)
{
    // Not restricted by protocol here: it is `get_path_flags` that tells the host not to use
    // streams for FTP and FTPS.
    if (auto session = find_or_reconnect(path, handler))
        return session->create_stream(path, mode, disposition, handler);
    report_not_connected(handler, place_create, path, "create_stream");
    return {};
}

// Goes further than the other operations: with neither a live session nor a lost record it opens a
// connection from the URL itself, saved connections included, and waits for the login.
std::shared_ptr<wyn_file> wyn_net_filesystem::create_file_by_path(const std::string& path,
                                                                  wyn_error_handler& handler)
{
    auto session = find_or_reconnect(path, handler);
    // Stays null when a session was found, and the session is then called with a null progress. It
    // is set only when this call connects, so that the login and the file lookup report to the
    // same object.
    std::shared_ptr<wyn_net_progress> progress;
    if (!session) {
        progress = std::make_shared<wyn_net_progress_adapter>();
        session = connect_session(path, call_sync, progress, handler);
        if (!session)
            return {};
    }
    return session->create_file_by_path(path, call_sync, progress, handler);
}

std::uint32_t wyn_net_filesystem::get_flags() const
{
    return 31 | filesystem_flag_no_links | filesystem_flag_no_live_listing |
           filesystem_flag_no_offered_failures | filesystem_flag_no_rename_overwrite;
}

std::uint32_t wyn_net_filesystem::get_path_flags(const std::string& path) const
{
    const bool ftp = path_api::starts_with_nocase(path, "ftp://") ||
                     path_api::starts_with_nocase(path, "ftps://");
    return get_flags() | (ftp ? filesystem_flag_no_attributes | filesystem_flag_no_stream_write |
                                    filesystem_flag_no_stream_read
                              : 0u);
}

std::string wyn_net_filesystem::print_attributes(std::uint32_t native)
{
    return print_posix_attributes(native);
}

std::shared_ptr<wyn_file_task> wyn_net_filesystem::create_task(
    wyn_verb verb, const std::string& path, const wyn_properties& properties,
    std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler)
{
    if (auto session = find_or_reconnect(path, handler))
        return session->create_task(verb, path, properties, std::move(progress), handler);
    report_not_connected(handler, place_network_task, path, "create_task");
    return {};
}

void wyn_net_filesystem::on_idle()
{
    // Only logged; the pass goes on regardless.
    if (!is_main_thread())
        WYN_LOG(0) << "net filesystem: on_idle outside the main thread";
    // Runs before the lock is taken, so commands in this queue may call methods here that lock
    // `sessions_mutex_`.
    command_queue_.on_idle();
    // Held for the whole sweep, including each session's own `on_idle`. Nothing run from there on
    // this thread may call a method here that takes this mutex.
    std::lock_guard lock(sessions_mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        (*it)->on_idle();
        // Read after the session's `on_idle`, so an end that came about during that call is dealt
        // with in the same pass.
        const auto state = (*it)->get_session_state();
        if (state == session_error || state == session_disconnected) {
            // Lost unasked after a login: the next operation on that server logs in anew.
            const std::string key = (*it)->get_session_url();
            // State 100 after a login keeps the record, and state 0 forgets it. State 100 without
            // a login changes nothing, so a failed attempt does not wipe out an earlier good
            // record. While the session waits for its queue to empty, each pass repeats this with
            // the same result.
            if (state == session_error && (*it)->has_logged_in())
                lost_[key] = (*it)->get_server_info();
            else if (state == session_disconnected)
                lost_.erase(key);
            // Let go only once the commands it still holds have ended and left its queue: a
            // command that fails after the state changed is still taken off and reported.
            if ((*it)->get_command_queue().empty())
                it = sessions_.erase(it);
            else
                ++it;
        } else {
            ++it;
        }
    }
}

bool wyn_net_filesystem::get_volume_stat(const std::string& path, wyn_volume_stat& out,
                                         wyn_error_handler&)
{
    // Asks live sessions only: a query for free space must not start a login. Without one, `out`
    // is left as it was and nothing is reported.
    if (auto session = get_session_by_path(path)) {
        session->get_volume_stat(out);
        return true;
    }
    return false;
}

void wyn_net_filesystem::on_notify(const wyn_notify_ptr& info)
{
    if (!info || info->kind != notify::notify_reload)
        return;
    // A path that names no protocol of ours belongs to another file system.
    for (const auto& path : info->paths) {
        // Caught for each path separately, so that one foreign path does not keep the rest of the
        // notice from being handled.
        try {
            // A server without a live session is passed over, since a notice is no reason to log
            // in.
            if (auto session = get_session_by_path(path)) {
                std::string folder;
                url::split(path, nullptr, nullptr, nullptr, nullptr, nullptr, &folder);
                session->erase_folder_content(folder.empty() ? std::string("/") : folder);
            }
        } catch (const wyn_exception&) {
        }
    }
}

}  // namespace wyn::net
