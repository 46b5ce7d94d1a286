// The working state of one copy/move/pack run, shared by the command's source files.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_copy_pool.h"
#include "core/commands/wyn_copy_support.h"
#include "wyn_path_api.h"

namespace wyn::command {

namespace copy_detail {

inline unsigned long offset_of(const wyn_file& file)
{
    if (file.name_offset >= 0) return static_cast<unsigned long>(file.name_offset);
    const auto slash = file.path.rfind(c_path_separator);
    return slash == std::string::npos ? 0 : slash + 1;
}

inline bool lies_below(const std::string& path, const std::string& dir)
{
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
           (dir.back() == c_path_separator || path[dir.size()] == c_path_separator);
}

}  // namespace copy_detail

struct wyn_copy_move_command::pending_entry {
    std::shared_ptr<wyn_file> file;
    std::string target;
    bool done = false;
};

struct wyn_copy_move_command::run_state {
    explicit run_state(wyn_command_error_handler& handler) : questions(handler), tolerant(questions)
    {
    }

    bool move = false;
    bool pack = false;
    std::list<std::string> watched;
    std::shared_ptr<notify::wyn_notify_info> changed;
    std::shared_ptr<notify::wyn_notify_info> removed;
    std::string caption;
    std::string target;
    wyn_properties properties;
    std::shared_ptr<wyn_filesystem> source_fs;
    std::shared_ptr<wyn_filesystem> target_fs;
    std::int32_t target_flags = -1;
    // Where each entry's target is made from, entry after entry.
    path_api::wyn_create_target_path_context target_ctx;
    std::shared_ptr<wyn_progress> progress;
    wyn_file_list entries;
    std::vector<pending_entry> processed;
    // Source directories whose copy was refused or failed: nothing below them is copied.
    std::set<std::string> failed_dirs;
    // Source directories that could not be listed whole (the user skipped): copied as far
    // as they were seen, never counted as complete.
    std::set<std::string> unlisted_dirs;
    // Target directories known to exist.
    std::set<std::string> known_dirs;
    // Target directories this command made (empty when made).
    std::set<std::string> made_dirs;
    // Those of them where a new file can be made with its mode, and the permission bits it
    // gets exactly there (the target file system's `exact_new_file_modes`).
    std::map<std::string, std::uint32_t> exact_modes;
    std::shared_ptr<wyn_file_task> copy_task;
    std::shared_ptr<wyn_file_task> delete_task;
    // The bytes copied so far, counted by every thread of the copy under `progress_mutex`.
    wyn_time_estimater estimate;
    std::mutex progress_mutex;
    std::size_t handled = 0;
    // Every question of the copy goes through here, from whichever thread.
    wyn_copy_questions questions;
    attribute_tolerant_handler tolerant;
    // The workers copying small local files, while there are any.
    std::unique_ptr<wyn_copy_pool> pool;
};

}  // namespace wyn::command
