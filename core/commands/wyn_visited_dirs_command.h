// The menu of recently visited directories over the active panel.
#pragma once

#include <memory>

#include "core/commands/wyn_command.h"

namespace wyn {

// The user option that keeps the visited directories, newest first.
inline constexpr const char* SECTION_LAST_VISITED_DIRS = "history.visited_dirs";

}  // namespace wyn

namespace wyn::command {

// Serves `visited_dirs`: shows the stored history and moves the active panel to the chosen
// directory. Only reads the history; the panel model writes it.
class wyn_visited_dirs_command : public wyn_command {
public:
    explicit wyn_visited_dirs_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::visited_dirs)
    {
    }

    // Throws wyn_exception 1003 without an active panel; failures of reading the chosen
    // directory propagate and leave the panel as it was.
    void invoke() override;
};

}  // namespace wyn::command
