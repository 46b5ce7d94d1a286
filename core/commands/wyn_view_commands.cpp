/*
 * Carries out the short panel commands directly in `invoke`: each checks the context and view it
 * depends on, then calls the view, the notification service or the dialogs. The two commands that
 * only open a window use no context at all.
 */
#include "core/commands/wyn_view_commands.h"

#include "core/panel/wyn_context.h"
#include "wyn_faces.h"
#include "wyn_log.h"

namespace wyn::command {

namespace {

// The reference points into the command's own shared context, so it must not outlive that pointer.
const wyn_command_context& need_context(const std::shared_ptr<wyn_command_context>& context,
                                        const char* missing)
{
    if (!context)
        throw wyn_exception(status_error_internal, missing);
    return *context;
}

}  // namespace

void wyn_reload_command::invoke()
{
    const auto& context = need_context(context_, "no context for reload command");
    if (!context.active_view)
        throw wyn_exception(status_error_internal, "no target view for reload command");
    auto info = std::make_shared<notify::wyn_notify_info>();
    info->kind = notify::notify_reload;
    info->paths.push_back(context.current_directory);
    // The notice goes first, so that cached listings are dropped before the view reads the folder
    // again.
    get_services()->notify_changed(info);
    context.active_view->reload(2);
}

void wyn_set_view_mode_command::invoke()
{
    const auto& context = need_context(context_, "no context for view mode command");
    if (!context.active_view)
        throw wyn_exception(status_error_internal, "no target view view mode command");
    // Every action other than `brief_view` ends up as list mode.
    const bool brief = action_ == wyn_action::brief_view;
    WYN_LOG(2) << "change the current view mode to the " << (brief ? "BRIEF" : "LIST");
    context.active_view->set_brief_mode(brief, true);
}

void wyn_activate_view_command::invoke()
{
    const auto& context = need_context(context_, "no context for activate command");
    // This needs `target_view`, whereas reload and view mode work on `active_view`.
    if (!context.target_view)
        throw wyn_exception(status_error_internal, "no target view for activate command");
    context.target_view->set_focus();
}

void wyn_run_options_command::invoke()
{
    get_services()->dialogs.run_options();
}

void wyn_show_about_command::invoke()
{
    get_services()->dialogs.show_about();
}

}  // namespace wyn::command
