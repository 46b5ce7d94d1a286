/*
 * Fills a dialog record with the stored history and the panel's bounds, lets the user choose, and
 * moves the active panel to the choice. `arg.current` goes in as the panel's path and comes back
 * as the chosen directory.
 */
#include "core/commands/wyn_visited_dirs_command.h"

#include "core/panel/wyn_context.h"
#include "wyn_dialogs_args.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::command {

void wyn_visited_dirs_command::invoke()
{
    wyn_context* view = context_->active_view;
    if (!view)
        throw wyn_exception(status_error_internal, "visited dirs/no active view");
    wyn_service& services = *get_services();

    wyn_visited_dirs_arg arg;
    arg.current = view->get_current_path();
    services.options.get_values(SECTION_LAST_VISITED_DIRS, arg.dirs);
    // Remembered before the placeholder is added, since `arg.dirs` is no longer empty after that.
    // The later check needs both this flag and the matching text, so a real history entry is never
    // mistaken for the placeholder.
    const bool no_history = arg.dirs.empty();
    std::string placeholder;
    if (no_history) {
        placeholder = services.localize.load_string("IDS_NO_DIRECTORY");
        arg.dirs.push_back(placeholder);
    }
    view->get_bounds(arg.rect);

    if (services.dialogs.run_visited_dirs_dlg(arg) != dlg_result_ok) {
        WYN_LOG(2) << "... canceled by user";
        return;
    }
    // The entry that stands for an empty history is a sentence, not a folder.
    if (no_history && arg.current == placeholder) {
        WYN_LOG(2) << "... no visited directory to open";
        return;
    }
    WYN_LOG(2) << print::print_action(action_)
               << ": visited_dir path = " << print::print_path(arg.current);
    view->set_current_path(arg.current, reload_store_path | reload_enter_directory);
}

}  // namespace wyn::command
