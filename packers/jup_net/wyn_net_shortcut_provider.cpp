/*
 * Keeps the saved server connections in one list, `connections_`, and mirrors it in two places:
 * the options hold the records, the keyring their passwords. Adding, editing and deleting share
 * one path: change the list, bring the keyring in line, then rewrite the options with store().
 * load() goes the other way and has to run before the first change, because store() replaces the
 * whole options subtree with what the list holds. Connecting works on a copy of a record,
 * completes its password and hands it to the file system.
 */
#include "packers/jup_net/wyn_net_shortcut_provider.h"

#include <algorithm>
#include <cstdio>

#include "packers/jup_net/wyn_net_filesystem.h"
#include "packers/jup_net/wyn_net_progress.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net {

namespace {

// "net_connections.0001" for the first connection.
std::string child_key(std::size_t number)
{
    // Four digits is a minimum width: 12 gives "0012", 10000 gives five digits. Zero padding keeps
    // the keys in numeric order when sorted as text, up to 9999.
    char name[16];
    std::snprintf(name, sizeof(name), "%04zu", number);
    return std::string(c_net_connections_key) + "." + name;
}

// The path a saved connection of the URL's server and login would have; empty when the
// text is not a URL of a known protocol.
std::string key_of_url(const std::string& url, wyn_net_server_info* record = nullptr)
{
    // A text that split() rejects by throwing and one without a known protocol end alike, as an
    // empty key, so callers have a single case to test.
    try {
        const wyn_net_server_info info = url::split(url);
        if (info.protocol == protocol_none) return {};
        // The record keeps all that the URL held, while the key below is built from protocol,
        // user, host and port alone.
        if (record) *record = info;
        return url::build(info.protocol, info.user, {}, info.host, info.port, {}, {});
    } catch (const wyn_exception&) {
        return {};
    }
}

}  // namespace

wyn_net_shortcut_provider::wyn_net_shortcut_provider(std::shared_ptr<wyn_net_filesystem> filesystem,
                                                     std::shared_ptr<wyn_keyring> keyring)
    : filesystem_(std::move(filesystem)), keyring_(std::move(keyring))
{
}

std::string wyn_net_shortcut_provider::get_name() const
{
    return get_services()->localize.load_string("IDS_INET_PROVIDER_NAME");
}

bool wyn_net_shortcut_provider::keyring_available()
{
    return keyring_ && keyring_->available();
}

// Compares object identity, not paths: a temporary connection is not found here even if its path
// equals that of a saved one. The result shares ownership, so it outlives its removal from the
// list.
std::shared_ptr<wyn_net_shortcut> wyn_net_shortcut_provider::find_saved(
    const wyn_shortcut_face* shortcut) const
{
    for (const auto& saved : connections_)
        if (saved.get() == shortcut) return saved;
    return {};
}

std::shared_ptr<wyn_net_shortcut> wyn_net_shortcut_provider::get_shortcut_by_url(
    const std::string& url) const
{
    for (const auto& saved : connections_)
        if (saved->get_path() == url) return saved;
    return {};
}

bool wyn_net_shortcut_provider::is_path_online(const std::string& path) const
{
    try {
        return filesystem_ && filesystem_->is_path_connected(path);
    } catch (const wyn_exception&) {
        // A path that cannot be checked counts as offline.
        return false;
    }
}

void wyn_net_shortcut_provider::add_shortcuts(wyn_shortcut_list& out)
{
    for (const auto& saved : connections_) out.push_back(saved);
    if (!filesystem_) return;
    std::list<std::string> online;
    filesystem_->get_online_sessions(online);
    for (const auto& url : online) {
        // The match is on exact text, so a live session is hidden behind its saved connection only
        // while both spell the path alike.
        if (get_shortcut_by_url(url)) continue;
        try {
            // Built anew on each call and not added to `connections_`; only edit_shortcut() turns
            // such a connection into a saved one.
            out.push_back(std::make_shared<wyn_net_shortcut>(*this, url::split(url), true));
        } catch (const wyn_exception& e) {
            // One session with a bad URL is reported and skipped; the others still reach the list.
            process_wyn_exception(e, false);
        }
    }
}

