/*
 * Decides when a click may open the name editor, using one pending action and its due time. Arming
 * an action replaces the one before it, and on_timer carries it out once it is due.
 */
#include "core/panel/wyn_click_to_rename.h"

#include <string>

namespace wyn {

void wyn_click_to_rename::enable_after_delay()
{
    allowed_ = false;
    pending_ = pending::enable;
    due_ = now_() + c_enable_delay;
}

void wyn_click_to_rename::run_after_delay()
{
    // After enable_after_delay at 0 ms, a press at 150 ms is ignored and the enabling stays
    // pending; one at 300 ms is due at 800 ms.
    if (!allowed_)
        return;
    pending_ = pending::rename;
    due_ = now_() + c_rename_delay;
}

void wyn_click_to_rename::disable()
{
    pending_ = pending::none;
    allowed_ = false;
}

void wyn_click_to_rename::stop()
{
    pending_ = pending::none;
}

std::optional<wyn_click_to_rename::clock::duration> wyn_click_to_rename::time_to_next() const
{
    if (pending_ == pending::none)
        return std::nullopt;
    const auto left = due_ - now_();
    // An overdue action gives zero, never a negative wait.
    return left > clock::duration::zero() ? left : clock::duration::zero();
}

bool wyn_click_to_rename::on_timer()
{
    // A timer may fire early (or a stale one late): only what is due counts.
    if (pending_ == pending::none || now_() < due_)
        return false;
    const pending fired = pending_;
    pending_ = pending::none;
    if (fired == pending::enable) {
        allowed_ = true;
        return false;
    }
    return allowed_;
}

std::optional<std::size_t> inplace_rename_selection(const std::string& filename)
{
    const auto dot = filename.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    // "archive.tar.gz" gives 11, the last dot.
    return dot;
}

}  // namespace wyn
