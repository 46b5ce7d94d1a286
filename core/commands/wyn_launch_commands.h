// Opening a terminal in the current folder, and the open-media actions that do nothing.
#pragma once

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Starts the terminal emulator with no command, working in the context's current directory.
// A folder that is not on the local disk (inside an archive, on a server) cannot be a working
// directory: the terminal starts in the home folder then, and a line says so in the log.
class wyn_open_terminal_command : public wyn_command {
public:
    explicit wyn_open_terminal_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::run_terminal)
    {
    }

    bool is_visited_action() const override { return true; }
    // Throws wyn_exception 1003 when the system service could not start the terminal.
    void invoke() override;
};

// Actions 41 and 42: nothing is opened; the processor still records the visited folder.
class wyn_open_media_command : public wyn_command {
public:
    wyn_open_media_command(std::shared_ptr<wyn_command_context> context, wyn_action action)
        : wyn_command(std::move(context), action)
    {
    }

    bool is_visited_action() const override { return true; }
    void invoke() override {}
};

}  // namespace wyn::command
