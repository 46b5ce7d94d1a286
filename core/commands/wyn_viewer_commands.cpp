/*
 * Passes paths from the panel to the viewer service, either the one file under the cursor or a
 * list to browse through. Having nothing suitable to show is logged and ends the command normally,
 * while a missing context throws. For a preview, `collect` builds the list and picks the starting
 * path before the service is called.
 */
#include "core/commands/wyn_viewer_commands.h"

#include <algorithm>

#include "core/panel/wyn_context.h"
#include "wyn_log.h"

namespace wyn::command {

namespace {

bool is_directory(const wyn_file& file)
{
    return (file.flags & file_flag_directory) != 0;
}

}  // namespace

void wyn_view_command::invoke()
{
    if (!context_) throw wyn_exception(status_error_internal, "no context for view command");
    if (!context_->object) {
        WYN_LOG(2) << "... canceled: no file is selected";
        return;
    }
    if (is_directory(*context_->object) || (context_->object->flags & file_flag_parent) != 0) {
        WYN_LOG(2) << "... canceled: target is directory";
        return;
    }
    services_->viewer.view_file(context_->object->path);
}

wyn_preview_command::preview_list wyn_preview_command::collect(wyn_context& view)
{
    const auto focused = view.get_focused_file();
    const std::string focused_path = focused ? focused->path : std::string();
    const bool focused_is_directory = focused && is_directory(*focused);

    wyn_file_list files;
    view.get_selected_files(files, false);
    // Folders are dropped only when nothing is selected and the cursor is not on a folder;
    // selected folders stay in the list.
    bool files_only = false;
    if (files.empty()) {
        view.get_files(files);
        files_only = !focused_is_directory;
    }

    preview_list out;
    for (const auto& file : files) {
        if (!file) continue;
        if ((file->flags & file_flag_parent) != 0 || (files_only && is_directory(*file))) continue;
        out.paths.push_back(file->path);
    }
    if (out.paths.empty()) return out;
    // The start must be one of the listed paths. With a, b and c listed, the cursor on b starts at
    // b, but the cursor on an unselected d starts at a.
    const bool focused_listed =
        !focused_path.empty() &&
        std::find(out.paths.begin(), out.paths.end(), focused_path) != out.paths.end();
    out.start = focused_listed ? focused_path : out.paths.front();
    return out;
}

void wyn_preview_command::invoke()
{
    if (!context_ || !context_->active_view)
        throw wyn_exception(status_error_internal, "no context for preview command");
    const preview_list list = collect(*context_->active_view);
    if (list.paths.empty()) {
        WYN_LOG(2) << "... canceled: no file is selected";
        return;
    }
    services_->viewer.preview_file(list.start, list.paths);
}

}  // namespace wyn::command
