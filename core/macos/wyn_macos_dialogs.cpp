/*
 * Answers the core's dialog requests without opening a window: a reported error is logged and
 * answered with cancel, an error question is logged and settled as abort, and the main window is
 * given as null.
 */
#include "core/macos/wyn_macos_dialogs.h"

#include "wyn_log.h"

namespace wyn::macos {

wyn_dlg_result wyn_macos_dialogs::report_error(const wyn_exception& e)
{
    WYN_LOG(0) << "dialogs: report_error: " << e.what();
    return dlg_result_cancel;
}

void wyn_macos_dialogs::show_progress(std::shared_ptr<wyn_progress> progress, bool show)
{
    WYN_LOG(2) << "dialogs: show_progress " << (show ? "on" : "off") << ": "
               << progress->get_caption();
}

void wyn_macos_dialogs::show_error(std::shared_ptr<wyn_error> error)
{
    WYN_LOG(0) << "dialogs: show_error answered abort: " << error->exception.what();
    // The answer travels back inside the shared error object, because this call returns nothing.
    error->set_decision(action_abort);
}

void wyn_macos_dialogs::get_main_window(void*& window)
{
    window = nullptr;
}

bool wyn_macos_dialogs::get_main_window_rect(wyn_rect& rect)
{
    rect = wyn_rect{};
    return true;
}

}  // namespace wyn::macos
