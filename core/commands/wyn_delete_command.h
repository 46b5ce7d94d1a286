// Delete: the selected files of the active panel with everything below them.
#pragma once

#include <memory>
#include <string>

#include "core/commands/wyn_thread_command.h"

namespace wyn::command {

// Asks one confirmation, then deletes on its worker, children before their parents. A file
// system with a delete task gets the selected files and deletes them itself. Local trees are
// deleted below directories opened without following links: a link is removed, never what
// it points to.
class wyn_delete_command : public wyn_command_with_progress {
public:
    explicit wyn_delete_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command_with_progress(std::move(context), wyn_action::delete_files)
    {
    }

    bool need_files() const override { return true; }
    bool is_visited_action() const override { return true; }
    void invoke() override;

    // The full paths, one a line, at most five; then "and other N files...".
    static std::string format_caption(const wyn_file_list& files);

protected:
    void do_work() override;

private:
    // Each selected entry through the file system's tree deleter.
    void delete_trees(wyn_tree_delete& deleter,
                      const std::shared_ptr<notify::wyn_notify_info>& removed,
                      const std::list<std::string>& watched);
};

}  // namespace wyn::command
