/*
 * Logs the action's name as not available yet and does nothing else.
 */
#include "core/commands/wyn_stub_command.h"

#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::command {

void wyn_stub_command::invoke()
{
    WYN_LOG(2) << print::print_action(get_action()) << ": not available yet";
}

}  // namespace wyn::command
