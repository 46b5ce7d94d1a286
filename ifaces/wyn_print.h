// Printers of paths and enumerations for the log.
#pragma once

#include <string>

#include "wyn_defs.h"

namespace wyn::print {

// The path in double quotes; a URL's password is masked. Escaped as `print_text` does.
std::string print_path(const std::string& path);
// Text that came from outside (a server's reply or greeting, a name, an error text) as a
// part of one log line: control characters, bytes that are not UTF-8 and characters that
// turn text around are written as escapes ("\n", "\x1b", "\xff", "\u202e"); nothing else
// changes.
std::string print_text(const std::string& text);
std::string print_status(wyn_status status);
std::string print_action(wyn_action action);
std::string print_location(wyn_view_location location);
std::string print_verb(wyn_verb verb);

}  // namespace wyn::print
