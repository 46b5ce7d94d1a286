// Commands that work on a worker thread of their own, with or without a progress row.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/commands/wyn_command.h"
#include "core/commands/wyn_command_error_handler.h"
#include "wyn_faces.h"

namespace wyn::command {

// A command whose `invoke` (main thread) asks what it needs and then calls
// `run_background_operation`. The worker runs `preprocess`, `do_work` and `postprocess`;
// `postprocess` runs however the first two end. The worker holds a shared reference to the
// command, so whoever started it may drop the command while the worker is still leaving; it
// lets go of it before it reports its end, so a command seen stopped is no longer touched by
// its worker and is destroyed by whoever lets go of it last.
class wyn_thread_command : public wyn_command {
public:
    wyn_thread_command(std::shared_ptr<wyn_command_context> context, wyn_action action);

    // True from `run_background_operation` until the worker has finished and let go of the
    // command.
    bool is_running() override { return stop_->running.load(); }
    // Raises the cancel flag; see `wyn_command::cancel`.
    void cancel() override;

    // Waits until the worker has finished or `timeout` has passed; true when it finished
    // (or never started). Never call it from the worker itself.
    bool wait_stopped(std::chrono::milliseconds timeout);

protected:
    virtual void preprocess() {}
    virtual void postprocess() {}
    virtual void do_work() {}
    // The worker's body; see the class comment.
    virtual void thread_proc();

    // Main thread, at the end of a successful `invoke`: starts the worker. The command must
    // be owned by a shared pointer.
    void run_background_operation();

    bool is_cancelled() const { return cancelled_.load(); }

    // The body of a long command's `do_work`: a wyn_exception (also the cancel) is reported
    // on the main thread (shown when `show`) and logged, a standard exception is logged;
    // either way the call returns normally so that the closing steps still run. Anything else
    // passes through.
    template <class Body>
    static void run_reporting_failures(Body&& body, bool show = true)
    {
        try {
            body();
        } catch (const wyn_exception& e) {
            process_wyn_exception_thread(e, show);
        } catch (const std::exception& e) {
            process_std_exception(e);
        }
    }

    wyn_service* services_;
    wyn_command_error_handler error_handler_;

private:
    // Shared with the worker, which reports its end here after the command may be gone.
    struct stop_state {
        std::atomic<bool> running{false};
        std::mutex mutex;
        std::condition_variable stopped;
    };

    std::atomic<bool> cancelled_{false};
    std::shared_ptr<stop_state> stop_ = std::make_shared<stop_state>();
};

// A thread command with a row in the progress window while it works.
class wyn_command_with_progress : public wyn_thread_command {
public:
    using wyn_thread_command::wyn_thread_command;

    // Also cancels the progress, so the worker's next `set_progress` throws status 1.
    void cancel() override;

protected:
    // Makes the progress object and shows its row (through the traverse queue).
    void preprocess() override;
    // Removes the row (through the traverse queue).
    void postprocess() override;

    // Empty until `preprocess` ran.
    std::shared_ptr<wyn_progress> progress() const;

private:
    mutable std::mutex progress_mutex_;
    std::shared_ptr<wyn_progress> progress_;
};

}  // namespace wyn::command
