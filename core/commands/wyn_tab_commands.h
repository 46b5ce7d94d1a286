// The tab commands: a new tab, closing the active one, and moving to the next or previous tab
// of the active panel's side.
#pragma once

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Each acts in `invoke` on the main thread through the dialogs service and throws
// wyn_exception 1003 "no context for command" without a context and "no target view for
// command" without an active panel. The dialogs service's answer is not used.

// A new tab beside the active panel, selected, copying that panel's settings.
class wyn_create_tab_command : public wyn_command {
public:
    explicit wyn_create_tab_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::action_create_tab)
    {
    }
    void invoke() override;
};

// Closes the active panel's tab (the last tab of a side stays).
class wyn_delete_tab_command : public wyn_command {
public:
    explicit wyn_delete_tab_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::action_delete_tab)
    {
    }
    void invoke() override;
};

// Action 45 selects the next tab, 46 the previous one, wrapping round.
class wyn_activate_tab_command : public wyn_command {
public:
    wyn_activate_tab_command(std::shared_ptr<wyn_command_context> context, wyn_action action)
        : wyn_command(std::move(context), action)
    {
    }
    void invoke() override;
};

}  // namespace wyn::command
