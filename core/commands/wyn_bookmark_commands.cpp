/*
 * Runs the bookmark actions on the panel named in the command's context, and throws when there is
 * none. Listing lets the user pick a place and passes it on to the open command through the shared
 * context; adding is left to the bookmark provider.
 */
#include "core/commands/wyn_bookmark_commands.h"

#include "core/panel/wyn_context.h"
#include "wyn_faces.h"
#include "wyn_log.h"

namespace wyn::command {

namespace {

wyn_context* active_view(const std::shared_ptr<wyn_command_context>& context, const char* missing)
{
    wyn_context* view = context ? context->active_view : nullptr;
    if (!view) throw wyn_exception(status_error_internal, missing);
    return view;
}

}  // namespace

void wyn_bookmark_list_command::invoke()
{
    wyn_context* view = active_view(context_, "bookmark list: no active view");
    wyn_service& services = *get_services();
    wyn_choose_drive_arg arg;
    view->get_bounds(arg.rect);
    arg.only_bookmarks = true;
    if (services.dialogs.run_choose_drive_dlg(arg) != dlg_result_ok) {
        WYN_LOG(2) << "... canceled by user";
        return;
    }
    // The lookup puts its result in the context's object, which open_object works on, so it must
    // come first. A failed lookup throws and nothing is opened.
    services.filesystem_man.get_by_path(arg.path, context_->object, throw_error_handler);
    services.processor.run_command(wyn_action::open_object, wyn_run_details{0, false}, context_);
}

void wyn_bookmark_add_command::invoke()
{
    wyn_context* view = active_view(context_, "bookmark add: no active view");
    wyn_service& services = *get_services();
    std::shared_ptr<wyn_shortcut_provider> bookmarks;
    // The first provider of the bookmark type is taken; without one the command throws before it
    // asks for the window.
    for (const auto& provider : services.shortcut_man.get_list()) {
        if (provider->get_type() == provider_bookmarks) {
            bookmarks = provider;
            break;
        }
    }
    if (!bookmarks)
        throw wyn_exception(status_error_internal, "bookmark add: no bookmark provider");
    void* window = nullptr;
    services.dialogs.get_main_window(window);
    wyn_rect bounds;
    view->get_bounds(bounds);
    bookmarks->new_shortcut(window, bounds);
}

void wyn_bookmark_delete_command::invoke()
{
    // The returned view is not needed; the call is made for its exception.
    active_view(context_, "bookmark remove: no active view");
}

}  // namespace wyn::command
