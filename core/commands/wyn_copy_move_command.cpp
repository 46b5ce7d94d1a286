#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_copy_move_state_p.h"

#include <limits.h>

#include <algorithm>
#include <map>

#include "core/commands/wyn_copy_support.h"
#include "core/commands/wyn_fileset.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::command {

namespace {

constexpr const char* c_source_changed = "move: the source changed while it was copied";

// A file the copy's workers take: its contents, nothing to make again, and small.
bool is_small_regular_file(const wyn_file& entry, const wyn_filesystem& source_fs)
{
    return !(entry.flags & (file_flag_directory | file_flag_link)) &&
           !source_fs.copies_as_entry(entry) && entry.size < wyn_copy_pool::c_small_file_limit;
}

// The longest path below the target that a target path can hold (PATH_MAX with its
// terminating zero). The walk stops there with one question, rather than at each file.
std::size_t longest_relative_path(const std::string& target)
{
    const std::size_t limit = PATH_MAX - 1;
    return target.size() + 1 >= limit ? 0 : limit - target.size() - 1;
}

}  // namespace

using copy_detail::lies_below;
using copy_detail::offset_of;
using path_api::parent_of;

wyn_copy_move_command::wyn_copy_move_command(std::shared_ptr<wyn_command_context> context,
                                             wyn_action action, bool show_dialog)
    : wyn_command_with_progress(std::move(context), action), show_dialog_(show_dialog)
{
    arg_.action = static_cast<std::int32_t>(action);
}

void wyn_copy_move_command::invoke()
{
    WYN_LOG(2) << "copy/move files called...";
    const wyn_file_list& files = context_->files;
    if (files.empty()) {
        WYN_LOG(2) << "... canceled: no file is selected";
        return;
    }
    WYN_LOG(2) << "the following files will be copied: ";
    for (const auto& file : files) WYN_LOG(2) << "   " << print::print_path(file->path);
    arg_.files_count = static_cast<unsigned>(files.size());
    if (action_ == wyn_action::pack_files) {
        arg_.pack_info.packer_type = packer_zip;
        arg_.target_path = pack_target(context_->files, context_->current_directory,
                                       context_->target_directory, packer_zip);
    } else {
        arg_.target_path = context_->target_directory;
    }
    if (show_dialog_ && services_->dialogs.run_copy_move_dlg(arg_) != dlg_result_ok) {
        WYN_LOG(2) << "... canceled by user";
        return;
    }
    run_background_operation();
}

void wyn_copy_move_command::do_work()
{
    run_state state(error_handler_);
    state.move = action_ == wyn_action::move_files;
    state.pack = action_ == wyn_action::pack_files;
    create_notify_target(context_, state.watched);
    state.changed = std::make_shared<notify::wyn_notify_info>();
    state.changed->kind = notify::notify_changed;
    state.changed->view_id = context_->view_id;
    if (state.move) {
        state.removed = std::make_shared<notify::wyn_notify_info>();
        state.removed->kind = notify::notify_removed;
        state.removed->view_id = context_->view_id;
    }
    state.caption = state.pack ? std::string()
                               : services_->localize.load_string(state.move ? "IDS_MOVING_ACTION"
                                                                            : "IDS_COPYING_ACTION");
    state.progress = progress();

    run_reporting_failures([&] { work(state); });

    wyn_service* services = services_;
    for (const auto& info : {state.removed, state.changed}) {
        if (info && !info->paths.empty())
            services->traverse_queue.schedule([services, info] { services->notify_changed(info); });
    }
}

