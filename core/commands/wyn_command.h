// The command context and the base of every command object.
#pragma once

#include <memory>
#include <string>

#include "wyn_defs.h"
#include "wyn_file.h"

namespace wyn {
class wyn_context;
}

namespace wyn::command {

// What a command knows of the two panels. The processor fills it from the active and target
// panels; a caller may hand in its own.
class wyn_command_context {
public:
    // The active panel's entry under the cursor.
    std::shared_ptr<wyn_file> object;
    std::string current_directory;
    std::shared_ptr<wyn_filesystem> source_filesystem;
    // The other panel's directory.
    std::string target_directory;
    // For the process-starting command: the line and where to run it.
    std::string command_line;
    bool run_in_terminal = false;
    // The files to work on, when the command needs files.
    wyn_file_list files;
    // The active panel's view id; 0 for none.
    unsigned view_id = 0;
    // The processor marked the cursor file because nothing was marked: the mark goes again
    // however the command ends.
    bool cursor_marked = false;
    // Not owned; either may be null.
    wyn_context* active_view = nullptr;
    wyn_context* target_view = nullptr;
};

// One user action. The processor owns commands through shared pointers made from the
// concrete class and calls `invoke` on the main thread.
class wyn_command : public std::enable_shared_from_this<wyn_command> {
public:
    wyn_command(std::shared_ptr<wyn_command_context> context, wyn_action action)
        : context_(std::move(context)), action_(action)
    {
    }
    virtual ~wyn_command() = default;

    // True makes the processor fill the context's files with the active panel's selection.
    virtual bool need_files() const { return false; }
    // True while a worker thread of the command runs.
    virtual bool is_running() { return false; }
    virtual void invoke() = 0;
    // True makes the processor record the active panel's directory as visited.
    virtual bool is_visited_action() const { return false; }
    // Asks a running command to stop; main thread; returns at once, never waits. Commands
    // with a worker raise their cancel flag (and their progress's, so the worker's next
    // progress update or enumeration step ends the work with status 1); others do nothing.
    // The processor's `shutdown(timeout_ms)` calls it for every command in its running
    // list, then polls `is_running()` until all are false or the time is up (open questions
    // are answered abort beforehand by `wyn_error::abort_pending_questions`, so no worker
    // stays blocked on a window). Calling it more than once is harmless.
    virtual void cancel() {}

    wyn_action get_action() const { return action_; }
    const std::shared_ptr<wyn_command_context>& get_context() const { return context_; }

protected:
    std::shared_ptr<wyn_command_context> context_;
    wyn_action action_;
};

}  // namespace wyn::command
