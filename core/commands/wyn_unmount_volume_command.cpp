/*
 * Works out which folder the entry under the cursor stands for, has that folder's file system
 * unmount its volume, and then notifies the panels. The notice and its targets are gathered before
 * the unmount but sent after it. Every failure leaves by exception, so a notice goes out only when
 * the volume is gone.
 */
#include "core/commands/wyn_unmount_volume_command.h"

#include "core/commands/wyn_fileset.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_notify.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::command {

void wyn_unmount_volume_command::invoke()
{
    if (!context_ || !context_->object)
        throw wyn_exception(status_error_invalid_path, "invalid path for unmount");
    const wyn_file& object = *context_->object;

    auto notice = std::make_shared<notify::wyn_notify_info>();
    notice->kind = notify::notify_removed;
    notice->view_id = context_->view_id;
    std::list<std::string> targets;
    create_notify_target(context_, targets);

    // The parent row is tested first, so it stands for the panel's current folder even if it also
    // carries the directory flag.
    std::string path;
    if ((object.flags & file_flag_parent) != 0)
        path = context_->current_directory;
    else if ((object.flags & file_flag_directory) != 0)
        path = object.path;
    else
        path_api::split_path(object.path, &path, nullptr, nullptr, nullptr);

    wyn_service& services = *get_services();
    const auto fs = services.filesystem_man.get_by_path(path, throw_error_handler);
    if (!fs) throw wyn_exception(status_error_invalid_path, "invalid path for unmount");
    // Read while the volume is still mounted, because the notice needs it afterwards; an empty
    // answer falls back to the folder itself.
    const std::string mount_point = fs->get_volume_mount_point(path, throw_error_handler);
    const std::string volume = mount_point.empty() ? path : mount_point;
    if (!fs->can_unmount_volume(path, throw_error_handler)) {
        WYN_LOG(1) << "unmount: refused for " << print::print_path(volume);
        throw wyn_exception(status_error_invalid_path, "unable to unmount " + volume);
    }
    // A refused unmount throws: the panels stay where they are.
    fs->unmount_volume(path, throw_error_handler);

    fill_notify_fileset(volume, targets, notice);
    services.notify_changed(notice);
}

}  // namespace wyn::command
