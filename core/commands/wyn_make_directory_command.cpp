/*
 * Asks for a name and creates that directory on a worker thread. invoke runs the dialog and the
 * checks and stores path_ just before the worker starts, since do_work reads it from there.
 * do_work gathers the panels to tell, creates the directory and schedules the notice on
 * traverse_queue.
 */
#include "core/commands/wyn_make_directory_command.h"

#include "core/commands/wyn_fileset.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::command {

std::string wyn_make_directory_command::propose_name(const std::shared_ptr<wyn_file>& focused)
{
    if (!focused)
        return "New Directory";
    const std::uint32_t flags = focused->flags;
    std::string name, filename;
    path_api::split_path(focused->path, nullptr, &name, nullptr, &filename);
    // A package carries the directory flag too, so it is sorted out here with the files:
    // "photo.jpg" proposes "photo", while a plain folder "v1.2" falls through and keeps "v1.2".
    if (!(flags & file_flag_directory) || (flags & file_flag_package))
        return name;
    if (flags & file_flag_parent)
        return "New Directory";
    return filename;
}

void wyn_make_directory_command::invoke()
{
    wyn_make_directory_arg arg{propose_name(context_->object)};
    if (services_->dialogs.run_make_directory_dlg(arg) != dlg_result_ok) {
        WYN_LOG(2) << "... cancelled by user";
        return;
    }
    std::string path = path_api::append_path(context_->current_directory, arg.name, "");
    if (!path_api::normalize_path(path, path))
        throw wyn_file_exception(status_error_invalid_path, place_make_directory, path,
                                 "make_directory", 0);
    if (!context_->source_filesystem)
        throw wyn_exception(status_error_internal, "make directory: no filesystem");
    path_ = std::move(path);
    WYN_LOG(2) << "make directory: " << print::print_path(path_);
    run_background_operation();
}

void wyn_make_directory_command::do_work()
{
    auto created = std::make_shared<notify::wyn_notify_info>();
    created->kind = notify::notify_created;
    created->view_id = context_->view_id;
    std::list<std::string> targets;
    create_notify_target(context_, targets);

    run_reporting_failures([&] {
        context_->source_filesystem->make_directory(path_, error_handler_);
        fill_notify_fileset(path_, targets, created);
    });

    // Empty when make_directory threw, since the call that fills the notice was then skipped.
    if (created->paths.empty())
        return;
    // The local pointer keeps `this` out of the closure, which may run after the command is gone.
    wyn_service* services = services_;
    services->traverse_queue.schedule([services, created] { services->notify_changed(created); });
}

}  // namespace wyn::command
