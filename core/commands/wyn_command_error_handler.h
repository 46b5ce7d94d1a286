// How a command answers the file systems' error questions: by asking the user, and by
// remembering the answers given for all remaining cases.
#pragma once

#include <map>
#include <utility>

#include "wyn_exception.h"

namespace wyn::command {

// One per command; lives as long as the command, and so do its remembered answers.
class wyn_command_error_handler : public wyn_error_handler {
public:
    // Asks through `process_error2` and drops the properties.
    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override;
    // An answer for all remembered for the exception's place and status is returned without a
    // question when `allowed` contains it; a failure of another kind at the same place is
    // asked. Otherwise the question goes to the dialogs service: directly on the main thread,
    // else through the traverse queue while this worker waits for the answer. "Skip all",
    // "overwrite all" and "ignore read-only for all" are remembered for the place and status
    // and returned as their single forms. `properties` receives what came with the answer (a
    // password, say).
    wyn_error_action process_error2(const wyn_file_exception& e, unsigned allowed,
                                    wyn_properties& properties) override;

private:
    std::map<std::pair<wyn_error_place, wyn_status>, wyn_error_action> stored_decisions_;
};

// The handler of one rename attempt of a move. A rename the file system cannot do (the file
// is in use, or source and target lie on different file systems) is not asked about: it is
// marked as failed so that the move copies the file instead. Every other failure is asked
// through the command's own handler, so answers for all stay for the rest of the command.
class try_rename_error_handler : public wyn_error_handler {
public:
    explicit try_rename_error_handler(wyn_command_error_handler& command_handler)
        : command_handler_(command_handler)
    {
    }

    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override;

    // The rename could not be done: copy and delete instead.
    bool rename_failed() const { return rename_failed_; }
    // The user skipped the file: neither renamed nor copied.
    bool skipped() const { return skipped_; }
    // The file now has its new name.
    bool renamed() const { return !rename_failed_ && !skipped_; }

private:
    wyn_command_error_handler& command_handler_;
    bool rename_failed_ = false;
    bool skipped_ = false;
};

}  // namespace wyn::command
