// What the main window controller does for the dialogs service's messages that concern the
// progress window, error questions, the copy/move and make-directory dialogs and error
// alerts. Main thread only. `parent` is the window to run over; it may be null.
//
// Modal runners answer 0 confirmed or 1 cancelled and write the caller's record only as
// each one says.
#pragma once

#include <memory>
#include <string>

#include "wyn_dialogs_args.h"
#include "wyn_net_faces.h"
#include "wyn_exception.h"
#include "wyn_progress.h"

class AboutDialog;
class BookmarkEditDialog;
class ChangeAttributesDialog;
class ChooseDrive;
class CopyFilesDialog;
class ErrorReportDlg;
class FindDialog;
class JUPDirectoryStatDlg;
class JUPCheckUpdateDialog;
class JUPHttpDialog;
class MakeDirectoryDialog;
class NetConnectionDialog;
class OptionsSheet;
class PasswordConfirmDialog;
class ProgressDlg;
class QWidget;
class RenameFilesDlg;
class QuickConnectDialog;
class SelectDlg;

namespace wyn {
class wyn_bookmark;
class wyn_directory_stat;
}

// show_progress: adds (show) or removes (hide) the object's row; returns at once.
void run_progress_row(ProgressDlg& window, std::shared_ptr<wyn::wyn_progress> progress,
                      bool show);

// show_error: asks the question and returns once the error holds an answer, which wakes the
// worker waiting on it. A need-password failure asks for the password (password only):
// cancelled answers abort with no properties, confirmed answers retry with the password as
// property 300. Anything else asks with the error report dialog, whose every way out answers.
void run_error_question(ErrorReportDlg& errorDialog, PasswordConfirmDialog& passwordDialog,
                        QWidget* parent, std::shared_ptr<wyn::wyn_error> error);

// run_copy_move_dlg: cancelled, `arg` is unchanged. Confirmed, `arg` becomes the dialog's
// record; a pack with encryption then asks for a new password (typed twice). That prompt
// cancelled answers 1 and leaves `arg` edited but without a password, so the command does
// nothing; confirmed, the password goes into the pack information. A record without
// encryption never keeps a password.
int run_copy_move_dialog(CopyFilesDialog& dialog, PasswordConfirmDialog& passwordDialog,
                         QWidget* parent, wyn::command::wyn_copy_move_files_arg& arg);

// run_make_directory_dlg: proposes `arg.name`; confirmed, `arg.name` becomes the typed name
// (also an empty one); cancelled, `arg` is unchanged.
int run_make_directory_dialog(MakeDirectoryDialog& dialog, QWidget* parent,
                              wyn::command::wyn_make_directory_arg& arg);

// run_rename_dlg: the dialog writes the chosen algorithm into `arg` (also when cancelled, as
// the option remembers it); the command renames only when confirmed.
int run_rename_dialog(RenameFilesDlg& dialog, QWidget* parent, wyn::command::wyn_rename_arg& arg);

// run_change_attributes_dlg: confirmed, `arg` holds the recursion flag, the set and reset
// masks and the time; cancelled, it is unchanged.
int run_change_attributes_dialog(ChangeAttributesDialog& dialog, QWidget* parent,
                                 wyn::command::wyn_change_files_attributes_arg& arg);

// run_find_dlg: shows the find window for the argument's command and returns 0 at once.
int run_find_window(FindDialog& window, wyn::command::wyn_find_files_arg& arg);

// show_directory_stat: shows the statistics panel for `stat`; returns at once.
void run_directory_stat_panel(JUPDirectoryStatDlg& panel,
                              std::shared_ptr<wyn::wyn_directory_stat> stat);

// report_error: an alert titled with the translated "IDS_ERROR_CAPTION" showing `text`
// literally, with one button. Always 0.
int run_error_report_alert(QWidget* parent, const std::string& text);

// run_options / show_about: the window reloads its controls from the services and comes to
// the front; modeless, returns at once.
void run_options_window(OptionsSheet& window);
void run_about_window(AboutDialog& window);

// run_check_update_dlg: the update dialog over `parent`; 1 at once without an argument, else
// 0 after Download or Ignore and 1 when closed otherwise. `finalize` is called exactly once.
int run_check_update_dialog(JUPCheckUpdateDialog& dialog, QWidget* parent,
                            std::shared_ptr<wyn::command::wyn_check_update_arg> arg);

// run_http_dlg: the web page of `arg.url` over `parent` until an address passes the record's
// test or the user closes it. Always 0; the outcome is in the record's outputs. Only in a
// build with the web engine (JUP_WEB_DIALOG).
int run_http_dialog_window(JUPHttpDialog& dialog, QWidget* parent,
                           wyn::command::wyn_run_http_arg& arg);
// run_choose_drive_dlg: the places list centred on `arg.rect`, bookmarks only when
// `arg.only_bookmarks`; confirmed, `arg.path` becomes the chosen place.
int run_choose_drive_dialog(ChooseDrive& dialog, QWidget* parent,
                            wyn::command::wyn_choose_drive_arg& arg);

// run_visited_dirs_dlg: the history menu at (left, top) of `arg.rect`; 0 with the chosen
// folder in `arg.current`, 1 when closed without a choice.
int run_visited_directory_menu(QWidget* parent, wyn::command::wyn_visited_dirs_arg& arg);

// run_select_dlg: confirmed, `arg` holds the (non-empty) mask and the select choice.
int run_select_dialog(SelectDlg& dialog, QWidget* parent, wyn::command::wyn_select_arg& arg);

// edit_bookmark: confirmed, the bookmark takes the typed name and path.
int run_bookmark_dialog(BookmarkEditDialog& dialog, QWidget* parent, const wyn::wyn_rect* rect,
                        wyn::wyn_bookmark& bookmark);

// edit_connection: confirmed, `info` becomes the edited record.
int run_connection_dialog(NetConnectionDialog& dialog, QWidget* parent,
                          const wyn::wyn_rect* rect, wyn::net::wyn_net_server_info& info);

// run_quick_connect_dlg: confirmed, `arg` holds the address and the keep choice.
int run_quick_connect_dialog(QuickConnectDialog& dialog, QWidget* parent,
                             wyn::net::wyn_net_quick_connect_arg& arg);
