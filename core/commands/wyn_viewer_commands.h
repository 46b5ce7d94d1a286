// Viewing the file under the cursor and previewing the selected files, through the viewer
// service (which loads the viewer and preview plug-ins on first use).
#pragma once

#include <list>
#include <string>

#include "core/commands/wyn_thread_command.h"

namespace wyn::command {

// Hands the file under the cursor to the viewer; a folder or no file is only logged. Does its
// whole work in `invoke`; no worker starts.
class wyn_view_command : public wyn_thread_command {
public:
    explicit wyn_view_command(std::shared_ptr<wyn_command_context> context)
        : wyn_thread_command(std::move(context), wyn_action::view_file)
    {
    }

    bool is_visited_action() const override { return true; }
    // Throws wyn_exception 1003 without a context.
    void invoke() override;
};

// Hands the selected files, or all files of the panel when nothing is selected, to the
// preview, starting at the file under the cursor when it is among them.
class wyn_preview_command : public wyn_thread_command {
public:
    explicit wyn_preview_command(std::shared_ptr<wyn_command_context> context)
        : wyn_thread_command(std::move(context), wyn_action::preview_file)
    {
    }

    bool is_visited_action() const override { return true; }
    // Throws wyn_exception 1003 without a context or an active panel.
    void invoke() override;

    // What is previewed: the paths in panel order and the one shown first (empty when the
    // list is empty).
    struct preview_list {
        std::string start;
        std::list<std::string> paths;
    };
    static preview_list collect(wyn_context& view);
};

}  // namespace wyn::command
