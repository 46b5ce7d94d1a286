// The web-page dialog's bundle: the browser engine is loaded with it, on the first web page
// that the program shows, and not at start.
#include <QPointer>

#include "ui/dialogs/jup_http_dialog.h"
#include "ui/jup_dialog_runners.h"

// Shows the web page of `arg` over `parent` in `*dialog`, made on the first call and kept
// for the next ones (the parent owns it). Returns what the dialog returns.
extern "C" __attribute__((visibility("default"))) int
jup_run_http_dialog(QWidget** dialog, QWidget* parent, wyn::command::wyn_run_http_arg* arg)
{
    auto* window = qobject_cast<JUPHttpDialog*>(*dialog);
    if (!window) {
        window = new JUPHttpDialog(parent);
        *dialog = window;
    }
    return run_http_dialog_window(*window, parent, *arg);
}
