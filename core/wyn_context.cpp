/*
 * Drives one file panel: it turns a path into rows and keeps the order, selection and stored
 * settings that go with them. A path is normalised, read through the file system that accepts it,
 * and passed by reload to set_content, which drops the old state and lets append_files fill the
 * rows and tell the view. directory_rows_ holds the folder as read, while result_rows_, when set,
 * is shown in its place. init has to supply the view before a path is loaded, since without one no
 * rows are stored. Change notices come back in through the same path-setting route.
 */
#include "core/wyn_context.h"

#include <algorithm>
#include <unordered_set>

#include "core/wyn_file_ordering.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn {

namespace {

const char* const c_visited_dirs_key = "history.visited_dirs";
constexpr unsigned long c_visited_dirs_max = 30;

// Both ends are included. The check also guards sort_orders_, which is indexed by the attribute,
// against numbers read from the options.
bool is_valid_sort_attribute(int attribute)
{
    return attribute >= static_cast<int>(attribute_name) &&
           attribute <= static_cast<int>(attribute_date);
}

bool is_parent_entry(const wyn_file& file)
{
    // Both bits must be set; an ordinary folder carries the directory bit alone.
    const auto dir_parent = file_flag_directory | file_flag_parent;
    return (file.flags & dir_parent) == dir_parent;
}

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
    const auto at = path.rfind('@', authority_end);
    if (at == std::string::npos || at < authority_begin)
        return path;
    const auto colon = path.find(':', authority_begin);
    // A colon after the '@' belongs to a port, not to a password, and the path is returned
    // unchanged.
    if (colon == std::string::npos || colon > at)
        return path;
    return path.substr(0, colon) + path.substr(at);
}

// Whether `path` is `ancestor` itself or lies below it, by whole path components.
bool is_same_or_below(const std::string& path, const std::string& ancestor)
{
    if (ancestor.empty() || !path.starts_with(ancestor))
        return false;
    if (path.size() == ancestor.size())
        return true;
    // With /tmp/a as ancestor, /tmp/a/b has a separator at index 6 and matches, while /tmp/ab has
    // 'b' there and does not. An ancestor that ends in a separator, such as the root, needs no
    // further test.
    return ancestor.back() == c_path_separator || path[ancestor.size()] == c_path_separator;
}

std::string directory_of(const std::string& path)
{
    std::string dir;
    path_api::split_path(path, &dir, nullptr, nullptr, nullptr);
    return dir;
}

}  // namespace

wyn_context::wyn_context(wyn_view_location location, bool active, unsigned view_id)
    : registry_(get_services()), view_id_(view_id), location_(location), active_(active)
{
    // The processor is given a bare pointer to this view, so the destructor has to take it back.
    if (active_)
        registry_->processor.register_view(this);
    WYN_LOG(2) << "create a file view: " << view_id_ << ", location: " << location_;
}

wyn_context::~wyn_context()
{
    WYN_LOG(2) << "view is destroyed: " << view_id_ << ", location: " << location_;
    if (active_) {
        // The subscribed callback captures this object, so it must be gone before the object is.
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
    if (active_)
        change_subscription_ = registry_->subscribe_files_changed(
            [this](wyn_notify_ptr info) { on_files_changed(std::move(info)); });
}

// ------------------------------------------------------------------------------------------
// Configuration

void wyn_context::load_config()
{
    // The order counts: sorting is set first, brief mode may then replace it, and the path comes
    // last so that the first read is already sorted. A sort attribute out of range leaves the
    // current sorting alone.
    const std::string prefix = get_options_entry_name();
    const int attribute = registry_->options.get_value_int(prefix + ".sort_attribute", 3);
    const int order = registry_->options.get_value_int(prefix + ".sort_order", 0);
    if (is_valid_sort_attribute(attribute))
        asign_sorting_attribute(static_cast<wyn_attribute>(attribute),
                                static_cast<wyn_sorting_order>(order));
    // Not stored, since the value has just come from the options.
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
    // Unlike load_config this also stores the path, under this view's own entry, so the copied
    // folder comes back at the next start.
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
    // The id keeps the settings of the panels apart: view 1 stores its folder as view1.path.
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
    // reload throws when the folder cannot be read, so current_path_ changes and the command line
    // hears of it only after a successful read.
    reload(normalised, focus_path, flags);
    current_path_ = std::move(normalised);
    notify_command_line();
}

void wyn_context::set_current_path(const std::string& path, unsigned flags)
{
    set_current_path(path, "", flags);
}

// A failed first attempt is reported, and the panel then moves to the root, which becomes
// current_path_.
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
    // a moment is shown again at the next start.
    set_current_path(c_filesystem_root, focus_path, reload_enter_directory);
}

