// Taking a panel to another place: a place of the places list, or a typed server address.
#pragma once

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Actions 1 (active panel), 2 (left) and 3 (right): the places list with the panel's place
// preselected; the chosen place opens in that panel through `open_object`.
class wyn_choose_drive_command : public wyn_command {
public:
    wyn_choose_drive_command(std::shared_ptr<wyn_command_context> context, wyn_action action)
        : wyn_command(std::move(context), action)
    {
    }
    void invoke() override;
};

// Action 11: asks for a server address, opens it in the active panel and, when asked to,
// saves it as a network connection. The log never shows the address's password.
class wyn_connect_command : public wyn_command {
public:
    explicit wyn_connect_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::connect)
    {
    }
    void invoke() override;
};

}  // namespace wyn::command
