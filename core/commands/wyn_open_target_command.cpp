#include "core/commands/wyn_open_target_command.h"

#include "core/commands/wyn_open_command.h"
#include "core/panel/wyn_context.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::command {

namespace {

std::string directory_part(const std::string& path)
{
    std::string dir;
    path_api::split_path(path, &dir, nullptr, nullptr, nullptr);
    return dir;
}

}  // namespace

void wyn_open_target_command::invoke()
{
    wyn_context* target = context_->target_view;
    if (!target || target->get_view_location() != location_)
        return;
    const std::string name = print::print_action(action_);
    WYN_LOG(2) << name << ": open taget in " << print::print_location(location_) << " called...";

    std::string new_path;
    if (const std::shared_ptr<wyn_file>& object = context_->object) {
        if (!(object->flags & file_flag_directory)) {
            std::string root;
            new_path = get_services()->filesystem_man.is_plugin_root(object->path, true, root)
                           ? root
                           : directory_part(object->path);
        } else if (object->flags & file_flag_parent) {
            new_path = wyn_open_command::parent_directory(context_->current_directory, nullptr);
        } else {
            new_path = object->path;
        }
    } else {
        // An empty panel has nothing to show over there but its own directory; an empty
        // path would only end in an error about a path the user never gave.
        new_path = context_->current_directory;
    }
    if (new_path.empty())
        return;
    WYN_LOG(2) << name << ": new path = " << print::print_path(new_path);
    target->set_current_path(new_path, reload_store_path | reload_enter_directory);
}

}  // namespace wyn::command
