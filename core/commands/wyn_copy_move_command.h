// Copy, move and pack: the selected files of the active panel to a target path.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/commands/wyn_thread_command.h"
#include "wyn_dialogs_args.h"
#include "wyn_notify.h"
#include "wyn_path_api.h"
#include "wyn_time_estimater.h"

namespace wyn::command {

// Copies through a task of one of the two file systems when one offers it, else file by
// file through streams (local to local with the kernel's copy). What the user did not ask
// to lose is never lost:
//  - a target is written to the side and put in place only when it arrived whole, so a
//    failed, skipped or cancelled file leaves the old target as it was;
//  - a move deletes a source only after its copy arrived whole (sizes compared), and only
//    entries a transfer task confirms; a source directory goes only when everything below it
//    went;
//  - a file is never copied onto itself (same device and inode), nor a directory into its
//    own subtree;
//  - every target lies under the chosen target, whatever names the source file system gives.
class wyn_copy_move_command : public wyn_command_with_progress {
public:
    wyn_copy_move_command(std::shared_ptr<wyn_command_context> context, wyn_action action,
                          bool show_dialog);

    bool need_files() const override { return true; }
    bool is_visited_action() const override { return true; }
    void invoke() override;

    // The record the dialog edits; filled by `invoke`.
    const wyn_copy_move_files_arg& arg() const { return arg_; }

protected:
    void do_work() override;

private:
    struct pending_entry;
    struct run_state;

    void work(run_state& state);
    void rename_or_enumerate(run_state& state);
    void copy_entries(run_state& state);
    // One entry on this thread.
    void copy_entry(run_state& state, const std::shared_ptr<wyn_file>& entry);
    // Counts a file for the workers and makes its folders; false (recorded as not copied)
    // when it cannot go.
    bool take_file(run_state& state, const std::shared_ptr<wyn_file>& entry, std::string& target);
    bool copy_directory(run_state& state, const std::shared_ptr<wyn_file>& entry,
                        const std::string& target);
    bool copy_file(run_state& state, const std::shared_ptr<wyn_file>& entry,
                   const std::string& target);
    // The copy of one file whose folder exists; safe on any thread of the copy.
    // `exact_modes`: the permission bits a new file in that folder can be made with exactly.
    bool copy_file_contents(run_state& state, const std::shared_ptr<wyn_file>& entry,
                            const std::string& target, bool fresh_folder,
                            std::uint32_t exact_modes);
    bool make_parents(run_state& state, const std::string& target);
    // Notes `folder` as made by this copy (empty when made).
    void note_made_folder(run_state& state, const std::string& folder);
    static std::uint32_t exact_modes_in(const run_state& state, const std::string& folder);
    bool refuse_into_itself(run_state& state, const std::shared_ptr<wyn_file>& entry,
                            const std::string& target);
    void set_directory_attributes(run_state& state);
    void delete_moved_sources(run_state& state);
    // Counts `copied` more bytes and shows the progress; any thread of the copy.
    void update_progress(run_state& state, std::uint64_t copied = 0);

    wyn_copy_move_files_arg arg_;
    bool show_dialog_;
};

}  // namespace wyn::command
