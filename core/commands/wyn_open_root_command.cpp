/*
 * Sends the active panel to the root directory, probing the root first when the panel already
 * claims to be there.
 */
#include "core/commands/wyn_open_root_command.h"

#include "core/panel/wyn_context.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::command {

void wyn_open_root_command::invoke()
{
    wyn_context* view = context_->active_view;
    if (!view)
        throw wyn_exception(status_error_internal, "open/no active view");
    const std::string name = print::print_action(action_);
    const std::string root = c_filesystem_root;
    const std::string& current = context_->current_directory;

    if (current == root) {
        WYN_LOG(2) << name << ": can't resolve root path, maybe archive fs, path = "
                   << print::print_path(current);
        // From "/home" this probe is skipped and a failure surfaces from set_current_path. From
        // "/" an unreadable root ends here quietly, with a log line and the panel left as it was.
        if (!get_services()->filesystem_man.get_by_path(root, silent_error_handler)) {
            WYN_LOG(2) << "...failed, no reason to change directory";
            return;
        }
        WYN_LOG(2) << "...success, root path = " << print::print_path(root);
    }
    WYN_LOG(2) << name << ": root path = " << print::print_path(root);
    view->set_current_path(root, reload_store_path | reload_enter_directory);
}

}  // namespace wyn::command
