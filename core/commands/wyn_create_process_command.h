// Runs a command line typed by the user in the active panel's folder.
#pragma once

#include "core/commands/wyn_thread_command.h"

namespace wyn::command {

// Asks the system service to start the context's command line with the context's current
// directory as working directory, in the terminal emulator when the context says so. Does
// its whole work in `invoke`; no worker starts.
class wyn_create_process_command : public wyn_thread_command {
public:
    explicit wyn_create_process_command(std::shared_ptr<wyn_command_context> context)
        : wyn_thread_command(std::move(context), wyn_action::create_process)
    {
    }

    bool is_visited_action() const override { return true; }
    // Throws wyn_exception 1003 without a context or a command line, and when the system
    // service could not start the process.
    void invoke() override;
};

}  // namespace wyn::command
