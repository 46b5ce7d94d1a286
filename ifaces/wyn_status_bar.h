// The status bar's model as the panels and the command line reach it.
#pragma once

#include <cstdint>
#include <memory>

namespace wyn {

enum wyn_status_segment : std::int32_t {
    status_segment_cmd_line = 1,
    status_segment_file = 2,
    status_segment_volume = 3,
    status_segment_selection = 4,
};

// The desktop's status bar. Main thread.
class wyn_status_bar_ui {
public:
    // Shows that segment and refills it.
    virtual void set_active_segment(wyn_status_segment segment) = 0;
    virtual wyn_status_segment get_active_segment() = 0;

protected:
    ~wyn_status_bar_ui() = default;
};

// Decides which segment of the status bar fits the active panel. Owned by the processor.
// Main thread.
class wyn_status_bar_face {
public:
    virtual void set_ui(std::shared_ptr<wyn_status_bar_ui> ui) = 0;
    virtual std::shared_ptr<wyn_status_bar_ui> get_ui() = 0;
    virtual void activate_segment(wyn_status_segment segment) = 0;
    // The processor's idle step.
    virtual void on_idle() = 0;

protected:
    ~wyn_status_bar_face() = default;
};

}  // namespace wyn
