/*
 * Runs a file search on a worker thread and passes the matches to a panel. The find window that
 * invoke opens calls start_search, which stores the pattern and the panel and starts do_work in
 * the background. There notify_start goes first, the walk of the subtree feeds the notifier, and
 * notify_complete sends what is left. The notifier touches the panel only inside closures
 * scheduled on traverse_queue. The two return methods bring a result back to whichever panel is
 * active when they are called.
 */
#include "core/commands/wyn_find_command.h"

#include "core/commands/wyn_fileset.h"
#include "core/panel/wyn_context.h"
#include "wyn_dialogs_args.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace wyn::command {

wyn_find_file_notifier::wyn_find_file_notifier(std::shared_ptr<wyn_context> result_context)
    : services_(get_services()),
      result_context_(std::move(result_context)),
      window_start_(std::chrono::steady_clock::now())
{
}

// Has to come before the walk: the empty list clears the panel, and after a batch it would wipe
// that batch.
void wyn_find_file_notifier::notify_start(std::shared_ptr<wyn_filesystem> filesystem)
{
    std::weak_ptr<wyn_find_file_notifier> weak = shared_from_this();
    services_->traverse_queue.schedule([weak, filesystem] {
        auto self = weak.lock();
        if (!self || !self->result_context_) return;
        self->result_context_->set_content(filesystem, {}, {}, false);
    });
}

void wyn_find_file_notifier::notify_file(std::shared_ptr<wyn_file> file)
{
    pending_.push_back(std::move(file));
    // The clock is read only when a file arrives. A file at 0.2 s waits, one at 0.6 s sends both
    // and restarts the window; if no other follows, later ones wait for the final notify_complete.
    if (std::chrono::steady_clock::now() - window_start_ >= c_batch_window) notify_complete();
}

void wyn_find_file_notifier::notify_complete()
{
    if (pending_.empty()) return;
    std::weak_ptr<wyn_find_file_notifier> weak = shared_from_this();
    // The closure owns a copy of the list, so clearing and refilling pending_ on the worker never
    // touches what the main thread reads.
    services_->traverse_queue.schedule([weak, files = pending_] {
        auto self = weak.lock();
        if (!self || !self->result_context_) return;
        self->result_context_->append_files(files, {}, 0);
    });
    pending_.clear();
    window_start_ = std::chrono::steady_clock::now();
}

wyn_find_command::wyn_find_command(std::shared_ptr<wyn_command_context> context)
    : wyn_thread_command(std::move(context), wyn_action::find_files),
      progress_(std::make_shared<wyn_progress>(progress_command))
{
}

void wyn_find_command::invoke()
{
    wyn_find_files_arg arg;
    arg.start_dir = context_->current_directory;
    arg.command = this;
    arg.keep_ptr = shared_from_this();
    services_->dialogs.run_find_dlg(arg);
}

void wyn_find_command::start_search(std::shared_ptr<wyn_search_pattern> pattern,
                                    std::shared_ptr<wyn_context> result_context)
{
    // The worker reads pattern_ and result_context_, so neither may be replaced while it runs.
    if (is_running()) {
        WYN_LOG(2) << "find: a search is already running";
        return;
    }
    pattern_ = std::move(pattern);
    result_context_ = std::move(result_context);
    run_background_operation();
}

void wyn_find_command::cancel()
{
    progress_->set_cancelled();
    wyn_thread_command::cancel();
}

void wyn_find_command::do_work()
{
    try {
        std::shared_ptr<wyn_file> start;
        auto filesystem = services_->filesystem_man.get_by_path(context_->current_directory, start,
                                                                throw_error_handler);
        if (!filesystem || !start) return;
        wyn_file_matcher matcher(pattern_, true, progress_);
        // Kept in a member beyond do_work because scheduled deliveries hold it weakly: a local one
        // could be gone before the last batch is shown.
        notifier_ = std::make_shared<wyn_find_file_notifier>(result_context_);
        notifier_->notify_start(filesystem);
        wyn_file_list found;
        fill_files_subtree(start, pattern_->scan_archives, progress_, found, matcher, notifier_,
                           name_offset_of(*start));
        notifier_->notify_complete();
    } catch (...) {
        // A cancelled or failed search delivers nothing more, not even what was scheduled.
        notifier_.reset();
        pattern_.reset();
        throw;
    }
    // The matcher ended with the try block, so do_work no longer needs the pattern.
    pattern_.reset();
}

void wyn_find_command::return_and_fill(std::shared_ptr<wyn_filesystem> filesystem,
                                       const wyn_file_list& files)
{
    if (!filesystem) throw wyn_exception(status_error_internal, "no filesystem is selected");
    // The panel of the moment: the one the command started in may be gone by now.
    wyn_context* active = services_->processor.get_active_view();
    if (!active) throw wyn_exception(status_error_internal, "no active view");
    active->set_content(std::move(filesystem), files, {}, true);
}

void wyn_find_command::return_and_activate(std::shared_ptr<wyn_file> file)
{
    if (!file) throw wyn_exception(status_error_internal, "no file is selected");
    wyn_context* active = services_->processor.get_active_view();
    if (!active) throw wyn_exception(status_error_internal, "no active view");
    std::string dir;
    path_api::split_path(file->path, &dir, nullptr, nullptr, nullptr);
    active->set_current_path(dir, file->path, 3);
}

}  // namespace wyn::command