void wyn_copy_move_command::work(run_state& state)
{
    state.source_fs = context_->source_filesystem;
    state.target = arg_.target_path;
    if (!path_api::is_absolute_path(state.target)) {
        const std::string joined =
            path_api::append_path(context_->current_directory, state.target, "");
        if (!path_api::normalize_path(joined, state.target))
            throw wyn_file_exception(status_error_invalid_path, place_find_filesystem, joined,
                                     "copy/move command", 0);
    }
    if (all_in_directory(context_->files, state.target)) {
        error_handler_.process_error(
            wyn_file_exception(status_error_source_equal_destination, place_copy_to_itself,
                               state.target, "copy/move command", 0),
            action_abort);
        return;
    }
    if (state.pack) {
        if (arg_.pack_info.enable_encryption)
            state.properties[property_password] = arg_.pack_info.password;
        if (arg_.pack_info.split_volumes)
            state.properties[property_volume_size] = arg_.pack_info.volume_size;
    }
    state.target_fs = services_->filesystem_man.get_by_path(state.target, error_handler_);
    if (!state.target_fs || !state.source_fs) return;

    if (state.pack) {
        const auto separator = state.target.find(c_prefix_separator);
        fill_notify_fileset(
            separator == std::string::npos ? state.target : state.target.substr(separator + 1),
            state.watched, state.changed);
        state.target_flags = file_flag_directory;
    } else if (auto existing =
                   state.target_fs->create_file_by_path(state.target, silent_error_handler)) {
        state.target_flags = static_cast<std::int32_t>(existing->flags);
        const wyn_file_list& files = context_->files;
        if (state.move && files.size() == 1 && files.front()->path != state.target &&
            path_api::equal_ignoring_case(files.front()->path, state.target))
            state.target_flags = -1;
    }

    rename_or_enumerate(state);
    if (state.entries.empty()) return;

    std::uint64_t total = 0;
    // Folders count nothing: their entry size is a directory block, not what they hold.
    for (const auto& entry : state.entries)
        if (!(entry->flags & file_flag_directory)) total += entry->size;
    state.estimate.start(total == 0 ? 1 : total);

    state.copy_task = state.target_fs->create_task(verb_pack, state.target, state.properties,
                                                   state.progress, error_handler_);
    if (!state.copy_task)
        state.copy_task =
            state.source_fs->create_task(verb_extract, context_->current_directory,
                                         state.properties, state.progress, error_handler_);
    if (!state.copy_task && needs_task(state.pack, state.target))
        throw wyn_exception(
            status_error_not_implemented,
            "copy/move command: the target offers no way to write into it: " + state.target);
    if (state.move)
        state.delete_task =
            state.source_fs->create_task(verb_delete, context_->current_directory, state.properties,
                                         state.progress, error_handler_);

    try {
        copy_entries(state);
    } catch (...) {
        // Stopped early (abort, cancel): the folders made so far still get their modes.
        set_directory_attributes(state);
        throw;
    }
    if (state.copy_task) {
        state.copy_task->run();
        // A move deletes only what the task says arrived, and what is there in full.
        if (state.move) {
            const std::list<std::string> confirmed = state.copy_task->transferred();
            const std::set<std::string> arrived(confirmed.begin(), confirmed.end());
            for (auto& entry : state.processed) {
                // A folder has no data of its own to confirm (an archive need not even list
                // it): it is done when it stands at the target and was listed in full;
                // whatever below it did not arrive keeps it (`delete_moved_sources`).
                const bool folder = (entry.file->flags & file_flag_directory) &&
                                    !(entry.file->flags & file_flag_link);
                const bool confirmed_here = folder ? !state.unlisted_dirs.count(entry.file->path)
                                                   : arrived.count(entry.file->path) != 0;
                entry.done = entry.done && confirmed_here &&
                             target_matches(*entry.file, entry.target, *state.target_fs);
            }
        }
    }
    set_directory_attributes(state);
    if (state.move) delete_moved_sources(state);
}