std::shared_ptr<wyn_shortcut_face> wyn_net_shortcut_provider::new_shortcut(void* parent_window,
                                                                           const wyn_rect& rect)
{
    // Presets for the dialog. With enable_password off, get_connect_info() returns this record as
    // it is, without the keyring or a question.
    wyn_net_server_info info;
    info.protocol = protocol_ftp;
    info.caption = "New FTP Connection";
    info.port = 21;
    info.enable_password = false;
    info.user = "ftp";
    info.password = "ftp";
    info.enable_ssl = false;
    if (get_services()->dialogs.edit_connection(parent_window, rect, info) != dlg_result_ok)
        return {};
    auto connection = std::make_shared<wyn_net_shortcut>(*this, info);
    // The connection has to be in the list before store(), which writes nothing but the list. A
    // cancelled dialog returns earlier and changes nothing.
    connections_.push_back(connection);
    keep_password(*connection);
    store();
    return connection;
}

bool wyn_net_shortcut_provider::edit_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut,
                                              void* parent_window, const wyn_rect& rect)
{
    auto connection = std::dynamic_pointer_cast<wyn_net_shortcut>(shortcut);
    if (!connection) return false;
    // The dialog works on a copy, so cancelling leaves the connection untouched.
    wyn_net_server_info info = connection->get_info();
    // The dialog shows the kept password, so that confirming it unchanged keeps it.
    if (info.enable_password && info.password.empty() && keyring_)
        keyring_->lookup(connection->keyring_service(), connection->keyring_account(),
                         info.password);
    if (get_services()->dialogs.edit_connection(parent_window, rect, info) != dlg_result_ok)
        return false;
    // The keyring names are computed from the record, so the old ones have to be read before
    // set_info() replaces it; afterwards the old item could no longer be addressed.
    const std::string old_service = connection->keyring_service();
    const std::string old_account = connection->keyring_account();
    const bool had_password = connection->get_info().enable_password;
    connection->set_info(info);
    // Confirming the dialog for a temporary connection is what saves it: it loses the temporary
    // mark and joins the list.
    if (!find_saved(connection.get())) {
        connection->set_temporary(false);
        connections_.push_back(connection);
    }
    // True when the old keyring item no longer belongs to this connection. Changing the user from
    // "anna" to "ben" erases anna's item and keep_password() then stores ben's; changing the
    // password alone leaves the names equal, and nothing is erased.
    const bool moved = old_service != connection->keyring_service() ||
                       old_account != connection->keyring_account() || !info.enable_password;
    if (had_password && moved && keyring_) keyring_->erase(old_service, old_account);
    keep_password(*connection);
    store();
    return true;
}

bool wyn_net_shortcut_provider::delete_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut)
{
    // Temporary connections are not in the list, so deleting one answers false.
    auto connection = find_saved(shortcut.get());
    if (!connection) return false;
    connections_.remove(connection);
    // Two saved connections with the same server and user share one keyring item. The check runs
    // after the removal, so the deleted connection does not count itself, and the password stays
    // while another one still needs it.
    const bool shared = std::any_of(connections_.begin(), connections_.end(), [&](auto& other) {
        return other->get_info().enable_password &&
               other->keyring_service() == connection->keyring_service() &&
               other->keyring_account() == connection->keyring_account();
    });
    if (!shared) forget_password(*connection);
    store();
    return true;
}

bool wyn_net_shortcut_provider::get_connect_info(const wyn_net_shortcut& shortcut,
                                                 wyn_error_handler& handler,
                                                 wyn_net_server_info& info)
{
    // Three sources in order: the password in the record, the keyring, then a question to the
    // user. All of them fill the caller's copy; the connection itself is const here.
    info = shortcut.get_info();
    // An anonymous login needs no password.
    if (!info.enable_password || info.user.empty() || !info.password.empty()) return true;
    if (keyring_ &&
        keyring_->lookup(shortcut.keyring_service(), shortcut.keyring_account(), info.password))
        return true;
    wyn_properties properties;
    const wyn_file_exception question(status_need_password, place_network_command,
                                      shortcut.get_path(), "connect", 0);
    // Any answer other than retry counts as abort.
    if (handler.process_error2(question, action_abort | action_retry, properties) != action_retry)
        return false;
    // Used for this session only; nothing keeps it.
    const auto answer = properties.find(property_password);
    if (answer != properties.end())
        if (const auto* password = std::any_cast<std::string>(&answer->second))
            info.password = *password;
    return true;
}

bool wyn_net_shortcut_provider::connect(std::shared_ptr<wyn_shortcut_face> shortcut,
                                        wyn_call_type call_type, wyn_error_handler& handler)
{
    auto connection = std::dynamic_pointer_cast<wyn_net_shortcut>(shortcut);
    if (!connection || !filesystem_) return false;
    wyn_net_server_info info;
    // False up to here means that no session was asked for.
    if (!get_connect_info(*connection, handler, info)) return false;
    filesystem_->connect_session(info, call_type, std::make_shared<wyn_net_progress_adapter>(),
                                 handler);
    return true;
}

