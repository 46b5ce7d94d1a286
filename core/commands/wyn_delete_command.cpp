/*
 * Confirms a deletion with the user, carries it out on the worker and then announces which paths
 * went. `invoke` asks before any thread starts; `do_work` takes the first way the file system
 * offers: its own task, its tree deleter, or a full listing deleted from the end. All three gather
 * paths in one shared notice, which is scheduled once, after the work.
 */
#include "core/commands/wyn_delete_command.h"

#include "core/commands/wyn_fileset.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::command {

namespace {

constexpr std::size_t c_listed_files = 5;

}  // namespace

std::string wyn_delete_command::format_caption(const wyn_file_list& files)
{
    std::string text;
    std::size_t listed = 0;
    for (const auto& file : files) {
        if (listed == c_listed_files) break;
        if (listed > 0) text += ",\n";
        text += file->path;
        ++listed;
    }
    // Seven files give five paths and "and other 2 files..."; exactly five give no tail.
    if (files.size() > c_listed_files)
        text += ",\nand other " + std::to_string(files.size() - c_listed_files) + " files...";
    return text;
}

void wyn_delete_command::invoke()
{
    const wyn_file_list& files = context_->files;
    if (files.empty()) {
        WYN_LOG(2) << "... canceled: no file is selected";
        return;
    }
    WYN_LOG(2) << "the following files will be deleted: ";
    for (const auto& file : files) WYN_LOG(2) << "   " << print::print_path(file->path);
    wyn_delete_files_arg arg{static_cast<unsigned>(files.size()), format_caption(files)};
    // Any answer but OK leaves the files alone, a closed dialog included.
    if (services_->dialogs.run_delete_dlg(arg) != dlg_result_ok) {
        WYN_LOG(2) << "... canceled by user";
        return;
    }
    run_background_operation();
}

void wyn_delete_command::do_work()
{
    std::list<std::string> watched;
    create_notify_target(context_, watched);
    // Made outside the guarded block and shared, so that paths noted before a break are still
    // there for the notice, and the notice outlives this method.
    auto removed = std::make_shared<notify::wyn_notify_info>();
    removed->kind = notify::notify_removed;
    removed->view_id = context_->view_id;

    run_reporting_failures([&] {
        auto filesystem = context_->source_filesystem;
        if (!filesystem) throw wyn_exception(status_error_internal, "delete: no filesystem");
        auto progress = this->progress();
        auto task = filesystem->create_task(verb_delete, context_->current_directory, {}, progress,
                                            error_handler_);
        // The paths are noted while they are handed over, before `run`, so the notice names what
        // the task was given.
        if (task) {
            for (const auto& file : context_->files) {
                task->add(file, {});
                fill_notify_fileset(file->path, watched, removed);
            }
            task->run();
            return;
        }
        if (auto deleter = filesystem->create_tree_delete(error_handler_)) {
            delete_trees(*deleter, removed, watched);
            return;
        }
        // The listing is complete before the first deletion, which gives the total for the
        // caption. Walking it backwards reaches the contents of a directory before the directory
        // itself, which must be empty by then.
        wyn_file_list entries;
        for (const auto& file : context_->files)
            fill_files_subtree(file, progress, entries, name_offset_of(*file));
        const std::string deleting = services_->localize.load_string("IDS_DELETING_ACTION");
        const std::size_t count = entries.size();
        std::size_t k = 0;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++k) {
            const std::string& path = (*it)->path;
            progress->set_caption(
                services_->localize.format_file_operation(deleting, path, count - k, {}, true));
            filesystem->delete_file(path, error_handler_);
            progress->set_progress(static_cast<unsigned>(100 * k / count));
            fill_notify_fileset(path, watched, removed);
        }
    });

    // The scheduled call captures the service and the notice but not `this`, because the command
    // may be gone when the queue gets to it.
    if (removed->paths.empty()) return;
    wyn_service* services = services_;
    services->traverse_queue.schedule([services, removed] { services->notify_changed(removed); });
}

void wyn_delete_command::delete_trees(wyn_tree_delete& deleter,
                                      const std::shared_ptr<notify::wyn_notify_info>& removed,
                                      const std::list<std::string>& watched)
{
    auto progress = this->progress();
    std::uint64_t count = 0;
    for (const auto& file : context_->files) {
        // This pass removes nothing and only sizes the progress display, so a cancel noticed here
        // leaves every file in place.
        count += deleter.count(file->path);
        if (progress->is_cancelled()) throw wyn_exception(status_break_by_user, "enumerate files");
    }
    if (count == 0) count = 1;
    const std::string deleting = services_->localize.load_string("IDS_DELETING_ACTION");
    std::uint64_t k = 0;
    const auto before_delete = [&](const std::string& path) {
        // A directory that turned out to hold more than counted: the count grows with it.
        if (k >= count) count = k + 1;
        progress->set_caption(
            services_->localize.format_file_operation(deleting, path, count - k, {}, true));
        progress->set_progress(static_cast<unsigned>(100 * k / count));
        ++k;
    };
    for (const auto& file : context_->files) {
        if (file->flags & file_flag_parent) continue;
        const bool gone = deleter.remove(file->path, before_delete);
        // Only a selected entry that is gone as a whole is announced, not the single paths below
        // it.
        if (gone) fill_notify_fileset(file->path, watched, removed);
    }
}

}  // namespace wyn::command