void wyn_copy_move_command::rename_or_enumerate(run_state& state)
{
    for (const auto& file : context_->files) {
        if (file->flags & file_flag_parent) continue;
        const unsigned long offset = offset_of(*file);
        if (state.move && state.source_fs->is_same_filesystem(*state.target_fs)) {
            path_api::wyn_create_target_path_context ctx{
                offset, static_cast<std::int32_t>(context_->files.size()), state.target_flags,
                false};
            std::string target;
            if (path_api::create_target_path(file->path, state.target, ctx, target)) {
                if (refuse_into_itself(state, file, target)) continue;
                if (is_same_file(*file, *state.source_fs, target, *state.target_fs)) {
                    error_handler_.process_error(
                        wyn_file_exception(status_error_source_equal_destination,
                                           place_copy_to_itself, target, "copy/move command", 0),
                        action_abort | action_skip | action_skip_all);
                    continue;
                }
                WYN_LOG(2) << "rename:" << print::print_path(file->path) << " -> "
                           << print::print_path(target);
                try_rename_error_handler handler(error_handler_);
                state.source_fs->rename_file(file->path, target, handler);
                if (handler.skipped()) continue;
                if (handler.renamed()) {
                    fill_notify_fileset(target, state.watched, state.changed);
                    fill_notify_fileset(file->path, state.watched, state.removed);
                    continue;
                }
            }
        }
        fill_files_subtree(file, state.progress, state.entries, offset, error_handler_,
                           state.unlisted_dirs, longest_relative_path(state.target));
    }
}

void wyn_copy_move_command::copy_entries(run_state& state)
{
    // Small files of a file system that copies side by side (the local one) are copied by a
    // few workers while this thread walks on: it makes every folder before handing out the
    // files in it, and asks its own questions through the same door as theirs. A move keeps
    // to this thread (it deletes each source as soon as its copy is on the disk, so an abort
    // leaves every file in one place), and so does every copy between two file systems.
    const unsigned workers = wyn_copy_pool::worker_count();
    const bool pooled_copy = !state.copy_task && !state.move && workers > 1 &&
                             state.source_fs->is_same_filesystem(*state.target_fs) &&
                             state.target_fs->copies_side_by_side();
    // Per entry of `processed`: whether the worker's copy arrived (written by that worker).
    std::vector<std::uint8_t> pooled_arrived;
    std::vector<std::size_t> pooled;
    // The target folders of the files handed to the workers, numbered, and the last one.
    std::map<std::string, std::size_t> folder_numbers;
    std::string last_folder;
    std::size_t folder_number = 0;
    const auto collect = [&] {
        for (const std::size_t index : pooled) {
            auto& entry = state.processed[index];
            entry.done = pooled_arrived[index] != 0;
            if (entry.done) fill_notify_fileset(entry.target, state.watched, state.changed);
        }
        pooled.clear();
        state.pool.reset();
    };
    state.target_ctx = {0, static_cast<std::int32_t>(context_->files.size()), state.target_flags,
                        false};
    try {
        state.processed.reserve(state.entries.size());
        for (const auto& entry : state.entries) {
            if (!pooled_copy || !is_small_regular_file(*entry, *state.source_fs)) {
                copy_entry(state, entry);
                continue;
            }
            std::string target;
            if (!take_file(state, entry, target)) continue;
            if (!state.pool) {
                state.pool = std::make_unique<wyn_copy_pool>(workers, state.questions);
                pooled_arrived.assign(state.entries.size(), 0);
            }
            const std::size_t index = state.processed.size();
            state.processed.push_back({entry, target, false});
            pooled.push_back(index);
            std::string folder = parent_of(target);
            if (folder != last_folder) {
                folder_number =
                    folder_numbers.try_emplace(folder, folder_numbers.size()).first->second;
                last_folder = std::move(folder);
            }
            const bool fresh_folder = state.made_dirs.count(last_folder) != 0;
            const std::uint32_t exact_modes = exact_modes_in(state, last_folder);
            state.pool->add(
                [this, &state, &pooled_arrived, entry, target, index, fresh_folder, exact_modes] {
                    // Cancelled and not yet seen by the other workers: nothing more begins.
                    if (state.progress->is_cancelled())
                        throw wyn_exception(status_break_by_user, "break of execution");
                    const bool arrived =
                        copy_file_contents(state, entry, target, fresh_folder, exact_modes);
                    pooled_arrived[index] = arrived ? 1 : 0;
                },
                folder_number);
        }
        if (state.pool) state.pool->finish();
    } catch (...) {
        if (state.pool) {
            try {
                state.pool->stop();
            } catch (...) {
                // A worker's failure came first: it is the one that ended the copy.
                collect();
                throw;
            }
        }
        collect();
        throw;
    }
    collect();
}