void wyn_context::reload(const std::string& path, const std::string& focus_path, unsigned flags)
{
    // Paths are remembered rather than file pointers, because set_content clears the selection and
    // a new read delivers a new list of files.
    std::unordered_set<std::string> kept;
    if (flags & reload_keep_selection)
        for (const auto& file : selection_)
            kept.insert(file->path);

    // Result rows on screen are not replaced by a mere refresh; only entering a directory reads
    // again then.
    if (!result_rows_ || (flags & reload_enter_directory)) {
        auto fs = registry_->filesystem_man.get_by_path(path, throw_error_handler);
        if (!fs)
            throw wyn_exception(status_error_invalid_path,
                                "no file system for " + print::print_path(path));
        wyn_file_list files;
        // With the throwing handler an error leaves before set_content, so the old rows stay on
        // screen. The casts give both branches of the conditional one common type.
        wyn_error_handler& handler = (flags & reload_ignore_errors)
                                         ? static_cast<wyn_error_handler&>(ignore_error_handler)
                                         : static_cast<wyn_error_handler&>(throw_error_handler);
        fs->read_directory(path, files, call_async, handler, &registry_->shell);
        set_content(std::move(fs), files, focus_path, false);
    }
    if ((flags & reload_enter_directory) && searcher_)
        searcher_->set_text(path);
    // Comes after the read, so a folder that threw while being read is never stored as the start
    // folder.
    if (flags & reload_store_path)
        registry_->options.set_string(get_options_entry_name() + ".path", strip_password(path));
    if ((flags & reload_keep_selection) && !kept.empty()) {
        const auto& rows = displayed_rows();
        // set_file_selected takes a row of the displayed list, so the search has to run over that
        // same list. Files that have disappeared simply drop out of the selection.
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (kept.count(rows[row]->path))
                set_file_selected(static_cast<int>(row), true);
    }
}

void wyn_context::reload(unsigned flags)
{
    const std::string path = current_path_;
    // The path under the cursor is fetched before the rows are replaced, which lets the cursor
    // return to the same file.
    reload(path, get_selected_path(), flags);
}

void wyn_context::set_content(std::shared_ptr<wyn_filesystem> fs, const wyn_file_list& files,
                              const std::string& focus_path, bool as_results)
{
    unsigned flags = append_sort | append_focus_path;
    // Has to be compared before the move below, which leaves fs empty. Another file system may
    // bring other columns.
    if (fs != filesystem_)
        flags |= append_columns_changed;
    if (as_results)
        flags |= append_as_results;
    filesystem_ = std::move(fs);
    directory_rows_.clear();
    // The selection holds pointers to the files of the old list, which would match nothing in the
    // new one.
    selection_.clear();
    filter_.clear();
    result_rows_.reset();
    append_files(files, focus_path, flags);
}

void wyn_context::append_files(const wyn_file_list& files, const std::string& focus_path,
                               unsigned flags)
{
    if (!view_)
        return;
    const bool show_hidden = registry_->preferences.get_show_hidden_files();
    file_vector* target = &directory_rows_;
    if (flags & append_as_results) {
        // Results get a vector of their own, which displayed_rows prefers from now on.
        result_rows_ = std::make_shared<file_vector>();
        target = result_rows_.get();
    }
    target->reserve(target->size() + files.size());
    for (const auto& file : files)
        if (show_hidden || !(file->flags & file_flag_hidden))
            target->push_back(file);
    // Sorting must come before the search for the focus path, since the row found below is an
    // index into the final order.
    if (flags & append_sort)
        sort_rows();

    // Row 0 is also the answer when the focus path is empty or no longer in the list.
    int row = 0;
    if (flags & append_focus_path) {
        if (!focus_path.empty()) {
            const auto it = std::find_if(directory_rows_.begin(), directory_rows_.end(),
                                         [&](const file_ptr& f) { return f->path == focus_path; });
            if (it != directory_rows_.end())
                row = static_cast<int>(it - directory_rows_.begin());
        }
    } else {
        // Without a focus path the cursor stays where it is; a view without a current row reports
        // a negative number, which becomes 0.
        row = std::max(view_->get_current_row(), 0);
    }
    // Told last, when the rows the view will ask for are complete.
    view_->fire_content_changed(
        (flags & append_columns_changed) ? content_columns_changed : content_rows_changed, row);
}

