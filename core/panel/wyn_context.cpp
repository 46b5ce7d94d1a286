/*
 * Loads a directory into a panel and keeps path, rows, selection and stored settings in step. A
 * path change is normalised, read through its file system into a local list, and handed to
 * set_content, which clears the old state and lets append_files filter, sort and announce the rows
 * to the view. Only after that does the current path change and the notice go out. Result rows,
 * while they exist, are shown in place of the directory rows. The view must be set with init
 * before content is loaded.
 */
#include "core/panel/wyn_context.h"

#include <algorithm>
#include <unordered_set>

#include "core/panel/wyn_context_p.h"
#include "core/panel/wyn_file_ordering.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn {

using context_detail::is_parent_entry;
using context_detail::is_valid_sort_attribute;

namespace {

const char* const c_visited_dirs_key = "history.visited_dirs";
constexpr unsigned long c_visited_dirs_max = 30;

// A URL keeps its user but never its password in what the panel writes to the options file.
std::string strip_password(const std::string& path)
{
    const auto scheme_end = path.find("://");
    if (scheme_end == std::string::npos)
        return path;
    const auto authority_begin = scheme_end + 3;
    auto authority_end = path.find(c_path_separator, authority_begin);
    if (authority_end == std::string::npos)
        authority_end = path.size();
    // Searching back from the end of the authority ignores an '@' further along the path, and
    // takes the last one when the password itself contains an '@'.
    const auto at = path.rfind('@', authority_end);
    if (at == std::string::npos || at < authority_begin)
        return path;
    const auto colon = path.find(':', authority_begin);
    if (colon == std::string::npos || colon > at)
        return path;
    return path.substr(0, colon) + path.substr(at);
}

}  // namespace

wyn_context::wyn_context(wyn_view_location location, bool active, unsigned view_id)
    : registry_(get_services()), view_id_(view_id), location_(location), active_(active)
{
    if (active_)
        registry_->processor.register_view(this);
    WYN_LOG(2) << "create a file view: " << view_id_ << ", location: " << location_;
}

wyn_context::~wyn_context()
{
    WYN_LOG(2) << "view is destroyed: " << view_id_ << ", location: " << location_;
    // Mirrors the constructor and init: only an active panel registered or subscribed. The
    // subscribed callback holds a raw pointer to this object, so it must not outlive it.
    if (active_) {
        registry_->unsubscribe_files_changed(change_subscription_);
        registry_->processor.unregister_view(this);
    }
}

void wyn_context::init(wyn_view_ctrl* view, wyn_search_ctrl* searcher)
{
    view_ = view;
    searcher_ = searcher;
    if (searcher_)
        searcher_->set_target(this);
    if (!active_)
        return;
    // Dropping the earlier subscription first means a second init does not have each notice
    // handled twice.
    registry_->unsubscribe_files_changed(change_subscription_);
    change_subscription_ = registry_->subscribe_files_changed(
        [this](wyn_notify_ptr info) { on_files_changed(std::move(info)); });
}

// ------------------------------------------------------------------------------------------
// Configuration

void wyn_context::load_config()
{
    const std::string prefix = get_options_entry_name();
    const int attribute = registry_->options.get_value_int(prefix + ".sort_attribute", 3);
    const int order = registry_->options.get_value_int(prefix + ".sort_order", 0);
    // The sort is set before the path is read, because that read sorts its rows by it. An invalid
    // stored attribute leaves the present sort alone.
    if (is_valid_sort_attribute(attribute))
        asign_sorting_attribute(static_cast<wyn_attribute>(attribute),
                                static_cast<wyn_sorting_order>(order));
    set_brief_mode(registry_->options.get_value_bool(prefix + ".brief_mode", true), false);
    set_current_path_safe(registry_->options.get_string(prefix + ".path", c_filesystem_root), "",
                          reload_enter_directory);
}

void wyn_context::copy_config(const wyn_context& other)
{
    if (is_valid_sort_attribute(other.sort_attribute_))
        asign_sorting_attribute(other.sort_attribute_, other.get_sorting_order());
    set_brief_mode(other.is_brief_mode(), true);
    const std::string path = other.current_path_;
    // Unlike load_config, this stores the path, so the copied folder is written under this view's
    // own entry.
    set_current_path_safe(path, "", reload_store_path | reload_enter_directory);
}