bool wyn_copy_move_command::take_file(run_state& state, const std::shared_ptr<wyn_file>& entry,
                                      std::string& target)
{
    if (state.failed_dirs.count(parent_of(entry->path))) {
        state.processed.push_back({entry, {}, false});
        return false;
    }
    state.target_ctx.name_offset = offset_of(*entry);
    if (!path_api::create_target_path(entry->path, state.target, state.target_ctx, target)) {
        WYN_LOG(1) << "copy fault: " << print::print_path(entry->path);
        state.processed.push_back({entry, {}, false});
        return false;
    }
    WYN_LOG(2) << "copy: " << print::print_path(entry->path) << " -> "
               << print::print_path(target);
    state.progress->set_caption(services_->localize.format_file_operation(
        state.caption, target, state.entries.size() - state.handled, state.target, true));
    ++state.handled;
    update_progress(state);
    if (!make_parents(state, target)) {
        state.processed.push_back({entry, target, false});
        return false;
    }
    return true;
}

void wyn_copy_move_command::copy_entry(run_state& state, const std::shared_ptr<wyn_file>& entry)
{
    const std::size_t count = state.entries.size();
    const bool directory =
        (entry->flags & file_flag_directory) && !(entry->flags & file_flag_link);
    // Below a directory that was not copied nothing can arrive; no question for each.
    if (state.failed_dirs.count(parent_of(entry->path))) {
        if (directory) state.failed_dirs.insert(entry->path);
        state.processed.push_back({entry, {}, false});
        return;
    }
    // A link, a pipe or a device node within one file system that makes them again.
    const bool as_entry = state.source_fs->is_same_filesystem(*state.target_fs) &&
                          state.source_fs->copies_as_entry(*entry);
    if ((entry->flags & file_flag_directory) && (entry->flags & file_flag_link) && !as_entry) {
        // A link to a folder is neither followed nor turned into a copy of the folder.
        WYN_LOG(1) << "copy: a link to a folder is not copied: " << print::print_path(entry->path);
        state.processed.push_back({entry, {}, false});
        return;
    }
    state.target_ctx.name_offset = offset_of(*entry);
    std::string target;
    if (!path_api::create_target_path(entry->path, state.target, state.target_ctx, target)) {
        WYN_LOG(1) << "copy fault: " << print::print_path(entry->path);
        if (directory) state.failed_dirs.insert(entry->path);
        state.processed.push_back({entry, {}, false});
        return;
    }
    WYN_LOG(2) << "copy: " << print::print_path(entry->path) << " -> "
               << print::print_path(target);
    if (refuse_into_itself(state, entry, target)) {
        if (directory) state.failed_dirs.insert(entry->path);
        state.processed.push_back({entry, target, false});
        return;
    }
    if (state.copy_task) {
        state.copy_task->add(entry, target);
        // Handed over; whether it arrived counts only for a move (below).
        state.processed.push_back({entry, target, true});
        fill_notify_fileset(target, state.watched, state.changed);
        return;
    }
    state.progress->set_caption(services_->localize.format_file_operation(
        state.caption, target, count - state.handled, state.target, true));
    ++state.handled;
    update_progress(state);
    bool done;
    if (as_entry) {
        done = make_parents(state, target) &&
               state.target_fs->copy_as_entry(*entry, target, state.questions);
    } else if (directory) {
        done = copy_directory(state, entry, target);
        if (!done) state.failed_dirs.insert(entry->path);
        // What could not be listed did not arrive: the folder is not complete.
        if (state.unlisted_dirs.count(entry->path)) done = false;
    } else {
        done = copy_file(state, entry, target);
    }
    state.processed.push_back({entry, target, done});
    if (done) fill_notify_fileset(target, state.watched, state.changed);
    // A moved file goes as soon as its copy is in place, so an abort later on leaves
    // every file in exactly one place.
    if (done && state.move && !directory && !state.delete_task) {
        state.source_fs->delete_file(entry->path, state.questions);
        fill_notify_fileset(entry->path, state.watched, state.removed);
    }
}

