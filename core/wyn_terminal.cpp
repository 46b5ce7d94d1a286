/*
 * Logs the line and reports it as not run, whatever the flag.
 */
#include "core/wyn_terminal.h"

#include "wyn_log.h"

namespace wyn {

bool wyn_terminal::translate_cmd(const std::string& cmd, bool)
{
    WYN_LOG(2) << "terminal: not available yet: " << cmd;
    return false;
}

}  // namespace wyn