void wyn_context::store_config() const
{
    const std::string prefix = get_options_entry_name();
    registry_->options.set_value_int(prefix + ".sort_attribute", sort_attribute_);
    registry_->options.set_value_int(prefix + ".sort_order", get_sorting_order());
}

std::string wyn_context::get_options_entry_name() const
{
    return "view" + std::to_string(view_id_);
}

// ------------------------------------------------------------------------------------------
// Directory and contents

const int* wyn_context::acceptable_attributes() const
{
    return filesystem_ ? filesystem_->acceptable_attributes() : nullptr;
}

void wyn_context::set_current_path(const std::string& path, const std::string& focus_path,
                                   unsigned flags)
{
    std::string normalised;
    if (!path_api::normalize_path(path, normalised))
        throw wyn_exception(status_error_invalid_path,
                            "can't normalize path: " + print::print_path(path));
    reload(normalised, focus_path, flags);
    current_path_ = std::move(normalised);
    // The notice carries current_path_, so it has to follow the assignment.
    notify_command_line();
}

void wyn_context::set_current_path(const std::string& path, unsigned flags)
{
    set_current_path(path, "", flags);
}

// The fallback to the root runs outside the try block, so an exception thrown there reaches the
// caller.
void wyn_context::set_current_path_safe(const std::string& path, const std::string& focus_path,
                                        unsigned flags)
{
    try {
        set_current_path(path, focus_path, flags);
        return;
    } catch (const wyn_exception& e) {
        process_wyn_exception(e, false);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
    // The root is only shown: the stored path stays, so a folder that could not be read for
    // a moment is shown again at the next start. One odd entry must not keep the root away.
    set_current_path(c_filesystem_root, focus_path,
                     reload_enter_directory | reload_ignore_errors);
}

void wyn_context::reload(const std::string& path, const std::string& focus_path, unsigned flags)
{
    // Paths are remembered instead of file pointers, because set_content clears the selection and
    // a new read fills a new list.
    std::unordered_set<std::string> kept;
    if (flags & reload_keep_selection)
        for (const auto& file : selection_)
            kept.insert(file->path);

    // While result rows are shown, a reload without reload_enter_directory reads nothing and the
    // results stay. With the flag, the directory is read and set_content drops them.
    if (!result_rows_ || (flags & reload_enter_directory)) {
        auto fs = registry_->filesystem_man.get_by_path(path, throw_error_handler);
        if (!fs)
            throw wyn_exception(status_error_invalid_path,
                                "no file system for " + print::print_path(path));
        wyn_file_list files;
        wyn_error_handler& handler = (flags & reload_ignore_errors)
                                         ? static_cast<wyn_error_handler&>(ignore_error_handler)
                                         : static_cast<wyn_error_handler&>(throw_error_handler);
        // The read fills a local list, so an exception here leaves the rows, selection and filter
        // as they were.
        fs->read_directory(path, files, call_async, handler, &registry_->shell);
        set_content(std::move(fs), files, focus_path, false);
    }
    if ((flags & reload_enter_directory) && searcher_)
        searcher_->set_text(path);
    // Reached only when no exception came from the read, so a folder that failed to load is not
    // stored.
    if (flags & reload_store_path)
        registry_->options.set_string(get_options_entry_name() + ".path", strip_password(path));
    if ((flags & reload_keep_selection) && !kept.empty()) {
        const auto& rows = displayed_rows();
        // Files that are gone from the new rows simply stay unselected.
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (kept.count(rows[row]->path))
                set_file_selected(static_cast<int>(row), true);
    }
}

void wyn_context::reload(unsigned flags)
{
    const std::string path = current_path_;
    reload(path, get_selected_path(), flags);
}

void wyn_context::set_content(std::shared_ptr<wyn_filesystem> fs, const wyn_file_list& files,
                              const std::string& focus_path, bool as_results)
{
    unsigned flags = append_sort | append_focus_path;
    // The comparison must come before the move below, which empties fs. Columns are announced as
    // changed only when the file system object differs.
    if (fs != filesystem_)
        flags |= append_columns_changed;
    if (as_results)
        flags |= append_as_results;
    filesystem_ = std::move(fs);
    directory_rows_.clear();
    selection_.clear();
    filter_.clear();
    result_rows_.reset();
    append_files(files, focus_path, flags);
}

void wyn_context::append_files(const wyn_file_list& files, const std::string& focus_path,
                               unsigned flags)
{
    // Without a view nothing is added, even after set_content has cleared the old rows.
    if (!view_)
        return;
    const bool show_hidden = registry_->preferences.get_show_hidden_files();
    file_vector* target = &directory_rows_;
    if (flags & append_as_results) {
        // A fresh vector replaces earlier results, so a second call with this flag does not add to
        // the first.
        result_rows_ = std::make_shared<file_vector>();
        target = result_rows_.get();
    }
    target->reserve(target->size() + files.size());
    for (const auto& file : files)
        if (show_hidden || !(file->flags & file_flag_hidden))
            target->push_back(file);
    // Only the directory rows are sorted; result rows keep the order they arrive in.
    if (flags & append_sort)
        sort_rows();

    // Row 0 stands when the focus path is empty or not found. Without append_focus_path the view's
    // own row is kept, with -1 raised to 0.
    int row = 0;
    if (flags & append_focus_path) {
        if (!focus_path.empty()) {
            const auto it = std::find_if(directory_rows_.begin(), directory_rows_.end(),
                                         [&](const file_ptr& f) { return f->path == focus_path; });
            if (it != directory_rows_.end())
                row = static_cast<int>(it - directory_rows_.begin());
        }
    } else {
        row = std::max(view_->get_current_row(), 0);
    }
    // The view is told last, once the rows are filtered and sorted, because it may ask for them at
    // once.
    view_->fire_content_changed(
        (flags & append_columns_changed) ? content_columns_changed : content_rows_changed, row);
}

void wyn_context::reset_content()
{
    // The null file system also makes acceptable_attributes return null until the next content
    // arrives.
    set_content({}, {}, "", false);
}

const wyn_context::file_vector& wyn_context::displayed_rows() const
{
    return result_rows_ ? *result_rows_ : directory_rows_;
}

int wyn_context::current_row() const
{
    // Without a view the answer is -1, which get_file turns into an empty pointer.
    return view_ ? view_->get_current_row() : -1;
}

void wyn_context::sort_rows()
{
    sort_files(directory_rows_, sort_attribute_, get_sorting_order());
}

wyn_context::file_ptr wyn_context::get_file(int row) const
{
    const auto& rows = displayed_rows();
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return {};
    return rows[static_cast<std::size_t>(row)];
}

wyn_context::file_ptr wyn_context::get_current_file() const
{
    return get_file(current_row());
}

std::string wyn_context::get_selected_path() const
{
    const auto file = get_current_file();
    return file ? file->path : std::string();
}

void wyn_context::get_files(wyn_file_list& out) const
{
    out.insert(out.end(), directory_rows_.begin(), directory_rows_.end());
}

int wyn_context::get_file_count(bool with_parent_entry) const
{
    const auto& rows = displayed_rows();
    int count = static_cast<int>(rows.size());
    // Only the first row is tested for the parent entry: ".." with four files counts as 4 without
    // it and 5 with it.
    if (!with_parent_entry && count > 0 && is_parent_entry(*rows.front()))
        --count;
    return count;
}

void wyn_context::notify_command_line()
{
    auto info = std::make_shared<notify::wyn_notify_info>();
    info->paths.push_back(current_path_);
    info->kind = notify::notify_current_dir_changed;
    info->view_id = view_id_;
    registry_->notify_changed(std::move(info));
}

void wyn_context::store_visited_directory(const std::string& path)
{
    // The password goes before the comparison, so one folder visited with and without it makes a
    // single entry.
    const std::string visited = strip_password(path.empty() ? current_path_ : path);
    if (visited.empty())
        return;
    std::list<std::string> dirs;
    registry_->options.get_values(c_visited_dirs_key, dirs);
    // Exact comparison: on this system /tmp/A and /tmp/a are different folders.
    const auto same = std::find(dirs.begin(), dirs.end(), visited);
    // Removing the old entry before the push moves a known folder to the front: visiting c with a,
    // b, c stored gives c, a, b.
    if (same != dirs.end())
        dirs.erase(same);
    dirs.push_front(visited);
    registry_->options.set_values(c_visited_dirs_key, dirs, c_visited_dirs_max);
}

}  // namespace wyn
