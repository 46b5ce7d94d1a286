// The main window's status bar as the core drives it: which segment shows, and the desktop
// widget that shows it.
#pragma once

#include <cstdint>
#include <memory>

namespace wyn {

// The four segments of the status bar; one shows at a time.
enum wyn_status_segment : std::int32_t {
    status_segment_none = 0,
    status_segment_cmd_line = 1,
    status_segment_file = 2,
    status_segment_volume = 3,
    status_segment_selection = 4,
};

// The desktop's status bar. Main thread only. The model holds it by a shared pointer made
// from the concrete type, which deletes it.
class wyn_status_bar_ui {
public:
    // Shows `segment` and fills it from a fresh `wyn_status_bar_context` of the data source.
    // Asking for the segment that already shows fills it again (the model does so when
    // figures it had to wait for arrive).
    virtual void set_active_segment(wyn_status_segment segment) = 0;
    // The segment that shows now, whoever chose it (the model or the user's status
    // buttons); `status_segment_none` before any.
    virtual wyn_status_segment get_active_segment() = 0;

protected:
    ~wyn_status_bar_ui() = default;
};

// The status-bar model that the processor owns (`get_status_bar`). Main thread only.
class wyn_status_bar_face {
public:
    // The desktop registers its status bar when it loads; empty drops segment changes.
    virtual void set_ui(std::shared_ptr<wyn_status_bar_ui> ui) = 0;
    virtual std::shared_ptr<wyn_status_bar_ui> get_ui() = 0;
    // Shows `segment` now (the command line asks for 1 when typing starts it).
    virtual void activate_segment(wyn_status_segment segment) = 0;
    // From the processor's idle step: follows the active panel and switches the segment when
    // what it shows changed. Never waits for a file system.
    virtual void on_idle() = 0;

protected:
    ~wyn_status_bar_face() = default;
};

}  // namespace wyn