void wyn_copy_move_command::update_progress(run_state& state, std::uint64_t copied)
{
    std::lock_guard lock(state.progress_mutex);
    state.estimate.update(state.estimate.done_bytes + copied);
    state.progress->set_progress(
        static_cast<unsigned>(state.estimate.done_bytes * 100 / state.estimate.total_bytes));
    state.progress->set_details(services_->localize.format_details(state.estimate, true));
}

bool wyn_copy_move_command::make_parents(run_state& state, const std::string& target)
{
    const std::string parent = parent_of(target);
    if (parent.empty() || state.known_dirs.count(parent)) return true;
    if (auto existing = state.target_fs->create_file_by_path(parent, silent_error_handler)) {
        if (!(existing->flags & file_flag_directory)) return false;
        state.known_dirs.insert(parent);
        return true;
    }
    // Only what the chosen target needs: the target itself and what lies below it, or the
    // folder of a new name.
    const bool allowed = parent == state.target || lies_below(parent, state.target) ||
                         parent == parent_of(state.target);
    if (!allowed || !make_parents(state, parent)) return false;
    state.target_fs->make_directory(parent, state.questions);
    auto made = state.target_fs->create_file_by_path(parent, silent_error_handler);
    if (!made || !(made->flags & file_flag_directory)) return false;
    state.known_dirs.insert(parent);
    note_made_folder(state, parent);
    fill_notify_fileset(parent, state.watched, state.changed);
    return true;
}

bool wyn_copy_move_command::copy_directory(run_state& state, const std::shared_ptr<wyn_file>& entry,
                                           const std::string& target)
{
    if (!make_parents(state, target)) return false;
    auto made = state.target_fs->create_file_by_path(target, silent_error_handler);
    const bool fresh = !made;
    // An existing one is offered to the user too (who may accept it).
    if (!state.known_dirs.count(target)) {
        state.target_fs->make_directory(target, state.questions);
        made = state.target_fs->create_file_by_path(target, silent_error_handler);
    }
    if (!made || !(made->flags & file_flag_directory) || (made->flags & file_flag_link))
        return false;
    state.known_dirs.insert(target);
    if (fresh) note_made_folder(state, target);
    return true;
}

void wyn_copy_move_command::note_made_folder(run_state& state, const std::string& folder)
{
    state.made_dirs.insert(folder);
    if (!state.source_fs->is_same_filesystem(*state.target_fs)) return;
    if (const std::uint32_t modes = state.target_fs->exact_new_file_modes(folder))
        state.exact_modes.emplace(folder, modes);
}

std::uint32_t wyn_copy_move_command::exact_modes_in(const run_state& state,
                                                    const std::string& folder)
{
    const auto found = state.exact_modes.find(folder);
    return found == state.exact_modes.end() ? 0 : found->second;
}

bool wyn_copy_move_command::copy_file(run_state& state, const std::shared_ptr<wyn_file>& entry,
                                      const std::string& target)
{
    if (!make_parents(state, target)) return false;
    // In a folder this command made, nothing was there before the copy.
    const std::string folder = parent_of(target);
    return copy_file_contents(state, entry, target, state.made_dirs.count(folder) != 0,
                              exact_modes_in(state, folder));
}

