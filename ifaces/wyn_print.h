// Printers of paths and enumerations for the log.
#pragma once

#include <string>

#include "wyn_defs.h"

namespace wyn::print {

// The path in double quotes; a URL's password is masked.
std::string print_path(const std::string& path);
std::string print_status(wyn_status status);
std::string print_action(wyn_action action);
std::string print_location(wyn_view_location location);
std::string print_verb(wyn_verb verb);

}  // namespace wyn::print
