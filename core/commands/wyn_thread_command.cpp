#include "core/commands/wyn_thread_command.h"

#include <thread>

#include "wyn_log.h"

namespace wyn::command {

wyn_thread_command::wyn_thread_command(std::shared_ptr<wyn_command_context> context,
                                       wyn_action action)
    : wyn_command(std::move(context), action), services_(get_services())
{
}

void wyn_thread_command::cancel()
{
    cancelled_.store(true);
}

bool wyn_thread_command::wait_stopped(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(stop_->mutex);
    return stop_->stopped.wait_for(lock, timeout, [this] { return !stop_->running.load(); });
}

void wyn_thread_command::run_background_operation()
{
    auto self = std::static_pointer_cast<wyn_thread_command>(shared_from_this());
    const auto stop = stop_;
    stop->running.store(true);
    try {
        // Detached: the worker may be the last owner of the command, and a thread object
        // cannot be destroyed on its own thread while joinable.
        std::thread([self = std::move(self), stop]() mutable {
            self->thread_proc();
            // Let go first: whoever sees the end may take away what the command reaches
            // (the services at quit), and the command may be destroyed here.
            self.reset();
            {
                std::lock_guard lock(stop->mutex);
                stop->running.store(false);
            }
            stop->stopped.notify_all();
        }).detach();
    } catch (...) {
        stop->running.store(false);
        throw;
    }
}

void wyn_thread_command::thread_proc()
{
    try {
        preprocess();
        do_work();
    } catch (const wyn_exception& e) {
        WYN_LOG(2) << "command worker ended by wyn::exception: " << e.what();
    } catch (const std::exception& e) {
        process_std_exception(e);
    } catch (...) {
        WYN_LOG(0) << "command worker ended by an unknown exception";
    }
    // The progress row must go whatever ended the work.
    try {
        postprocess();
    } catch (const std::exception& e) {
        process_std_exception(e);
    } catch (...) {
        WYN_LOG(0) << "command worker: unknown exception while closing";
    }
}

void wyn_command_with_progress::cancel()
{
    wyn_thread_command::cancel();
    if (auto current = progress())
        current->set_cancelled();
}

std::shared_ptr<wyn_progress> wyn_command_with_progress::progress() const
{
    std::lock_guard lock(progress_mutex_);
    return progress_;
}

void wyn_command_with_progress::preprocess()
{
    auto created = std::make_shared<wyn_progress>(progress_command);
    {
        std::lock_guard lock(progress_mutex_);
        progress_ = created;
    }
    // A cancel that came before the progress existed still counts.
    if (is_cancelled())
        created->set_cancelled();
    wyn_service* services = services_;
    services->traverse_queue.schedule(
        [services, created] { services->dialogs.show_progress(created, true); });
}

void wyn_command_with_progress::postprocess()
{
    auto current = progress();
    if (!current)
        return;
    wyn_service* services = services_;
    services->traverse_queue.schedule(
        [services, current] { services->dialogs.show_progress(current, false); });
}

}  // namespace wyn::command
