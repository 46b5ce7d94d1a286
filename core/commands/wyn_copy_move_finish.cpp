// The closing steps of a copy or move: directory attributes and the moved sources.
#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_copy_move_state_p.h"

#include "core/commands/wyn_fileset.h"

namespace wyn::command {

using path_api::parent_of;

// Closes a copy or move by walking `state.processed`, the record of entries with their targets and
// `done` flags. One step puts attributes and modification times on copied directories, the other
// removes the sources of a move and notes them in `state.removed`. Both go through directories in
// reverse order, so contents recorded after their directory are handled before it. Attributes are
// set here only when no copy task did the transfer.
void wyn_copy_move_command::set_directory_attributes(run_state& state)
{
    // Children first: a read-only directory is made read-only after its contents arrived.
    for (auto it = state.processed.rbegin(); it != state.processed.rend(); ++it) {
        const auto& entry = *it;
        if (!entry.done || state.copy_task || !(entry.file->flags & file_flag_directory) ||
            (entry.file->flags & file_flag_link))
            continue;
        auto stream = state.target_fs->create_stream(entry.target, mode_attributes,
                                                     disposition_open_existing, state.tolerant);
        // A directory that can't be opened is passed over, and the loop goes on with the rest.
        if (stream && stream->is_valid())
            stream->set_native_attributes(
                attributes_for(*entry.file, *state.source_fs, *state.target_fs),
                entry.file->modification_time);
    }
}

void wyn_copy_move_command::delete_moved_sources(run_state& state)
{
    // What did not arrive, and every directory above it, stays.
    std::set<std::string> incomplete;
    for (const auto& entry : state.processed) {
        if (entry.done) continue;
        // If `/a/b/c.txt` is not done, `/a/b` and then `/a` are marked. The walk stops at a
        // directory already marked, since the earlier walk marked those above it.
        for (std::string dir = parent_of(entry.file->path);
             !dir.empty() && incomplete.insert(dir).second; dir = parent_of(dir)) {
        }
    }
    // With neither task, no file is deleted here, only directories further down.
    if (state.copy_task) {
        for (const auto& entry : state.processed) {
            if (!entry.done || (entry.file->flags & file_flag_directory)) continue;
            if (state.delete_task)
                state.delete_task->add(entry.file, {});
            else
                state.source_fs->delete_file(entry.file->path, error_handler_);
            fill_notify_fileset(entry.file->path, state.watched, state.removed);
        }
    } else if (state.delete_task) {
        for (const auto& entry : state.processed) {
            if (!entry.done || (entry.file->flags & file_flag_directory)) continue;
            state.delete_task->add(entry.file, {});
            fill_notify_fileset(entry.file->path, state.watched, state.removed);
        }
    }
    // Holds pointers into `state.processed`, which must not grow until the loop below ends.
    std::vector<const pending_entry*> directories;
    for (const auto& entry : state.processed)
        if ((entry.file->flags & file_flag_directory) && !(entry.file->flags & file_flag_link))
            directories.push_back(&entry);
    const std::string deleting = services_->localize.load_string("IDS_DELETING_ACTION");
    std::size_t deleted = 0;
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
        const pending_entry& entry = **it;
        // A directory can be done itself and still have to stay, because something below it did
        // not arrive.
        if (!entry.done || incomplete.count(entry.file->path)) continue;
        if (state.delete_task) {
            state.delete_task->add(entry.file, {});
        } else {
            state.progress->set_caption(services_->localize.format_file_operation(
                deleting, entry.file->path, directories.size() - deleted, state.target, true));
            state.progress->set_progress(100);
            state.source_fs->delete_file(entry.file->path, error_handler_);
        }
        ++deleted;
        fill_notify_fileset(entry.file->path, state.watched, state.removed);
    }
    // Runs once, after the files and then the directories, deepest first, were queued.
    if (state.delete_task) state.delete_task->run();
}

}  // namespace wyn::command