void wyn_context::reset_content()
{
    set_content({}, {}, "", false);
}

const wyn_context::file_vector& wyn_context::displayed_rows() const
{
    return result_rows_ ? *result_rows_ : directory_rows_;
}

int wyn_context::current_row() const
{
    // The -1 of a missing view can go straight into get_file, which answers any row out of range
    // with a null pointer.
    return view_ ? view_->get_current_row() : -1;
}

void wyn_context::sort_rows()
{
    sort_files(directory_rows_, sort_attribute_, get_sorting_order());
}

wyn_context::file_ptr wyn_context::get_file(int row) const
{
    const auto& rows = displayed_rows();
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
    // Hands out the whole folder, even while a filter shows only part of it.
    out.insert(out.end(), directory_rows_.begin(), directory_rows_.end());
}

int wyn_context::get_file_count(bool with_parent_entry) const
{
    const auto& rows = displayed_rows();
    int count = static_cast<int>(rows.size());
    // Only the first row is looked at for the parent entry: five rows starting with it count as
    // four.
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
    // An empty path stands for the current folder. The password goes before the comparison, so the
    // same address with a different password is still one entry.
    const std::string visited = strip_password(path.empty() ? current_path_ : path);
    if (visited.empty())
        return;
    std::list<std::string> dirs;
    registry_->options.get_values(c_visited_dirs_key, dirs);
    // Exact comparison: on this system /tmp/A and /tmp/a are different folders.
    const auto same = std::find(dirs.begin(), dirs.end(), visited);
    if (same != dirs.end())
        dirs.erase(same);
    // A known folder moves to the front instead of appearing twice: visiting c turns a, b, c into
    // c, a, b.
    dirs.push_front(visited);
    registry_->options.set_values(c_visited_dirs_key, dirs, c_visited_dirs_max);
}

// ------------------------------------------------------------------------------------------
// Change notices

void wyn_context::on_files_changed(std::shared_ptr<notify::wyn_notify_info> info)
{
    // Sorts a notice into three cases: the shown folder itself has gone, something directly inside
    // it has changed, or it does not concern this panel.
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
    // Walks from the last path to the first, so changed.front() below is the last path of the
    // notice.
    for (auto it = info->paths.rbegin(); it != info->paths.rend(); ++it) {
        const std::string& path = *it;
        const std::string dir = directory_of(path);
        if (dir == current) {
            // A path that equals its own directory means the shown folder itself, not an entry in
            // it, and sends the panel to the root.
            if (path != dir) {
                changed.push_back(path);
                continue;
            }
            new_directory = c_filesystem_root;
            break;
        }
        // Removing /a/b while /a/b/c is shown moves the panel to /a, the parent of what was
        // removed.
        if (removal && is_same_or_below(current, path)) {
            new_directory = dir == path ? std::string(c_filesystem_root) : dir;
            break;
        }
    }

    // Leaving the folder takes precedence over any changed entries collected before the loop
    // stopped.
    if (!new_directory.empty()) {
        std::string normalised;
        if (!path_api::normalize_path(new_directory, normalised))
            normalised = c_filesystem_root;
        set_current_path_safe(normalised, "", reload_enter_directory | reload_ignore_errors);
    } else if (changed.empty()) {
        return;
    } else if (removal) {
        // The new focus is worked out from the old rows, before the reload replaces them.
        set_current_path_safe(current, focus_after_removal(changed), reload_ignore_errors);
    } else if (info->view_id == view_id_) {
        // The panel that caused the change puts its cursor on the new or changed file; other
        // panels keep theirs.
        set_current_path_safe(current, changed.front(), reload_ignore_errors);
    } else {
        set_current_path_safe(current, get_selected_path(), reload_ignore_errors);
    }
}

