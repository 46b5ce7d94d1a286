// Lines typed on the command line: folder changes and commands run by the user's shell.
#pragma once

#include <string>

#include "wyn_faces.h"

namespace wyn {

// "cd DIR" and "ls DIR" change the active panel's folder; every other line runs unchanged in
// the user's shell with the active panel's folder as working directory (the shell finds
// commands on PATH, so a file of the same name in that folder never runs in place of a
// command). Main thread only.
class wyn_terminal : public wyn_terminal_face {
public:
    explicit wyn_terminal(wyn_processor_face& processor) : processor_(processor) {}
    bool init() override { return true; }
    // False for an empty line and when a folder change found no folder; a failed lookup is
    // reported to the user.
    bool translate_cmd(const std::string& cmd, bool run_in_terminal) override;

    // Opens `path` in the active panel (the open command); false when nothing was found.
    // Lookup failures are raised.
    bool opend_directory(const std::string& path);
    // Runs `command_line` through the process command; always true.
    bool create_process(const std::string& command_line, bool run_in_terminal);

    // The folder of a "cd DIR" or "ls DIR" line as typed (one pair of surrounding quotes
    // dropped); false for any other line: an option such as "ls -la", or an unquoted target
    // with shell syntax such as "cd build && make" or "ls *.txt".
    static bool parse_directory_line(const std::string& cmd, std::string& target);

private:
    wyn_processor_face& processor_;
};

}  // namespace wyn
