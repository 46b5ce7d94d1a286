// The dialogs service: runs every dialog the core asks for on the main thread.
#pragma once

#include "wyn_faces.h"

namespace wyn::macos {

// Minimal form until the main window controller exists: every dialog answers "cancelled",
// every question abort, and each request is logged.
class wyn_macos_dialogs : public wyn_dialogs_face {
public:
    wyn_dlg_result report_error(const wyn_exception& e) override;
    void show_progress(std::shared_ptr<wyn_progress> progress, bool show) override;
    void show_error(std::shared_ptr<wyn_error> error) override;
    void get_main_window(void*& window) override;
    bool get_main_window_rect(wyn_rect& rect) override;
};

}  // namespace wyn::macos
