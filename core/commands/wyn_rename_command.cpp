/*
 * Runs a batch rename in two stages that share `arg_`: `invoke` fills it from the context and
 * shows the dialog, then `do_work` reads it on the worker. The worker takes the new paths from
 * `wyn_renamer`, stops if any of them clash, and renames file by file, making folders on the way.
 * Old and new paths gather in two notify infos, which are sent from the traverse queue once the
 * loop is over.
 */
#include "core/commands/wyn_rename_command.h"

#include <chrono>
#include <vector>

#include "core/commands/wyn_fileset.h"
#include "core/commands/wyn_renamer.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"
#include "wyn_time_estimater.h"

namespace wyn::command {

namespace {

std::string directory_of(const std::string& path)
{
    std::string dir;
    path_api::split_path(path, &dir, nullptr, nullptr, nullptr);
    return dir;
}

// Refuses the batch when two of its files would end at one path: names the first clash.
void refuse_clashes(const wyn_file_list& files, const std::vector<wyn_renamed_path>& paths)
{
    // Lists every clashing file as "old -> new", joined by ", ". `paths` must hold one entry per
    // file in the order of `files`, since one index walks both.
    std::string text;
    std::size_t index = 0;
    for (auto it = files.begin(); it != files.end(); ++it, ++index) {
        if (!paths[index].clash) continue;
        if (!text.empty()) text += ", ";
        text += (*it)->path + " -> " + paths[index].path;
    }
    if (text.empty()) return;
    throw wyn_exception(status_error_path_is_exist,
                        "rename: files of the batch would get the same name, nothing is "
                        "renamed: " +
                            text);
}

}  // namespace

void wyn_rename_command::invoke()
{
    arg_.renaming_action = renaming_re_enumerate;
    arg_.files = context_->files;
    if (services_->dialogs.run_rename_dlg(arg_) != dlg_result_ok) {
        WYN_LOG(2) << "rename: canceled by user";
        return;
    }
    run_background_operation();
}

void wyn_rename_command::do_work()
{
    std::list<std::string> watched;
    auto changed = std::make_shared<notify::wyn_notify_info>();
    auto removed = std::make_shared<notify::wyn_notify_info>();

    run_reporting_failures([&] {
        const std::string moving = services_->localize.load_string("IDS_MOVING_ACTION");
        WYN_LOG(2) << "renaming files called...";
        const wyn_file_list& files = arg_.files;
        if (files.empty()) {
            WYN_LOG(2) << "... canceled: no file is selected";
            return;
        }
        create_notify_target(context_, watched);
        changed->kind = notify::notify_changed;
        changed->view_id = context_->view_id;
        removed->kind = notify::notify_removed;
        removed->view_id = context_->view_id;

        wyn_time_estimater estimate;
        estimate.start(files.size());
        auto filesystem = context_->source_filesystem;
        if (!filesystem) throw wyn_exception(status_error_internal, "rename: no filesystem");
        const wyn_renamer renamer;
        const auto action = static_cast<wyn_renaming_action>(arg_.renaming_action);
        std::list<std::string> names;
        // `generate_names` drops the clash marks, so the preview is computed again for
        // `refuse_clashes`; the same action and files give the same paths in the same order.
        renamer.generate_names(action, files, names);
        refuse_clashes(files, renamer.preview(action, files));

        auto progress = this->progress();
        auto name = names.begin();
        for (auto it = files.begin(); it != files.end() && name != names.end(); ++it, ++name) {
            const std::string& old_path = (*it)->path;
            estimate.update(0);
            progress->set_progress(0);
            progress->set_caption(
                services_->localize.format_file_operation(moving, *name, 0, *name, true));
            progress->set_details(services_->localize.format_details(estimate, true));
            // Padding can leave a name as it was, for example when its number already has the full
            // width; such a file needs no rename and no notification.
            if (*name == old_path) {
                WYN_LOG(2) << "rename: skip " << print::print_path(old_path);
                continue;
            }
            const std::string new_dir = directory_of(*name);
            if (new_dir != directory_of(old_path))
                make_missing_directories(new_dir, changed, watched);
            filesystem->rename_file(old_path, *name, error_handler_);
            fill_notify_fileset(old_path, watched, removed);
            fill_notify_fileset(*name, watched, changed);
        }
    });

    wyn_service* services = services_;
    // Scheduled outside the guarded part, so renames done before a failure are still announced
    // once `run_reporting_failures` returns. The task captures the service pointer and the shared
    // infos, not `this`, so it does not need the command to live on.
    services->traverse_queue.schedule([services, removed, changed] {
        if (!removed->paths.empty()) services->notify_changed(removed);
        if (!changed->paths.empty()) services->notify_changed(changed);
    });
}

void wyn_rename_command::make_missing_directories(
    const std::string& dir, const std::shared_ptr<notify::wyn_notify_info>& changed,
    const std::list<std::string>& watched)
{
    auto filesystem = context_->source_filesystem;
    std::list<std::string> missing;
    // Climbs from `dir` until a folder is found to exist, or the path is empty or its own parent.
    // With d present and d/20240305 absent, the first round notes d/20240305 and the second stops
    // at d.
    for (std::string current = dir; !current.empty();) {
        if (filesystem->create_file_by_path(current, silent_error_handler)) break;
        missing.push_front(current);
        const std::string parent = directory_of(current);
        if (parent == current) break;
        current = parent;
    }
    for (const auto& path : missing) {
        filesystem->make_directory(path, error_handler_);
        fill_notify_fileset(path, watched, changed);
    }
}

}  // namespace wyn::command
