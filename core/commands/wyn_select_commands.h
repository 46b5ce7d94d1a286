// Panel commands that mark entries: select all, invert, none, by mask, and comparing the
// two panels' folders.
#pragma once

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Actions 29 (all), 30 (invert) and 31 (none) on the active panel. The processor records
// the panel's folder as visited afterwards.
class wyn_select_command : public wyn_command {
public:
    wyn_select_command(std::shared_ptr<wyn_command_context> context, wyn_action action)
        : wyn_command(std::move(context), action)
    {
    }
    void invoke() override;
    bool is_visited_action() const override { return true; }
};

// Asks for a mask (proposing the cursor entry's extension) and selects or deselects the
// matching entries of the active panel; the others keep their state. Does nothing without
// an active panel.
class wyn_group_select_command : public wyn_command {
public:
    explicit wyn_group_select_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::select_group)
    {
    }
    void invoke() override;
};

// Action 33 selects, in each panel, the names the other lacks or has with an older time;
// 34 also narrows both panels to the entries so found.
class wyn_compare_dirs_command : public wyn_command {
public:
    wyn_compare_dirs_command(std::shared_ptr<wyn_command_context> context, wyn_action action)
        : wyn_command(std::move(context), action)
    {
    }
    void invoke() override;
};

}  // namespace wyn::command
