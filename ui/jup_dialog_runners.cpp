/*
 * Connects commands and worker questions to the dialogs that answer them. A typical runner fills
 * the dialog from the command's argument, runs it, and copies the answer back only when it was
 * confirmed; some pass the dialog's own result on instead. Windows that stay open beside the
 * panels are just shown, so their runners return at once. Error and password questions end in a
 * decision on the shared error object, which the asking worker waits for.
 */
#include "ui/jup_dialog_runners.h"

#include <algorithm>
#include <memory>

#include <QMessageBox>
#include <QString>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/bookmark_edit_dialog.h"
#include "ui/dialogs/change_attributes_dialog.h"
#include "ui/dialogs/check_update_dialog.h"
#include "ui/dialogs/choose_drive.h"
#include "ui/dialogs/copy_files_dialog.h"
#include "ui/dialogs/directory_stat_dlg.h"
#include "ui/dialogs/error_report_dlg.h"
#include "ui/dialogs/find_dialog.h"
#include "ui/dialogs/make_directory_dialog.h"
#include "ui/dialogs/net_connection_dialog.h"
#include "ui/dialogs/options_sheet.h"
#include "ui/dialogs/password_confirm_dialog.h"
#include "ui/dialogs/progress_dlg.h"
#include "ui/dialogs/quick_connect_dialog.h"
#include "ui/dialogs/rename_files_dlg.h"
#include "ui/dialogs/select_dlg.h"
#include "ui/dialogs/visited_directory_menu.h"
#include "ui/jq_localize.h"
#include "ui/jup_name_text.h"
#include "ui/jup_plain_text.h"
#include "ui/jup_rect.h"

