// Opens the entry under the cursor: enters a directory, an archive or the parent, or hands a
// file to its file system or the desktop.
#pragma once

#include <memory>
#include <string>

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Serves `open_object`, `open_parent` and `open_deep`. Works inside `invoke` on the main
// thread; every change of the panel goes through the active panel's context.
class wyn_open_command : public wyn_command {
public:
    wyn_open_command(std::shared_ptr<wyn_command_context> context, wyn_action action)
        : wyn_command(std::move(context), action)
    {
    }

    // Throws wyn_exception 1003 without an active panel, and (except for `open_parent`)
    // without an entry under the cursor; failures of reading the new directory propagate
    // and leave the panel as it was.
    void invoke() override;

    // Opens the archive at `root` with a handler that asks the user; false when it did not
    // open (the user skipped or stopped).
    bool open_asking(const std::string& root);
    // Shows `path` in the active panel.
    void open_directory(const std::string& path);
    // Shows the parent of the current directory with the cursor on the folder that was left;
    // from the top of an archive, the folder that holds the archive.
    void open_parent_directory();
    // Asks the file's own file system for an open task, else the desktop's shell. A file is
    // never run because it carries an execute bit.
    void exec_file(const std::shared_ptr<wyn_file>& file);

    // The folder above `current`, and in `left` (when given) the entry of that folder that
    // was left. Above the top of an archive lies the local folder that holds the archive
    // file. Empty when nothing is above `current`.
    static std::string parent_directory(const std::string& current, std::string* left);
    // The folder a directory link leads to: a relative target counts from the link's own
    // folder. Empty when `path` is no link or cannot be read.
    static std::string resolve_link(wyn_filesystem& filesystem, const std::string& path);
};

}  // namespace wyn::command
