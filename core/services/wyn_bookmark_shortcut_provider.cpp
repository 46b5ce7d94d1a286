/*
 * Keeps the user's bookmarks as a list in memory and mirrors it in the options section
 * "bookmarks". The provider's load() fills the list from the options. Creating, editing or
 * deleting a bookmark changes the list first and then rewrites the whole section through store(),
 * so the options follow the list after each change. Each bookmark reads and writes its own two
 * values under a key the provider gives it.
 */
#include "core/services/wyn_bookmark_shortcut_provider.h"

#include <algorithm>
#include <cstdio>
#include <list>

#include "core/panel/wyn_context.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace wyn {

namespace {

constexpr const char* c_section = "bookmarks";
constexpr const char* c_unknown = "unknown";

// Position 12 gives "bookmarks.0012"; the zero padding makes text order agree with number order up
// to 9999.
std::string position_key(std::size_t position)
{
    char number[16];
    std::snprintf(number, sizeof number, "%04zu", position);
    return std::string(c_section) + "." + number;
}

}  // namespace

unsigned wyn_bookmark_shortcut::get_flags() const
{
    constexpr unsigned found = shortcut_editable | shortcut_deletable;
    // The silent handler answers ignore without logging, so a path that no file system accepts
    // comes back here as null instead of as an exception.
    const auto fs =
        get_services()->filesystem_man.get_by_path(bookmark_.path, silent_error_handler);
    if (!fs) return found | shortcut_not_connected;
    // Asked while the lists are drawn. A network file system (it lists from its sessions)
    // would log in to find the entry: its bookmark counts as connected while a live session
    // serves it, a session it could disconnect, and nothing goes to the server.
    if (fs->get_path_flags(bookmark_.path) & filesystem_flag_no_live_listing)
        return fs->can_unmount_volume(bookmark_.path, silent_error_handler)
                   ? found
                   : found | shortcut_not_connected;
    const auto file = fs->create_file_by_path(bookmark_.path, silent_error_handler);
    return file ? found : found | shortcut_not_connected;
}

void wyn_bookmark_shortcut::store(const std::string& key) const
{
    auto& options = get_services()->options;
    options.set_string(key + ".name", bookmark_.name);
    options.set_string(key + ".path", bookmark_.path);
}

bool wyn_bookmark_shortcut::load(const std::string& key)
{
    auto& options = get_services()->options;
    bookmark_.name = options.get_string(key + ".name", c_unknown);
    bookmark_.path = options.get_string(key + ".path", c_unknown);
    return true;
}

void wyn_bookmark_shortcut_provider::load()
{
    // Cleared first, so loading again replaces the bookmarks instead of doubling them.
    bookmarks_.clear();
    std::list<std::string> children;
    get_services()->options.get_entries(c_section, children);
    for (const auto& child : children) {
        auto bookmark = std::make_shared<wyn_bookmark_shortcut>(*this);
        // An entry "0001" is loaded from the key "bookmarks.0001", to which the bookmark adds
        // ".name" and ".path".
        bookmark->load(std::string(c_section) + "." + child);
        bookmarks_.push_back(std::move(bookmark));
    }
    WYN_LOG(2) << "load bookmark config"
               << ": ready, " << bookmarks_.size() << " bookmarks loaded";
}

void wyn_bookmark_shortcut_provider::store()
{
    // The old values go first: after a deletion shortens the list from three to two, a leftover
    // "0003" would come back at the next load.
    get_services()->options.delete_values(c_section);
    for (std::size_t i = 0; i < bookmarks_.size(); ++i) bookmarks_[i]->store(position_key(i + 1));
    WYN_LOG(2) << "store bookmark config"
               << ": done, " << bookmarks_.size() << " bookmarks stored";
}

void wyn_bookmark_shortcut_provider::add_shortcuts(wyn_shortcut_list& out)
{
    // Hands out the same objects the provider holds, not copies, which lets editing and deleting
    // find a bookmark again by its pointer.
    out.insert(out.end(), bookmarks_.begin(), bookmarks_.end());
}

std::string wyn_bookmark_shortcut_provider::get_name() const
{
    return get_services()->localize.load_string("IDS_BOOKMARK_PROVIDER_NAME");
}

std::string wyn_bookmark_shortcut_provider::get_active_path() const
{
    const wyn_context* view = get_services()->processor.get_active_view();
    return view ? path_api::strip_url_password(view->get_current_path()) : std::string();
}

std::shared_ptr<wyn_shortcut_face> wyn_bookmark_shortcut_provider::new_shortcut(
    void* parent_window, const wyn_rect& rect)
{
    wyn_bookmark proposed;
    proposed.path = get_active_path();
    path_api::split_path(proposed.path, nullptr, nullptr, nullptr, &proposed.name);
    if (get_services()->dialogs.edit_bookmark(parent_window, rect, proposed) != dlg_result_ok)
        return {};
    auto bookmark = std::make_shared<wyn_bookmark_shortcut>(*this, proposed);
    bookmarks_.push_back(bookmark);
    store();
    return bookmark;
}

bool wyn_bookmark_shortcut_provider::edit_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut,
                                                   void* parent_window, const wyn_rect& rect)
{
    // Compares pointers, not names or paths. A shortcut of another provider, or one replaced by a
    // later load(), is not found and nothing changes.
    const auto it = std::find(bookmarks_.begin(), bookmarks_.end(), shortcut);
    if (it == bookmarks_.end()) return false;
    // The dialog works on a copy, so cancelling leaves the bookmark as it was. A confirmed edit
    // goes into the existing object, and lists that already hold it see the new values.
    wyn_bookmark edited = (*it)->get_bookmark();
    if (get_services()->dialogs.edit_bookmark(parent_window, rect, edited) != dlg_result_ok)
        return false;
    (*it)->set_bookmark(edited);
    store();
    return true;
}

bool wyn_bookmark_shortcut_provider::delete_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut)
{
    const auto it = std::find(bookmarks_.begin(), bookmarks_.end(), shortcut);
    if (it == bookmarks_.end()) return false;
    bookmarks_.erase(it);
    // Storing renumbers the rest: with the second of three deleted, the former "0003" is written
    // as "0002".
    store();
    return true;
}

}  // namespace wyn
