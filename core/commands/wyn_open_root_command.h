// Shows the root of the local file system in the active panel.
#pragma once

#include <memory>

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Serves `open_root`. A panel already at "/" reads it again.
class wyn_open_root_command : public wyn_command {
public:
    explicit wyn_open_root_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::open_root)
    {
    }

    // Throws wyn_exception 1003 without an active panel; failures of reading "/" propagate.
    void invoke() override;
};

}  // namespace wyn::command
