// Stands in for a command whose class is not built yet.
#pragma once

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Carries the flags of its action and only logs that it was invoked.
class wyn_stub_command : public wyn_command {
public:
    wyn_stub_command(std::shared_ptr<wyn_command_context> context, wyn_action action,
                     bool need_files, bool visited)
        : wyn_command(std::move(context), action), need_files_(need_files), visited_(visited)
    {
    }

    bool need_files() const override { return need_files_; }
    bool is_visited_action() const override { return visited_; }
    // Logs "<action name>: not available yet".
    void invoke() override;

private:
    bool need_files_;
    bool visited_;
};

}  // namespace wyn::command
