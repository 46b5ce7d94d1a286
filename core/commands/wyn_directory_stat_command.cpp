/*
 * Counts directories, files and bytes below the chosen entries on a worker, with one shared
 * statistics object as the link to the panel. `invoke` gathers the roots and fills in everything
 * the panel needs before the worker starts; `do_work` then has the panel shown and walks the roots
 * one after another. The cancel comes back through the same object and is looked for at each
 * entry.
 */
#include "core/commands/wyn_directory_stat_command.h"

#include <vector>

#include "core/panel/wyn_context.h"
#include "wyn_log.h"

namespace wyn::command {

bool wyn_directory_stat_command::get_files()
{
    if (!context_) {
        WYN_LOG(2) << "... canceled: no context";
        return false;
    }
    wyn_context* view = context_->active_view;
    if (!view) {
        WYN_LOG(2) << "... canceled: no target view";
        return false;
    }
    view->get_selected_files(roots_, false);
    // Without a selection the entry under the cursor is counted.
    if (roots_.empty()) {
        if (auto focused = view->get_current_file()) roots_.push_back(focused);
    }
    return !roots_.empty();
}

void wyn_directory_stat_command::invoke()
{
    WYN_LOG(2) << "directory stat called...";
    if (!get_files()) {
        WYN_LOG(2) << "... canceled: no file is selected";
        return;
    }
    stat_ = std::make_shared<wyn_directory_stat>();
    // Only the first root that has a file system is asked, even when others lie on another volume.
    // If the query fails, the capacity stays 0.
    for (const auto& root : roots_) {
        if (!root->filesystem) continue;
        wyn_volume_stat volume;
        if (root->filesystem->get_volume_stat(root->path, volume, ignore_error_handler))
            stat_->set_volume_capacity(volume.total_bytes);
        break;
    }
    std::list<std::string> paths;
    for (const auto& root : roots_) paths.push_back(root->path);
    stat_->set_root_path_list(paths);
    if (!context_->active_view) {
        WYN_LOG(2) << "... canceled: no target view";
        return;
    }
    wyn_rect bounds{};
    context_->active_view->get_bounds(bounds);
    stat_->set_selection_rect(bounds);
    run_background_operation();
}

void wyn_directory_stat_command::notify_operation_start()
{
    wyn_service* services = services_;
    // The copied shared pointer keeps the numbers alive for the panel even after the command is
    // gone.
    auto stat = stat_;
    services->traverse_queue.schedule(
        [services, stat] { services->dialogs.show_directory_stat(stat); });
}

void wyn_directory_stat_command::do_work()
{
    // Set before the panel is scheduled, so the panel does not open on a count marked as not
    // started.
    stat_->set_directory_progress(directory_stat_running);
    notify_operation_start();
    const bool skip_links = roots_.size() != 1;
    run_reporting_failures(
        [&] {
            for (const auto& root : roots_) {
                WYN_LOG(2) << "calc directory \"" << root->path << "\" ...";
                calc_directory(root, skip_links);
            }
        },
        false);
    // Set without regard to how the walk ended: it tells that counting has stopped, and
    // `is_cancelled` tells whether it was broken off.
    stat_->set_directory_progress(directory_stat_done);
}

void wyn_directory_stat_command::check_cancelled() const
{
    // Either the panel's mark or the command's own cancel ends the walk.
    if (stat_->is_cancelled() || is_cancelled())
        throw wyn_exception(status_break_by_user, "break of execution");
}

void wyn_directory_stat_command::calc_directory(const std::shared_ptr<wyn_file>& root,
                                                bool skip_links)
{
    // Depth-first without recursion, so a deep tree cannot exhaust the stack.
    std::vector<std::shared_ptr<wyn_file>> pending{root};
    bool first = true;
    while (!pending.empty()) {
        auto file = std::move(pending.back());
        pending.pop_back();
        // Only the first entry popped is the root, and only it may be a link that is followed.
        const bool skip = first ? skip_links : true;
        first = false;
        if (!file) continue;
        // Following the parent entry would lead the walk up and out of the root.
        if ((file->flags & file_flag_parent) && (file->flags & file_flag_directory)) continue;
        check_cancelled();
        if (skip && (file->flags & file_flag_link)) continue;
        if (!(file->flags & file_flag_directory)) {
            stat_->inc_files_count();
            stat_->inc_dirs_capacity(file->size);
            continue;
        }
        // The root counts too: a folder with an empty subfolder and files of 10 and 20 bytes gives
        // 2 directories, 2 files and 30 bytes.
        stat_->inc_dirs_count();
        if (!file->filesystem) continue;
        wyn_file_list children;
        // The call must be synchronous because the children are used right after it. Errors are
        // ignored, so an unreadable directory stays counted and the walk goes on.
        file->filesystem->read_directory(file->path, children, call_sync, ignore_error_handler,
                                         nullptr);
        // Pushed in reverse because the stack gives back the last one first: a, b, c go in as c,
        // b, a and come out in listing order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(std::move(*it));
    }
}

}  // namespace wyn::command
