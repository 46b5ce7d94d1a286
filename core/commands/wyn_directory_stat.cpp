/*
 * Holds the numbers of one directory count and gives them out by value, so no caller keeps a
 * reference into data that another thread changes. Setters replace a value, the `inc_` methods add
 * to one. No method here calls another: the mutex is not recursive, and a second lock from inside
 * would hang.
 */
#include "core/commands/wyn_directory_stat.h"

namespace wyn {

void wyn_directory_stat::set_directory_progress(directory_stat_progress progress)
{
    std::lock_guard lock(mutex_);
    progress_ = progress;
}

void wyn_directory_stat::set_root_path_list(const std::list<std::string>& paths)
{
    std::lock_guard lock(mutex_);
    root_paths_ = paths;
}

void wyn_directory_stat::set_selection_rect(const wyn_rect& rect)
{
    std::lock_guard lock(mutex_);
    selection_rect_ = rect;
}

void wyn_directory_stat::set_volume_capacity(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    volume_capacity_ = bytes;
}

void wyn_directory_stat::inc_dirs_count()
{
    std::lock_guard lock(mutex_);
    ++dirs_count_;
}

void wyn_directory_stat::inc_files_count()
{
    std::lock_guard lock(mutex_);
    ++files_count_;
}

// A file is added in two calls, `inc_files_count` and this one, so a reader between them sees the
// file without its bytes.
void wyn_directory_stat::inc_dirs_capacity(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    dirs_capacity_ += bytes;
}

// Nothing sets this back, so a cancelled object cannot serve another count.
void wyn_directory_stat::set_cancelled()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

directory_stat_progress wyn_directory_stat::directory_progress() const
{
    std::lock_guard lock(mutex_);
    return progress_;
}

// The list is copied while the lock is held; a reference would be read after the unlock, while
// `set_root_path_list` may be replacing it.
std::list<std::string> wyn_directory_stat::root_path_list() const
{
    std::lock_guard lock(mutex_);
    return root_paths_;
}

wyn_rect wyn_directory_stat::selection_rect() const
{
    std::lock_guard lock(mutex_);
    return selection_rect_;
}

std::uint64_t wyn_directory_stat::files_count() const
{
    std::lock_guard lock(mutex_);
    return files_count_;
}

std::uint64_t wyn_directory_stat::dirs_count() const
{
    std::lock_guard lock(mutex_);
    return dirs_count_;
}

std::uint64_t wyn_directory_stat::dirs_capacity() const
{
    std::lock_guard lock(mutex_);
    return dirs_capacity_;
}

std::uint64_t wyn_directory_stat::volume_capacity() const
{
    std::lock_guard lock(mutex_);
    return volume_capacity_;
}

bool wyn_directory_stat::is_cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

}  // namespace wyn
