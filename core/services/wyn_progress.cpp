/*
 * Keeps the progress state that the thread doing the work and the threads showing it share.
 * Setters and getters lock one mutex, and getters return copies, so a caller can use a caption or
 * the entry list after the lock is gone. Cancelling only raises a flag; the working thread meets
 * it as an exception at its next set_progress call.
 */
#include "wyn_progress.h"

#include <ctime>

#include "wyn_exception.h"

namespace wyn {

wyn_progress::wyn_progress(wyn_progress_type type) : type_(type) {}

void wyn_progress::set_progress(unsigned percent)
{
    std::lock_guard lock(mutex_);
    state_ = 1;
    // Stored before the flag is tested, so the last percentage stays visible after a cancel. The
    // guard frees the mutex when the exception leaves.
    percent_ = percent;
    if (cancelled_)
        throw wyn_exception(status_break_by_user, "break of execution");
}

void wyn_progress::set_caption(const std::string& text)
{
    std::lock_guard lock(mutex_);
    caption_ = text;
}

void wyn_progress::set_details(const std::string& text)
{
    std::lock_guard lock(mutex_);
    details_ = text;
}

void wyn_progress::set_cancelled()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

bool wyn_progress::is_cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

int wyn_progress::get_state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

unsigned wyn_progress::get_percent() const
{
    std::lock_guard lock(mutex_);
    return percent_;
}

std::string wyn_progress::get_caption() const
{
    std::lock_guard lock(mutex_);
    return caption_;
}

std::string wyn_progress::get_details() const
{
    std::lock_guard lock(mutex_);
    return details_;
}

bool wyn_progress::has_entries() const
{
    std::lock_guard lock(mutex_);
    return !entries_.empty();
}

std::list<wyn_progress_entry> wyn_progress::get_entries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

void wyn_progress::add_entry(const std::string& text, wyn_progress_entry_type type)
{
    std::lock_guard lock(mutex_);
    entries_.push_back(wyn_progress_entry{std::time(nullptr), text, type});
}

}  // namespace wyn
