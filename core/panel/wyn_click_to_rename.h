// When a click on a panel row opens the name editor, and what the editor selects.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace wyn {

// A second single click on the row that already has the cursor opens the name editor after
// a pause; a click that moves the cursor, a double click or a drag never does. The desktop
// reports the events and runs one single-shot timer for `time_to_next`, whose firing calls
// `on_timer`. Main thread.
class wyn_click_to_rename {
public:
    using clock = std::chrono::steady_clock;
    using clock_function = std::function<clock::time_point()>;

    static constexpr std::chrono::milliseconds c_enable_delay{200};
    static constexpr std::chrono::milliseconds c_rename_delay{500};

    explicit wyn_click_to_rename(clock_function now = clock::now) : now_(std::move(now)) {}

    // After a content change, a move of the cursor, the panel taking the focus, or a double
    // click: renaming is off for a short while.
    void enable_after_delay();
    // At the end of a mouse press on a row: when renaming is on, the editor opens after a
    // pause unless something turns it off meanwhile.
    void run_after_delay();
    // A drag began: renaming is off until the next `enable_after_delay` has run its course.
    void disable();
    // The panel goes away: no timer is left.
    void stop();

    // What is still to come, for the desktop's timer; none when nothing is pending.
    std::optional<clock::duration> time_to_next() const;
    // The timer fired: runs what is due. True when the name editor should open now (on the
    // cursor row).
    bool on_timer();

    bool is_allowed() const { return allowed_; }

private:
    enum class pending { none, enable, rename };

    clock_function now_;
    bool allowed_ = true;
    pending pending_ = pending::none;
    clock::time_point due_{};
};

// The part of `filename` the name editor selects, as a length in bytes from the start: up to
// the last '.', so that typing replaces the name and keeps the extension (0 for a name whose
// only dot leads, like ".profile"). None for a name without a dot: the editor's default.
std::optional<std::size_t> inplace_rename_selection(const std::string& filename);

}  // namespace wyn
