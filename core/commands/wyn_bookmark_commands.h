// The bookmark commands: list and go to one, add one for the active panel's folder, and the
// delete action, which the list's own delete replaces.
#pragma once

#include "core/commands/wyn_command.h"

namespace wyn::command {

// The places list in bookmark mode; the chosen bookmark opens through `open_object`.
class wyn_bookmark_list_command : public wyn_command {
public:
    explicit wyn_bookmark_list_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::action_bookmark_list)
    {
    }
    void invoke() override;
};

// The bookmark provider proposes the active panel's folder in the bookmark editor.
class wyn_bookmark_add_command : public wyn_command {
public:
    explicit wyn_bookmark_add_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::action_bookmark_add)
    {
    }
    void invoke() override;
};

// Checks for an active panel and changes nothing.
class wyn_bookmark_delete_command : public wyn_command {
public:
    explicit wyn_bookmark_delete_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::action_bookmark_delete)
    {
    }
    void invoke() override;
};

}  // namespace wyn::command
