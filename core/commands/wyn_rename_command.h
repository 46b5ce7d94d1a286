// Batch rename: the selected files of the active panel renamed by one algorithm.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "core/commands/wyn_thread_command.h"
#include "wyn_dialogs_args.h"

namespace wyn::command {

// Asks the rename dialog, then renames on its worker. Every new path is computed before the
// first rename: when two files of the batch would end at one path (also a file that keeps
// its name), or a trailing number does not fit, nothing is renamed.
class wyn_rename_command : public wyn_command_with_progress {
public:
    explicit wyn_rename_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command_with_progress(std::move(context), wyn_action::rename_files)
    {
    }

    bool need_files() const override { return true; }
    bool is_visited_action() const override { return true; }
    void invoke() override;

protected:
    void do_work() override;

private:
    // Makes the folders of `dir` that do not exist yet, top-most first.
    void make_missing_directories(const std::string& dir,
                                  const std::shared_ptr<notify::wyn_notify_info>& changed,
                                  const std::list<std::string>& watched);

    wyn_rename_arg arg_;
};

}  // namespace wyn::command