bool wyn_net_shortcut_provider::is_shortuct_exists(const std::string& url)
{
    const std::string key = key_of_url(url);
    return !key.empty() && get_shortcut_by_url(key);
}

bool wyn_net_shortcut_provider::add_shortcut_url(const std::string& url)
{
    wyn_net_server_info info;
    const std::string key = key_of_url(url, &info);
    // False covers two cases: the text is no usable URL, or its server and login are saved
    // already.
    if (key.empty() || get_shortcut_by_url(key)) return false;
    auto connection = std::make_shared<wyn_net_shortcut>(*this, info);
    connections_.push_back(connection);
    keep_password(*connection);
    store();
    // Logs the key rather than `url`, which may carry a password.
    WYN_LOG(2) << "net: connection is saved: " << wyn::print::print_path(key);
    return true;
}

void wyn_net_shortcut_provider::keep_password(const wyn_net_shortcut& connection)
{
    const auto& info = connection.get_info();
    // Nothing to keep for a login without a password.
    if (!info.enable_password || info.get_password().empty()) return;
    if (!keyring_available()) {
        WYN_LOG(1) << "net config: no keyring, the password of " << info.caption
                   << " is kept for this run only";
        return;
    }
    // A refusal is only logged, so the callers go on to store() either way.
    if (!keyring_->store(connection.keyring_service(), connection.keyring_account(),
                         info.get_password()))
        WYN_LOG(0) << "net config: the keyring did not keep the password of " << info.caption;
}

// Erases under the names the record gives now. After a change of server or user it would miss the
// old item, which is why edit_shortcut() erases by the names it saved.
void wyn_net_shortcut_provider::forget_password(const wyn_net_shortcut& connection)
{
    if (connection.get_info().enable_password && keyring_)
        keyring_->erase(connection.keyring_service(), connection.keyring_account());
}

void wyn_net_shortcut_provider::store()
{
    auto& options = get_services()->options;
    // Clearing the subtree first removes the entries of deleted connections. The rest are numbered
    // afresh from 1: with the second of three deleted, the third becomes "net_connections.0002".
    options.delete_values(c_net_connections_key);
    std::size_t number = 0;
    for (const auto& connection : connections_) connection->store(child_key(++number));
    WYN_LOG(2) << "store net config"
               << ": done, " << number << " connections stored";
}

void wyn_net_shortcut_provider::load()
{
    connections_.clear();
    auto& options = get_services()->options;
    std::list<std::string> names;
    options.get_entries(c_net_connections_key, names);
    bool unreadable_reported = false;
    std::size_t moved = 0, kept_in_file = 0;
    bool keyring_checked = false, keyring_up = false;
    for (const auto& name : names) {
        auto connection = std::make_shared<wyn_net_shortcut>(*this, wyn_net_server_info{});
        // An unreadable entry still joins the list with those fields empty; the log line appears
        // once however many there are.
        if (!connection->load(std::string(c_net_connections_key) + "." + name) &&
            !unreadable_reported) {
            WYN_LOG(0) << "load net config: an unreadable user or password is taken as empty";
            unreadable_reported = true;
        }
        connections_.push_back(connection);
        if (connection->legacy_password().empty()) continue;
        // A password stored by an earlier version moves to the keyring once.
        if (!keyring_checked) {
            // Asked at most once per load, and not at all when no old password turns up.
            keyring_up = keyring_available();
            keyring_checked = true;
        }
        const auto& info = connection->get_info();
        // The old form is dropped when it has nothing to move (password switched off or empty) or
        // when the keyring took the password. Otherwise it stays with the connection, so a later
        // store() writes it back instead of losing it.
        if (!info.enable_password || info.password.empty() ||
            (keyring_up && keyring_->store(connection->keyring_service(),
                                           connection->keyring_account(), info.password))) {
            connection->set_legacy_password({});
            ++moved;
        } else {
            ++kept_in_file;
        }
    }
    WYN_LOG(2) << "load net config"
               << ": ready, " << connections_.size() << " connections loaded";
    if (moved > 0) {
        WYN_LOG(1) << "load net config: " << moved
                   << " saved passwords moved from the settings file to the keyring";
        // Rewrites the options without the moved passwords; otherwise the next load would find and
        // move them again. It waits for the end of the loop because store() writes the list, which
        // has to be complete by then.
        store();
    }
    if (kept_in_file > 0)
        WYN_LOG(0) << "load net config: no keyring, " << kept_in_file
                   << " saved passwords stay in the settings file as they were";
}

}  // namespace wyn::net
