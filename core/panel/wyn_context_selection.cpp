// The selection and the name filter of a panel.
#include "core/panel/wyn_context.h"
#include "core/panel/wyn_context_p.h"

#include "wyn_path_api.h"

namespace wyn {

using context_detail::is_parent_entry;

// The gate that keeps the parent entry out of the selection. A row without a file is ignored, so
// callers may pass a row they have not checked.
void wyn_context::set_file_selected(int row, bool selected)
{
    const auto file = get_file(row);
    if (!file || is_parent_entry(*file))
        return;
    if (selected)
        selection_.insert(file);
    else
        selection_.erase(file);
    if (view_)
        view_->fire_row_changed(row);
}

bool wyn_context::get_file_selected(int row) const
{
    const auto file = get_file(row);
    return file && selection_.count(file) > 0;
}

bool wyn_context::is_file_selected(const file_ptr& file) const
{
    return file && selection_.count(file) > 0;
}

void wyn_context::change_selection(wyn_select_mode mode)
{
    const int count = get_file_count(true);
    for (int row = 0; row < count; ++row) {
        switch (mode) {
        case select_mode_invert: set_file_selected(row, !get_file_selected(row)); break;
        case select_mode_none: set_file_selected(row, false); break;
        // Any mode other than invert and none marks the rows.
        default: set_file_selected(row, true); break;
        }
    }
}

void wyn_context::clear_selection()
{
    // Empties the set in one go, which also drops files that have no row at the moment, and asks
    // for a single redraw instead of one per row.
    selection_.clear();
    if (view_)
        view_->fire_content_changed(content_redraw, current_row());
}

// Appends to `out` without clearing it, in row order rather than the set's order. With
// use_cursor_file and nothing marked, the cursor file gets a real mark that stays after the call.
void wyn_context::get_selected_files(wyn_file_list& out, bool use_cursor_file)
{
    if (use_cursor_file && selection_.empty())
        set_file_selected(current_row(), true);
    if (selection_.empty())
        return;
    std::size_t reported = 0;
    for (const auto& file : directory_rows_)
        if (selection_.count(file)) {
            out.push_back(file);
            ++reported;
        }
    // Files that only the result rows hold (what a search found, filled into the panel) are
    // the user's choice as much as listed ones: they follow in the order shown.
    if (!result_rows_ || reported == selection_.size())
        return;
    // A file held by both row lists was already reported above; this set keeps it from being added
    // twice.
    const std::set<file_ptr> listed(directory_rows_.begin(), directory_rows_.end());
    for (const auto& file : *result_rows_)
        if (selection_.count(file) && !listed.count(file))
            out.push_back(file);
}

// Filters from directory_rows_ and not from the previous result, so shortening the prefix brings
// files back. Without a match and without `force` the old filter, rows and selection stay
// untouched. With `force` the filter is applied even then, but the answer is still false.
bool wyn_context::apply_filter(const std::string& prefix, bool force, bool)
{
    if (prefix.empty()) {
        filter_.clear();
        result_rows_.reset();
        if (view_)
            view_->fire_content_changed(content_rows_changed, 0);
        return true;
    }
    auto rows = std::make_shared<file_vector>();
    int cursor = -1;
    bool matched = false;
    for (const auto& file : directory_rows_) {
        if (is_parent_entry(*file)) {
            rows->push_back(file);
            continue;
        }
        std::string filename;
        path_api::split_path(file->path, nullptr, nullptr, nullptr, &filename);
        if (!path_api::starts_with_nocase(filename, prefix))
            continue;
        // Taken before the push, so it is the row the first match will occupy: after a parent
        // entry in row 0 that is row 1.
        if (cursor < 0)
            cursor = static_cast<int>(rows->size());
        rows->push_back(file);
        matched = true;
    }
    if (!matched && !force)
        return false;

    const std::set<file_ptr> kept(rows->begin(), rows->end());
    // Files the filter hides lose their marks, so a later command does not act on files the user
    // cannot see.
    std::erase_if(selection_, [&](const file_ptr& file) { return !kept.count(file); });
    result_rows_ = std::move(rows);
    filter_ = prefix;
    if (view_)
        view_->fire_content_changed(content_rows_changed, cursor < 0 ? 0 : cursor);
    return matched;
}

}  // namespace wyn
