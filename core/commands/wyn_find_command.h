// Find files: a search below the active panel's directory by name and, optionally, by
// contents, driven by the find window and delivering its results to the window's panel.
#pragma once

#include <chrono>
#include <memory>

#include "core/commands/wyn_file_notifier.h"
#include "core/commands/wyn_search_pattern.h"
#include "core/commands/wyn_thread_command.h"
#include "wyn_progress.h"

namespace wyn {
class wyn_context;
}

namespace wyn::command {

// Hands the files a search finds to a result panel on the main thread, in batches: one
// delivery per 0.501 s at most while files keep coming, and the rest at the end. The
// scheduled deliveries hold the notifier weakly: once it is gone they do nothing.
class wyn_find_file_notifier : public wyn_file_notifier,
                               public std::enable_shared_from_this<wyn_find_file_notifier> {
public:
    explicit wyn_find_file_notifier(std::shared_ptr<wyn_context> result_context);

    void notify_start(std::shared_ptr<wyn_filesystem> filesystem) override;
    void notify_complete() override;
    void notify_file(std::shared_ptr<wyn_file> file) override;

    static constexpr std::chrono::microseconds c_batch_window{501000};

private:
    wyn_service* services_;
    // Worker thread only.
    wyn_file_list pending_;
    std::shared_ptr<wyn_context> result_context_;
    std::chrono::steady_clock::time_point window_start_;
};

// Made by the processor and kept by the find window (through the argument's `keep_ptr`),
// which starts searches, cancels them and takes the results back to the active panel.
class wyn_find_command : public wyn_thread_command {
public:
    explicit wyn_find_command(std::shared_ptr<wyn_command_context> context);

    bool is_visited_action() const override { return true; }
    // Opens the find window and returns.
    void invoke() override;

    // Main thread: keeps both and starts the worker. Ignored while a search runs.
    void start_search(std::shared_ptr<wyn_search_pattern> pattern,
                      std::shared_ptr<wyn_context> result_context);
    // Raises the cancel flag, which stays raised: the window calls it when it lets the
    // command go, then waits for the worker with `wait_stopped`. Returns at once.
    void cancel() override;
    // Main thread: the active panel shows exactly `files` of `filesystem`. Throws 1003
    // "no filesystem is selected" or "no active view".
    void return_and_fill(std::shared_ptr<wyn_filesystem> filesystem, const wyn_file_list& files);
    // Main thread: the active panel opens the file's folder with the cursor on it. Throws
    // 1003 "no file is selected" or "no active view".
    void return_and_activate(std::shared_ptr<wyn_file> file);

protected:
    void do_work() override;

private:
    std::shared_ptr<wyn_search_pattern> pattern_;
    std::shared_ptr<wyn_progress> progress_;
    std::shared_ptr<wyn_context> result_context_;
    std::shared_ptr<wyn_find_file_notifier> notifier_;
};

}  // namespace wyn::command
