// Directory statistics: directories, files and bytes below the selected entries, counted on
// a worker while the statistics panel shows the numbers growing.
#pragma once

#include <memory>

#include "core/commands/wyn_directory_stat.h"
#include "core/commands/wyn_thread_command.h"

namespace wyn::command {

// A single selected link to a directory is followed; with several roots a link root is
// skipped; links below the roots are never followed nor counted. Closing the panel cancels
// the count at the next entry (only a log line records the break).
class wyn_directory_stat_command : public wyn_thread_command {
public:
    explicit wyn_directory_stat_command(std::shared_ptr<wyn_command_context> context)
        : wyn_thread_command(std::move(context), wyn_action::directory_stat)
    {
    }

    bool is_visited_action() const override { return true; }
    void invoke() override;

    // Empty until `invoke` made it.
    std::shared_ptr<wyn_directory_stat> stat() const { return stat_; }

protected:
    void do_work() override;

private:
    bool get_files();
    void notify_operation_start();
    // Counts `file` and, for a directory, everything below it; throws status 1 on a cancel.
    void calc_directory(const std::shared_ptr<wyn_file>& file, bool skip_links);
    void check_cancelled() const;

    wyn_file_list roots_;
    std::shared_ptr<wyn_directory_stat> stat_;
};

}  // namespace wyn::command