namespace {

// Confirmed is 0, so a result must be compared with these constants and not tested as a truth
// value.
constexpr int c_confirmed = 0;
constexpr int c_cancelled = 1;

// Overwrites the text's storage before letting it go.
void wipe(std::string& text)
{
    // `clear` only sets the length to 0 and may leave the characters in the buffer, so they are
    // overwritten first.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// Whose password is asked: "Password for USER on HOST" for a server's address, else the
// question's own text (a key file's passphrase says which key and which login).
QString password_prompt(const wyn::wyn_file_exception& question)
{
    // For the authority "user:pw@host:22" the host is "host:22" and the user "user". The last '@'
    // divides them, so a user name may hold one itself, and cutting at the first ':' keeps a
    // password out of the prompt.
    const std::string& path = question.get_path();
    const auto scheme = path.find("://");
    if (scheme == std::string::npos)
        return QString::fromStdString(question.what());
    const auto start = scheme + 3;
    const auto end = path.find('/', start);
    const std::string authority =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto at = authority.rfind('@');
    const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    std::string user = at == std::string::npos ? std::string() : authority.substr(0, at);
    user = user.substr(0, user.find(':'));
    if (user.empty())
        return QStringLiteral("Password for %1").arg(QString::fromStdString(host));
    // Both values go into one `arg` call, so a "%2" inside the user name is not replaced by the
    // host.
    return QStringLiteral("Password for %1 on %2")
        .arg(QString::fromStdString(user), QString::fromStdString(host));
}

void ask_password(PasswordConfirmDialog& dialog, QWidget* parent, wyn::wyn_error& error)
{
    dialog.setPrompt(password_prompt(error.exception));
    const int result = dialog.runModal(parent, PasswordConfirmDialog::mode_password_only);
    // The same dialog can be run for other questions, so this prompt is not left in it.
    dialog.setPrompt(QString());
    if (result != c_confirmed) {
        // Giving up on the password aborts the operation instead of leaving the question open.
        error.set_decision(wyn::action_abort, wyn::wyn_properties());
        return;
    }
    std::string password = dialog.getPassword().toStdString();
    error.set_decision(wyn::action_retry, {{wyn::property_password, password}});
    // The wipe has to follow `set_decision`, which is still given the password from this string.
    wipe(password);
}

}  // namespace

void run_progress_row(ProgressDlg& window, std::shared_ptr<wyn::wyn_progress> progress,
                      bool show)
{
    // The progress object itself tells the window which row to remove, so both calls must get the
    // same one.
    if (show)
        window.addProgressItem(std::move(progress));
    else
        window.removeProgressItem(progress);
}

void run_error_question(ErrorReportDlg& errorDialog, PasswordConfirmDialog& passwordDialog,
                        QWidget* parent, std::shared_ptr<wyn::wyn_error> error)
{
    if (!error)
        return;
    // The idle routine keeps running during a modal run, so a second worker's question can
    // come while the first is still open; it gets a dialog of its own.
    std::unique_ptr<ErrorReportDlg> own_error_dialog;
    // Declared outside the branches so that an extra dialog lives until its modal run has ended.
    std::unique_ptr<PasswordConfirmDialog> own_password_dialog;
    if (error->exception.get_status() != wyn::status_need_password) {
        ErrorReportDlg* dialog = &errorDialog;
        // A visible dialog means that an earlier question is still open in it; running it again
        // would disturb that question.
        if (errorDialog.isVisible()) {
            own_error_dialog = std::make_unique<ErrorReportDlg>();
            dialog = own_error_dialog.get();
        }
        dialog->runModal(parent, error);
        return;
    }
    wyn::guarded([&] {
        PasswordConfirmDialog* dialog = &passwordDialog;
        if (passwordDialog.isVisible()) {
            own_password_dialog = std::make_unique<PasswordConfirmDialog>();
            dialog = own_password_dialog.get();
        }
        ask_password(*dialog, parent, *error);
    }, false);
    // The worker waits for an answer whatever went wrong here.
    if (error->get_decision() == wyn::action_none)
        error->set_decision(wyn::action_abort, wyn::wyn_properties());
}

int run_copy_move_dialog(CopyFilesDialog& dialog, PasswordConfirmDialog& passwordDialog,
                         QWidget* parent, wyn::command::wyn_copy_move_files_arg& arg)
{
    // `arg` is touched only from here on, after the dialog was confirmed.
    if (dialog.runModal(parent, &arg) != c_confirmed)
        return c_cancelled;
    arg = *dialog.getResult();
    wyn::command::wyn_pack_info& pack = arg.pack_info;
    // Wiped before the checks, so a copy, a move or a pack without encryption carries no password
    // along.
    wipe(pack.password);
    if (arg.action != static_cast<std::int32_t>(wyn::wyn_action::pack_files) ||
        !pack.enable_encryption)
        return c_confirmed;
    // Cancelling here cancels the whole command, but `arg` already holds the choices from the
    // first dialog, with an empty password.
    if (passwordDialog.runModal(parent, PasswordConfirmDialog::mode_new_password) !=
        c_confirmed)
        return c_cancelled;
    pack.password = passwordDialog.getPassword().toStdString();
    return c_confirmed;
}

int run_make_directory_dialog(MakeDirectoryDialog& dialog, QWidget* parent,
                              wyn::command::wyn_make_directory_arg& arg)
{
    dialog.directoryName(name_to_text(arg.name));
    if (dialog.runModal(parent) != c_confirmed)
        return c_cancelled;
    // The former name is an input to `text_to_name`, so `arg.name` must not be changed before this
    // call.
    arg.name = text_to_name(dialog.getDirectoryName(), arg.name);
    return c_confirmed;
}

int run_rename_dialog(RenameFilesDlg& dialog, QWidget* parent, wyn::command::wyn_rename_arg& arg)
{
    // The dialog works on `arg` through the pointer and its result is returned unchanged, so its
    // codes have to agree with the constants above.
    return dialog.runModal(parent, &arg);
}

int run_change_attributes_dialog(ChangeAttributesDialog& dialog, QWidget* parent,
                                 wyn::command::wyn_change_files_attributes_arg& arg)
{
    return dialog.runModal(parent, &arg);
}

int run_find_window(FindDialog& window, wyn::command::wyn_find_files_arg& arg)
{
    // The window stays open after this returns; confirmed says only that it was shown, not that a
    // search has ended.
    window.runModeless(arg);
    return c_confirmed;
}

void run_directory_stat_panel(JUPDirectoryStatDlg& panel,
                              std::shared_ptr<wyn::wyn_directory_stat> stat)
{
    panel.showStat(std::move(stat));
}

int run_error_report_alert(QWidget* parent, const std::string& text)
{
    const QString title = localize_load_string("IDS_ERROR_CAPTION", QString());
    // `exec` blocks until the alert is closed, and the pointer then deletes it at once instead of
    // leaving it to the parent.
    std::unique_ptr<QMessageBox> alert(make_alert(parent, title, QString::fromStdString(text)));
    alert->setIcon(QMessageBox::Warning);
    alert->setStandardButtons(QMessageBox::Ok);
    alert->exec();
    return c_confirmed;
}

namespace {

void bring_to_front(QWidget& window)
{
    // Showing does nothing for a window that is already open; raising and activating then bring it
    // forward.
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

void run_options_window(OptionsSheet& window)
{
    // Loading comes before showing, and is repeated when the window is already open.
    window.load();
    bring_to_front(window);
}

void run_about_window(AboutDialog& window)
{
    window.load();
    bring_to_front(window);
}

int run_check_update_dialog(JUPCheckUpdateDialog& dialog, QWidget* parent,
                            std::shared_ptr<wyn::command::wyn_check_update_arg> arg)
{
    return dialog.runModal(parent, std::move(arg));
}

int run_choose_drive_dialog(ChooseDrive& dialog, QWidget* parent,
                            wyn::command::wyn_choose_drive_arg& arg)
{
    // The starting path and the parent's rectangle have to be set before the modal run.
    dialog.setDrivePath(arg.path);
    dialog.setParentRect(convertWynRectToQRect(arg.rect));
    if (dialog.runModal(parent, arg.only_bookmarks) != c_confirmed)
        return c_cancelled;
    arg.path = dialog.drivePath();
    return c_confirmed;
}

int run_visited_directory_menu(QWidget* parent, wyn::command::wyn_visited_dirs_arg& arg)
{
    VisitedDirectoryMenu menu(parent);
    const std::string placeholder = wyn::get_services()->localize.load_string("IDS_NO_DIRECTORY");
    // `DisplayMenu` gives a truth value while callers expect 0 for success, so it is translated
    // and not returned directly.
    return menu.DisplayMenu(arg, placeholder) ? c_confirmed : c_cancelled;
}

int run_select_dialog(SelectDlg& dialog, QWidget* parent, wyn::command::wyn_select_arg& arg)
{
    // The dialog edits a copy, so a cancelled run leaves the caller's argument as it was, whatever
    // was changed meanwhile.
    wyn::command::wyn_select_arg edited = arg;
    if (dialog.runModal(parent, edited) != c_confirmed)
        return c_cancelled;
    arg = edited;
    return c_confirmed;
}

int run_bookmark_dialog(BookmarkEditDialog& dialog, QWidget* parent, const wyn::wyn_rect* rect,
                        wyn::wyn_bookmark& bookmark)
{
    // A null `rect` is passed on as a default rectangle, as the dialog takes one by value or
    // reference and not by pointer.
    if (dialog.runModal(parent, rect ? *rect : wyn::wyn_rect{}, bookmark) != c_confirmed)
        return c_cancelled;
    bookmark = dialog.getBookmark();
    return c_confirmed;
}

int run_connection_dialog(NetConnectionDialog& dialog, QWidget* parent,
                          const wyn::wyn_rect* rect, wyn::net::wyn_net_server_info& info)
{
    // As with bookmarks, `info` is replaced only after confirmation and a null `rect` becomes a
    // default one.
    if (dialog.runModal(parent, rect ? *rect : wyn::wyn_rect{}, info) != c_confirmed)
        return c_cancelled;
    info = dialog.getServerInfo();
    return c_confirmed;
}

int run_quick_connect_dialog(QuickConnectDialog& dialog, QWidget* parent,
                             wyn::net::wyn_net_quick_connect_arg& arg)
{
    return dialog.runModal(parent, arg);
}
