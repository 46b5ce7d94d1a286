/*
 * Changes mode bits and times of the selected files in two stages. invoke checks the selection and
 * lets the dialog fill arg_; do_work then reads arg_ in the background, applies it entry by entry
 * and gathers the paths for one change notice at the end.
 */
#include "core/commands/wyn_change_atributes_command.h"

#include "core/commands/wyn_change_atributes_processor.h"
#include "core/commands/wyn_delete_command.h"
#include "core/commands/wyn_fileset.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::command {

namespace {

wyn_file_exception refusal(wyn_status status)
{
    return wyn_file_exception(status, place_change_attributes, std::string(),
                              "wyn_change_atributes_command", 0);
}

}  // namespace

std::string wyn_change_atributes_command::format_caption(const wyn_file_list& files)
{
    return wyn_delete_command::format_caption(files);
}

void wyn_change_atributes_command::invoke()
{
    const wyn_file_list& files = context_->files;
    if (files.empty()) {
        // An empty selection or a missing file system ends the command quietly; the two refusals
        // further down throw so that the user learns the reason.
        WYN_LOG(2) << "... canceled: no file is selected";
        return;
    }
    const auto& filesystem = context_->source_filesystem;
    if (!filesystem) {
        WYN_LOG(2) << "... canceled: no filesystem";
        return;
    }
    if (filesystem->get_attributes_count() == 0) {
        WYN_LOG(2) << "... canceled: filesystem is not support attributes change";
        throw refusal(status_error_filesystem_has_no_attributes);
    }
    for (const auto& file : files) {
        WYN_LOG(2) << "   " << print::print_path(file->path);
        // This compares pointers: two objects for the same kind of file system count as different.
        // One stream source serves all entries later, so a mixed selection cannot go on.
        if (file->filesystem != filesystem) {
            WYN_LOG(2) << "... canceled: filesystems are not equal in fileset";
            throw refusal(status_error_different_filesystems);
        }
    }
    arg_.files = files;
    arg_.caption = format_caption(files);
    if (services_->dialogs.run_change_attributes_dlg(arg_) != dlg_result_ok) {
        WYN_LOG(2) << "... canceled by user";
        return;
    }
    run_background_operation();
}

void wyn_change_atributes_command::do_work()
{
    auto changed = std::make_shared<notify::wyn_notify_info>();
    changed->kind = notify::notify_changed;
    changed->view_id = context_->view_id;
    std::list<std::string> watched;
    create_notify_target(context_, watched);

    run_reporting_failures([&] {
        auto filesystem = context_->source_filesystem;
        auto progress = this->progress();
        wyn_file_list entries;
        if (arg_.recursive) {
            for (const auto& file : arg_.files)
                fill_files_subtree(file, progress, entries, name_offset_of(*file));
        } else {
            entries = arg_.files;
        }
        // Fractions of a second are cut off, so 12:00:05.7 becomes 12:00:05. Without the time box
        // the "not a date" value is passed on.
        const wyn_time time = arg_.change_time ? std::chrono::floor<std::chrono::seconds>(arg_.time)
                                               : c_not_a_date_time;
        const std::string updating = services_->localize.load_string("IDS_UPDATING_ACTION");
        const std::size_t count = entries.size();
        std::size_t k = 0;
        // Going backwards reaches children before their directory; a directory that lost its
        // search permission first would block access to them. k advances in the loop header, so
        // skipped parent entries count too and count - k stays the number left.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++k) {
            const auto& entry = *it;
            if (entry->flags & file_flag_parent) continue;
            progress->set_caption(services_->localize.format_file_operation(updating, entry->path,
                                                                            count - k, {}, true));
            const std::uint32_t old_mode =
                wyn_change_atributes_processor::get_file_attributes(entry);
            // Reset is applied last and wins for a bit in both masks. Octal 0664 with set 0100 and
            // reset 0020 becomes 0764, then 0744.
            const std::uint32_t new_mode = (old_mode | arg_.set_mask) & ~arg_.reset_mask;
            if (new_mode != old_mode || arg_.change_time) {
                auto stream = filesystem->create_stream(entry->path, mode_attributes,
                                                        disposition_open_existing, error_handler_);
                if (stream && stream->is_valid()) stream->set_native_attributes(new_mode, time);
            }
            // k is the number of entries before this one: four entries report 0, 25, 50 and 75.
            progress->set_progress(static_cast<unsigned>(100 * k / count));
            fill_notify_fileset(entry->path, watched, changed);
        }
    });

    if (changed->paths.empty()) return;
    wyn_service* services = services_;
    // The lambda copies the service pointer and shares the notice instead of capturing this, so it
    // does not depend on the command still existing when the queue runs it.
    services->traverse_queue.schedule([services, changed] { services->notify_changed(changed); });
}

}  // namespace wyn::command
