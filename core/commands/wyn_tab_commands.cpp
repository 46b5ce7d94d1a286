/*
 * Passes tab requests for the active panel on to the dialogs service. Each command first calls
 * `active_panel`, so a missing context or panel throws before anything is logged or requested.
 */
#include "core/commands/wyn_tab_commands.h"

#include "core/panel/wyn_context.h"
#include "wyn_faces.h"
#include "wyn_log.h"

namespace wyn::command {

namespace {

wyn_context& active_panel(const std::shared_ptr<wyn_command_context>& context)
{
    if (!context) throw wyn_exception(status_error_internal, "no context for command");
    if (!context->active_view)
        throw wyn_exception(status_error_internal, "no target view for command");
    return *context->active_view;
}

}  // namespace

void wyn_create_tab_command::invoke()
{
    wyn_context& panel = active_panel(context_);
    WYN_LOG(2) << "create new tab";
    get_services()->dialogs.create_tab(panel.get_view_location(), 0, true);
}

void wyn_delete_tab_command::invoke()
{
    wyn_context& panel = active_panel(context_);
    WYN_LOG(2) << "delete tab";
    // Goes by the panel's view id, where the other two commands pass its location.
    get_services()->dialogs.delete_tab(panel.get_view_id());
}

void wyn_activate_tab_command::invoke()
{
    wyn_context& panel = active_panel(context_);
    WYN_LOG(2) << "activate new tab";
    // The flag is true just for the next tab; any other action counts as the previous one.
    get_services()->dialogs.activate_next_tab(panel.get_view_location(),
                                              action_ == wyn_action::action_activate_next_tab);
}

}  // namespace wyn::command
