/*
 * Checks what the command needs, then starts the process with a single call on the caller's
 * thread, turning each failure into an exception.
 */
#include "core/commands/wyn_create_process_command.h"

#include "wyn_log.h"

namespace wyn::command {

void wyn_create_process_command::invoke()
{
    if (!context_)
        throw wyn_exception(status_error_internal,
                            "no context for create create process command");
    if (context_->command_line.empty())
        throw wyn_exception(status_error_internal, "no command line for create process command");
    // Logged before the attempt, so a failed start leaves its directory in the log too.
    WYN_LOG(2) << "create process in " << context_->current_directory
               << (context_->run_in_terminal ? " (terminal)" : "");
    if (!services_->system.create_process(context_->command_line, context_->current_directory,
                                          context_->run_in_terminal))
        throw wyn_exception(status_error_internal, "error during create process command");
}

}  // namespace wyn::command
