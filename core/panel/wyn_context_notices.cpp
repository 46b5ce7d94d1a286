// How a panel follows the files-changed notices.
#include <unordered_set>

#include "core/panel/wyn_context.h"
#include "wyn_path_api.h"

namespace wyn {

namespace {

// Whether `path` is `ancestor` itself or lies below it, by whole path components.
bool is_same_or_below(const std::string& path, const std::string& ancestor)
{
    if (ancestor.empty() || !path.starts_with(ancestor))
        return false;
    if (path.size() == ancestor.size())
        return true;
    // The character after the shared prefix must be a separator, so "/a/bc" is not below "/a/b".
    // An ancestor that already ends in one, such as "/", needs no such test.
    return ancestor.back() == c_path_separator || path[ancestor.size()] == c_path_separator;
}

std::string directory_of(const std::string& path)
{
    std::string dir;
    path_api::split_path(path, &dir, nullptr, nullptr, nullptr);
    return dir;
}

}  // namespace


// Boils a batch of paths down to at most one path change or reload. A lost directory outranks the
// changed files, and a batch that touches neither leaves the panel alone.
void wyn_context::on_files_changed(std::shared_ptr<notify::wyn_notify_info> info)
{
    if (!info || current_path_.empty())
        return;
    const std::string current = current_path_;
    if (info->kind == notify::notify_refresh_all) {
        set_current_path_safe(current, get_selected_path(), reload_ignore_errors);
        return;
    }
    if (info->kind != notify::notify_created && info->kind != notify::notify_changed &&
        info->kind != notify::notify_removed)
        return;

    const bool removal = info->kind == notify::notify_removed;
    std::string new_directory;
    std::list<std::string> changed;
    // The walk runs from the last path to the first, so changed.front() below is the latest path
    // of the notice that lies in this directory.
    for (auto it = info->paths.rbegin(); it != info->paths.rend(); ++it) {
        const std::string& path = *it;
        const std::string dir = directory_of(path);
        if (dir == current) {
            if (path != dir) {
                changed.push_back(path);
                continue;
            }
            new_directory = c_filesystem_root;
            break;
        }
        // The panel's own directory or one above it is gone. With the panel in "/a/b/c" and "/a/b"
        // removed, it moves to the directory part of "/a/b".
        if (removal && is_same_or_below(current, path)) {
            new_directory = dir == path ? std::string(c_filesystem_root) : dir;
            break;
        }
    }

    if (!new_directory.empty()) {
        std::string normalised;
        if (!path_api::normalize_path(new_directory, normalised))
            normalised = c_filesystem_root;
        set_current_path_safe(normalised, "", reload_enter_directory | reload_ignore_errors);
    } else if (changed.empty()) {
        return;
    } else if (removal) {
        set_current_path_safe(current, focus_after_removal(changed), reload_ignore_errors);
    } else if (info->view_id == view_id_) {
        // Only the panel whose view id the notice carries moves its cursor to the changed file;
        // the others keep theirs where it was.
        set_current_path_safe(current, changed.front(), reload_ignore_errors);
    } else {
        set_current_path_safe(current, get_selected_path(), reload_ignore_errors);
    }
}

// Picks the nearest surviving row, looking from the cursor downwards first and then upwards. It
// reads the rows as they were before the removal, so it has to run before the reload. With rows A,
// B, C, D, the cursor on C and both C and D removed, the answer is B.
std::string wyn_context::focus_after_removal(const std::list<std::string>& removed) const
{
    const int row = current_row();
    if (row < 0 || static_cast<std::size_t>(row) >= directory_rows_.size())
        return {};
    const std::unordered_set<std::string> gone(removed.begin(), removed.end());
    for (std::size_t i = static_cast<std::size_t>(row); i < directory_rows_.size(); ++i)
        if (!gone.count(directory_rows_[i]->path))
            return directory_rows_[i]->path;
    // The index is unsigned, so it is tested and then decremented in the condition; that reaches
    // row 0 without wrapping round.
    for (std::size_t i = static_cast<std::size_t>(row); i-- > 0;)
        if (!gone.count(directory_rows_[i]->path))
            return directory_rows_[i]->path;
    return {};
}

}  // namespace wyn
