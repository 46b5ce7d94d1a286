/*
 * Changes which entries of the panels are selected. Plain selection hands one mode to the panel,
 * while group selection and comparison walk the displayed rows and set them one by one. The
 * comparison pairs the two panels by file name through `rows_by_name`, so the row numbers read at
 * its start must stay valid until the selection is done.
 */
#include "core/commands/wyn_select_commands.h"

#include <map>

#include "core/panel/wyn_context.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace wyn::command {

namespace {

std::string file_name(const wyn_file& file)
{
    std::string name;
    path_api::split_path(file.path, nullptr, nullptr, nullptr, &name);
    return name;
}

// Name to row over every displayed row; the later row of a repeated name wins.
std::map<std::string, int> rows_by_name(const wyn_context& view)
{
    std::map<std::string, int> rows;
    const int count = view.get_file_count(true);
    for (int row = 0; row < count; ++row)
        if (const auto file = view.get_file(row)) rows[file_name(*file)] = row;
    return rows;
}

}  // namespace

void wyn_select_command::invoke()
{
    if (!context_) throw wyn_exception(status_error_internal, "no context for select command");
    wyn_context* view = context_->active_view;
    wyn_select_mode mode = select_mode_none;
    switch (action_) {
        case wyn_action::select_all:
            mode = select_mode_all;
            break;
        case wyn_action::select_invert:
            mode = select_mode_invert;
            break;
        case wyn_action::select_single:
            mode = select_mode_none;
            break;
        default:
            // Any other action ends in the same exception as a missing panel.
            view = nullptr;
            break;
    }
    if (!view) throw wyn_exception(status_error_internal, "no target view for select command");
    view->change_selection(mode);
}

void wyn_group_select_command::invoke()
{
    wyn_context* view = context_ ? context_->active_view : nullptr;
    if (!view) return;
    wyn_select_arg arg;
    view->get_bounds(arg.rect);
    if (const auto focused = view->get_focused_file()) {
        std::string ext;
        path_api::split_path(focused->path, nullptr, nullptr, &ext, nullptr);
        // The extension txt proposes *.txt, no extension *.*; without a focused file the mask
        // keeps its default.
        arg.mask = ext.empty() ? "*.*" : "*." + ext;
    }
    arg.select = true;
    if (get_services()->dialogs.run_select_dlg(arg) != dlg_result_ok) {
        WYN_LOG(2) << "group selection is cancelled";
        return;
    }
    WYN_LOG(2) << "group selection: " << (arg.select ? "select" : "deselect")
               << " files by mask: \"" << arg.mask << "\"";
    const int count = view->get_file_count(true);
    for (int row = 0; row < count; ++row) {
        const auto file = view->get_file(row);
        // The entry for the parent folder is left alone, whatever the mask.
        if (!file || (file->flags & file_flag_parent)) continue;
        if (path_api::match_mask2(file_name(*file), arg.mask))
            view->set_file_selected(row, arg.select);
    }
}

void wyn_compare_dirs_command::invoke()
{
    if (!context_) throw wyn_exception(status_error_internal, "no context for compare command");
    wyn_context* from = context_->active_view;
    wyn_context* to = context_->target_view;
    if (!from) throw wyn_exception(status_error_internal, "no from view for compare command");
    if (!to) throw wyn_exception(status_error_internal, "no target view for compare command");
    from->clear_selection();
    to->clear_selection();

    const auto from_rows = rows_by_name(*from);
    auto to_rows = rows_by_name(*to);
    wyn_file_list from_list;
    wyn_file_list to_list;
    // Say the active panel has a (10:00) and b, the target panel a (09:00) and c. Then a and b are
    // selected on the active side and c on the target side.
    for (const auto& [name, row] : from_rows) {
        const auto file = from->get_file(row);
        const auto other = to_rows.find(name);
        if (other == to_rows.end()) {
            from->set_file_selected(row, true);
            from_list.push_back(file);
            continue;
        }
        const auto other_file = to->get_file(other->second);
        if (file->modification_time != other_file->modification_time) {
            if (file->modification_time > other_file->modification_time)
                from->set_file_selected(row, true);
            else
                to->set_file_selected(other->second, true);
            // Files whose times differ enter both lists, so the older one, though not selected, is
            // also kept when the panels are narrowed.
            from_list.push_back(file);
            to_list.push_back(other_file);
        }
        // Matched names are removed, those with equal times included, so the next loop sees just
        // the names the active panel lacks.
        to_rows.erase(other);
    }
    for (const auto& [name, row] : to_rows) {
        to->set_file_selected(row, true);
        to_list.push_back(to->get_file(row));
    }
    if (action_ == wyn_action::compare_dirs_hide_same) {
        // Narrowing comes last, since the rows used above belong to the listings as they were
        // read.
        from->append_files(from_list, "", append_as_results);
        to->append_files(to_list, "", append_as_results);
    }
}

}  // namespace wyn::command
