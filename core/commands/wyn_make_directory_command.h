// Creates one directory, by default in the active panel's current directory.
#pragma once

#include <string>

#include "core/commands/wyn_thread_command.h"

namespace wyn::command {

// Proposes a name from the focused entry, asks the make-directory dialog, and creates the
// directory on its worker with the context's source file system. The panels that show the
// new directory's parent get a "created" notice carrying the active view id, so the active
// panel puts its cursor on the new directory.
class wyn_make_directory_command : public wyn_thread_command {
public:
    explicit wyn_make_directory_command(std::shared_ptr<wyn_command_context> context)
        : wyn_thread_command(std::move(context), wyn_action::create_directory)
    {
    }

    bool is_visited_action() const override { return true; }
    // Throws wyn_file_exception 1001 (place 2) for a name that makes no valid path, and
    // wyn_exception 1003 without a source file system; nothing starts then.
    void invoke() override;

    // "New Directory"; the focused file's or package's name without its extension; a
    // focused directory's whole name.
    static std::string propose_name(const std::shared_ptr<wyn_file>& focused);

protected:
    void do_work() override;

private:
    std::string path_;
};

}  // namespace wyn::command
