/*
 * Logs each requested action by its printed name and drops it; the details and the context go
 * unused.
 */
#include "core/wyn_processor.h"

#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn {

void wyn_processor::run_command(wyn_action action, const wyn_run_details&,
                                std::shared_ptr<command::wyn_command_context>)
{
    WYN_LOG(2) << "processor: " << print::print_action(action) << " is not available yet";
}

}  // namespace wyn