std::string wyn_context::focus_after_removal(const std::list<std::string>& removed) const
{
    // Looks from the cursor downwards first, then upwards. With rows x, a, b, c, the cursor on a,
    // and a and b removed, the focus goes to c; if c is removed too, it goes to x.
    const int row = current_row();
    if (row < 0 || static_cast<std::size_t>(row) >= directory_rows_.size())
        return {};
    const std::unordered_set<std::string> gone(removed.begin(), removed.end());
    for (std::size_t i = static_cast<std::size_t>(row); i < directory_rows_.size(); ++i)
        if (!gone.count(directory_rows_[i]->path))
            return directory_rows_[i]->path;
    // The test lowers i before the body runs, so the loop starts just above the cursor and stops
    // after row 0 without the unsigned index wrapping.
    for (std::size_t i = static_cast<std::size_t>(row); i-- > 0;)
        if (!gone.count(directory_rows_[i]->path))
            return directory_rows_[i]->path;
    return {};
}

// ------------------------------------------------------------------------------------------
// Sorting and mode

wyn_sorting_order wyn_context::get_sorting_order() const
{
    if (!is_valid_sort_attribute(sort_attribute_))
        return sorting_ascending;
    return sort_orders_[sort_attribute_];
}

void wyn_context::switch_sorting(wyn_attribute attribute, wyn_sorting_order order)
{
    if (!is_valid_sort_attribute(attribute))
        return;
    // Each attribute keeps its own order, so this leaves the orders of the others as they were.
    sort_orders_[attribute] = order;
    sort_attribute_ = attribute;
    store_config();
    // Without a path there is no folder to read again, so the rows in memory are sorted in place.
    if (current_path_.empty())
        sort_rows();
    else
        reload(reload_ignore_errors);
    if (view_)
        view_->fire_content_changed(content_sort_changed, current_row());
}

void wyn_context::toggle_sorting_attribute(wyn_attribute attribute)
{
    if (!is_valid_sort_attribute(attribute))
        return;
    // The same attribute flips its order, while another one returns with the order it last had:
    // extension descending, then file name, then extension again is still descending.
    if (attribute == sort_attribute_)
        switch_sorting(attribute, sort_orders_[attribute] == sorting_descending
                                      ? sorting_ascending
                                      : sorting_descending);
    else
        switch_sorting(attribute, sort_orders_[attribute]);
}

void wyn_context::asign_sorting_attribute(wyn_attribute attribute, wyn_sorting_order order)
{
    if (!is_valid_sort_attribute(attribute))
        return;
    // Records and stores the choice without touching the rows; load_config and copy_config set the
    // path afterwards.
    sort_orders_[attribute] = order;
    sort_attribute_ = attribute;
    store_config();
}

void wyn_context::reset_sort_to_default()
{
    // Changes memory only; the stored sorting stays until store_config runs again.
    sort_attribute_ = attribute_filename;
    sort_orders_[attribute_filename] = sorting_ascending;
}

void wyn_context::set_brief_mode(bool brief, bool store)
{
    // Brief mode allows sorting by file name or extension only; anything else falls back to file
    // name, ascending.
    if (brief && sort_attribute_ != attribute_ext && sort_attribute_ != attribute_filename)
        reset_sort_to_default();
    if (view_)
        view_->set_brief_mode(brief);
    if (store)
        registry_->options.set_value_bool(get_options_entry_name() + ".brief_mode", brief);
}

bool wyn_context::is_brief_mode() const
{
    return view_ && view_->is_brief_mode();
}

// ------------------------------------------------------------------------------------------
// Activation

void wyn_context::on_activate_ctrl()
{
    if (!active_)
        return;
    registry_->processor.activate_view(this);
    notify_command_line();
}

void wyn_context::on_activate_app()
{
    // A file system can opt out of this refresh with its flag. The selection is carried over, so
    // switching between programs does not lose it.
    if (filesystem_ && !(filesystem_->get_flags() & filesystem_flag_keep_on_activate))
        reload(reload_ignore_errors | reload_keep_selection);
}

void wyn_context::set_focus()
{
    if (view_)
        view_->set_focus();
}

void wyn_context::get_bounds(wyn_rect& rect)
{
    if (view_)
        view_->get_bounds(rect);
}

}  // namespace wyn
