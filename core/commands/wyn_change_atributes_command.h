// Change attributes: permission bits and, optionally, the modification time of the selected
// files, optionally with everything below selected directories.
#pragma once

#include <memory>

#include "core/commands/wyn_thread_command.h"
#include "wyn_dialogs_args.h"

namespace wyn::command {

// Checks the selection (one file system that has attributes), asks the dialog, then changes
// the entries on its worker, children before their parents. An entry is opened with the
// attributes-only mode of its file system, and only when something of it changes: a mode
// that stays and no time to set leave the entry untouched. Without the time box the times
// stay as they are.
class wyn_change_atributes_command : public wyn_command_with_progress {
public:
    explicit wyn_change_atributes_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command_with_progress(std::move(context), wyn_action::change_files_attr)
    {
    }

    bool need_files() const override { return true; }
    bool is_visited_action() const override { return true; }
    // Throws wyn_file_exception 1019 (no attributes) or 1020 (several file systems) before
    // the dialog.
    void invoke() override;

    static std::string format_caption(const wyn_file_list& files);

protected:
    void do_work() override;

private:
    wyn_change_files_attributes_arg arg_;
};

}  // namespace wyn::command
