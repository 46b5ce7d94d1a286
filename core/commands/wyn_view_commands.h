// Panel commands that change how the active panel shows its folder, or which panel is active.
#pragma once

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Each works in `invoke` on the main thread and throws wyn_exception 1003 with its own text
// when the context or the panel it needs is missing.

// Drops cached listings of the active folder (a kind-5 notice) and re-reads it.
class wyn_reload_command : public wyn_command {
public:
    explicit wyn_reload_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::reload)
    {
    }
    void invoke() override;
};

// Action 27 switches the active panel to brief mode, 28 to list mode; the mode is stored.
class wyn_set_view_mode_command : public wyn_command {
public:
    wyn_set_view_mode_command(std::shared_ptr<wyn_command_context> context, wyn_action action)
        : wyn_command(std::move(context), action)
    {
    }
    void invoke() override;
};

// Gives the other panel the focus, which makes it the active one.
class wyn_activate_view_command : public wyn_command {
public:
    explicit wyn_activate_view_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::activate_view)
    {
    }
    void invoke() override;
};

// Opens the modeless options window.
class wyn_run_options_command : public wyn_command {
public:
    explicit wyn_run_options_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::options)
    {
    }
    void invoke() override;
};

// Opens the modeless about window.
class wyn_show_about_command : public wyn_command {
public:
    explicit wyn_show_about_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::show_about)
    {
    }
    void invoke() override;
};

}  // namespace wyn::command
