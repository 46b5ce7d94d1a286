// The running counts of a directory statistics, shared by the worker that fills them and the
// panel that shows them.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "wyn_defs.h"

namespace wyn {

enum directory_stat_progress : std::int32_t {
    directory_stat_not_started = 0,
    directory_stat_running = 1,
    directory_stat_done = 2,
};

// Every operation takes the object's mutex for its whole duration, so each one is consistent
// in itself; two reads may see two different moments.
class wyn_directory_stat {
public:
    virtual ~wyn_directory_stat() = default;

    void set_directory_progress(directory_stat_progress progress);
    void set_root_path_list(const std::list<std::string>& paths);
    void set_selection_rect(const wyn_rect& rect);
    void set_volume_capacity(std::uint64_t bytes);
    void inc_dirs_count();
    void inc_files_count();
    void inc_dirs_capacity(std::uint64_t bytes);
    void set_cancelled();

    directory_stat_progress directory_progress() const;
    std::list<std::string> root_path_list() const;
    wyn_rect selection_rect() const;
    std::uint64_t files_count() const;
    std::uint64_t dirs_count() const;
    std::uint64_t dirs_capacity() const;
    std::uint64_t volume_capacity() const;
    bool is_cancelled() const;

private:
    directory_stat_progress progress_ = directory_stat_not_started;
    std::list<std::string> root_paths_;
    wyn_rect selection_rect_{};
    std::uint64_t dirs_capacity_ = 0;
    std::uint64_t files_count_ = 0;
    std::uint64_t dirs_count_ = 0;
    std::uint64_t volume_capacity_ = 0;
    bool cancelled_ = false;
    mutable std::mutex mutex_;
};

}  // namespace wyn