bool wyn_copy_move_command::copy_file_contents(run_state& state,
                                               const std::shared_ptr<wyn_file>& entry,
                                               const std::string& target, bool fresh_folder,
                                               std::uint32_t exact_modes)
{
    if (!fresh_folder && is_same_file(*entry, *state.source_fs, target, *state.target_fs)) {
        state.questions.process_error(
            wyn_file_exception(status_error_source_equal_destination, place_copy_to_itself, target,
                               "copy/move command", 0),
            action_abort | action_skip | action_skip_all);
        return false;
    }
    const std::uint32_t attributes = attributes_for(*entry, *state.source_fs, *state.target_fs);
    // Made with its mode where that gives exactly it: no change of mode afterwards.
    wyn_new_file_hints hints;
    hints.fresh_folder = fresh_folder;
    if (exact_modes != 0 && (attributes & 0777 & ~exact_modes) == 0)
        hints.mode = int(attributes & 0777);
    // A move deletes the source next: the copy must be on the disk first.
    hints.durable = state.move;
    for (;;) {
        auto source = state.source_fs->create_stream(entry->path, mode_read,
                                                     disposition_open_existing, state.questions);
        if (!source || !source->is_valid()) return false;
        auto copy = state.target_fs->create_new_file(target, hints, state.tolerant);
        if (!copy || !copy->is_valid()) return false;
        std::uint64_t copied = 0;
        try {
            transfer(*source, *copy, [&](std::uint64_t bytes) {
                // The workers are stopping (a failure or a cancel elsewhere): give up here.
                if (state.pool) state.pool->check_stopping();
                copied += bytes;
                update_progress(state, bytes);
            });
        } catch (const wyn_stream_failure& failure) {
            // Answered skip: the target stays as it was and the source stays.
            WYN_LOG(1) << "copy: not copied: " << failure.what();
            return false;
        }
        const bool changed_meanwhile = source_changed(*entry, *state.source_fs);
        // A stream that ends early on a skipped read: the copy is short, already answered.
        if (copied != entry->size && !changed_meanwhile) return false;
        if (state.move && changed_meanwhile) {
            // The copy would not be what the user had: ask, and delete nothing.
            const wyn_file_exception changed(status_error_sharing_violation, place_read,
                                             entry->path, c_source_changed, 0);
            WYN_LOG(1) << c_source_changed << ": " << print::print_path(entry->path);
            const auto answer = state.questions.process_error(
                changed, action_abort | action_retry | action_skip | action_skip_all);
            if (answer == action_abort) throw changed;
            if (answer == action_retry) continue;
            return false;
        }
        if (changed_meanwhile)
            WYN_LOG(1) << "copy: the source changed while it was copied, what was read is kept: "
                       << print::print_path(entry->path);
        copy->set_native_attributes(attributes, entry->modification_time);
        if (!copy->commit()) return false;
        if (!state.move) return true;
        // A move deletes the source next: only when all of it arrived.
        return arrived_whole(*entry, copied, *state.source_fs, target, *state.target_fs);
    }
}

bool wyn_copy_move_command::refuse_into_itself(run_state& state,
                                               const std::shared_ptr<wyn_file>& entry,
                                               const std::string& target)
{
    if (!state.source_fs->is_same_filesystem(*state.target_fs) ||
        !(entry->flags & file_flag_directory) || (entry->flags & file_flag_link))
        return false;
    if (!is_inside_itself(entry->path, target, *state.source_fs)) return false;
    state.questions.process_error(
        wyn_file_exception(status_error_source_equal_destination, place_copy_to_itself, target,
                           "copy/move command", 0),
        action_abort | action_skip | action_skip_all);
    return true;
}

}  // namespace wyn::command
