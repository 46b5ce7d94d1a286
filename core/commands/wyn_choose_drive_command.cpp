/*
 * Both commands ask for a place in a dialog, have the file system manager turn the answer into a
 * file object, and pass that object to the processor as `open_object`. The places list first
 * settles which panel is meant and gives it the focus, then builds a fresh context. The address
 * command reuses its own context and saves the address only after an object was made.
 */
#include "core/commands/wyn_choose_drive_command.h"

#include <vector>

#include "core/panel/wyn_context.h"
#include "core/services/wyn_shortcut_man.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_net_shortcut_service.h"
#include "wyn_path_api.h"

namespace wyn::command {

namespace {

constexpr wyn_run_details c_plain_run{0, false};

// For left or right, the active view is taken if it lies on that side, otherwise the target view
// is. With the right panel active, `choose_drive_left` returns the target view. The result may be
// null.
wyn_context* pick_view(wyn_action action, wyn_processor_face& processor)
{
    wyn_context* active = processor.get_active_view();
    if (action == wyn_action::choose_drive) return active;
    const wyn_view_location wanted =
        action == wyn_action::choose_drive_left ? location_left : location_right;
    if (active && active->get_view_location() == wanted) return active;
    return processor.get_target_view();
}

}  // namespace

void wyn_choose_drive_command::invoke()
{
    wyn_service& services = *get_services();
    wyn_context* view = pick_view(action_, services.processor);
    if (!view) {
        WYN_LOG(2) << "... no view selected";
        return;
    }
    // The object is opened for whichever view is active after the dialog, so the chosen panel
    // needs the focus first.
    if (view != services.processor.get_active_view()) view->set_focus();

    wyn_shortcut_list shortcuts;
    services.shortcut_man.get_shortcuts(shortcuts);
    std::vector<std::string> paths;
    for (const auto& shortcut : shortcuts) paths.push_back(shortcut->get_path());
    const int preselected = find_preselected(paths, view->get_current_directory());

    wyn_choose_drive_arg arg;
    // A negative index means that no place matches the current directory, and the path stays as
    // the argument was made. `paths` keeps the order of `shortcuts`.
    if (preselected >= 0) arg.path = paths[preselected];
    view->get_bounds(arg.rect);
    arg.only_bookmarks = false;
    if (services.dialogs.run_choose_drive_dlg(arg) != dlg_result_ok) {
        WYN_LOG(2) << "... canceled by user";
        return;
    }
    auto context = std::make_shared<wyn_command_context>();
    services.filesystem_man.get_by_path(arg.path, context->object, throw_error_handler);
    if (!context->object) return;
    wyn_context* active = services.processor.get_active_view();
    context->active_view = active;
    if (active) context->view_id = active->get_view_id();
    services.processor.run_command(wyn_action::open_object, c_plain_run, context);
}

void wyn_connect_command::invoke()
{
    wyn_service& services = *get_services();
    net::wyn_net_quick_connect_arg arg;
    if (services.dialogs.run_quick_connect_dlg(arg) != dlg_result_ok) {
        WYN_LOG(2) << "... canceled by user";
        return;
    }
    // A context handed in by the caller is kept with its panel data; only its object is replaced
    // below.
    if (!context_) context_ = std::make_shared<wyn_command_context>();
    // Log lines use this form, while the lookup and the saved connection need the full address
    // with its password.
    const std::string shown = path_api::strip_url_password(arg.url);
    WYN_LOG(2) << "connect to url: " << shown;
    services.filesystem_man.get_by_path(arg.url, context_->object, throw_error_handler);
    if (!context_->object) {
        WYN_LOG(0) << "failed to create file definition: " << shown;
        return;
    }
    services.processor.run_command(wyn_action::open_object, c_plain_run, context_);
    if (!arg.keep) return;
    WYN_LOG(2) << "store URL to list: " << shown;
    if (const auto store = net::get_net_shortcut_service()) store->add_shortcut_url(arg.url);
}

}  // namespace wyn::command
