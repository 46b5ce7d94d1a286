// The main window's controller: builds the window's content, drives the core's idle routine,
// turns menu items and tool buttons into action numbers for the processor, and runs the
// dialogs that the core asks for through the dialogs service. Exactly one exists while the
// program runs; everything here runs on the main thread.
#pragma once

#include <array>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "core/desktop/jup_dialogs_controller.h"
#include "core/desktop/jup_scripted_dialogs_controller.h"

namespace wyn {
class wyn_context;
class wyn_tab_sides;
}

class AboutDialog;
class BookmarkEditDialog;
class ChangeAttributesDialog;
class ChooseDrive;
class CopyFilesDialog;
class ErrorReportDlg;
class FindDialog;
class JQTabController;
class JQTabView;
class JUPCheckUpdateDialog;
class JUPCmdLine;
class JUPDirectoryStatDlg;
class JUPFilesView;
class JUPStatusBarController;
class MainWindow;
class MakeDirectoryDialog;
class NetConnectionDialog;
class OptionsSheet;
class PasswordConfirmDialog;
class ProgressDlg;
class RenameFilesDlg;
class QuickConnectDialog;
class SelectDlg;

class FileController : public QObject, public wyn::macos::jup_dialogs_controller {
    Q_OBJECT

public:
    // Builds the main window with its status bar, command line and tab strips and starts the
    // idle timer. The registry must exist; install the controller in the dialogs service
    // before `awakeFromNib`, whose stored tabs are re-created through it.
    FileController();
    ~FileController() override;
    FileController(const FileController&) = delete;
    FileController& operator=(const FileController&) = delete;

    // Restores the stored tabs of both sides and gives the left panel the focus.
    void awakeFromNib();

    // The one controller, null before it exists.
    static FileController* getInstance();
    MainWindow* getMainWindow() const { return main_window_.data(); }
    // The panel of the side's selected tab, null when the side has none.
    JUPFilesView* getView(wyn::wyn_view_location location) const;
    JQTabView* getTabViewByLocation(wyn::wyn_view_location location) const;
    JUPStatusBarController* statusBarController() const;
    JUPCmdLine* cmdLine() const;
    QTimer& traverseTimer() { return traverse_timer_; }
    // Answers every dialog that has no window of its own yet: cancelled, recorded.
    wyn::macos::jup_scripted_dialogs_controller& standIn() { return stand_in_; }
    FindDialog* findWindow() const;
    JUPDirectoryStatDlg* directoryStatPanel() const;

    // Runs an action through the processor; failures stay inside.
    void runAction(wyn::wyn_action action);

    // jup_dialogs_controller
    int run_choose_drive(wyn::command::wyn_choose_drive_arg& arg) override;
    int show_visited_directory_menu(wyn::command::wyn_visited_dirs_arg& arg) override;
    int run_make_directory(wyn::command::wyn_make_directory_arg& arg) override;
    int run_copy_move_dlg(wyn::command::wyn_copy_move_files_arg& arg) override;
    int run_delete_dlg(wyn::command::wyn_delete_files_arg& arg) override;
    int run_change_attributes_dlg(wyn::command::wyn_change_files_attributes_arg& arg) override;
    int run_find_dlg(wyn::command::wyn_find_files_arg& arg) override;
    int run_check_update_dlg(std::shared_ptr<wyn::command::wyn_check_update_arg> arg) override;
    int run_select_dlg(wyn::command::wyn_select_arg& arg) override;
    int run_rename_dlg(wyn::command::wyn_rename_arg& arg) override;
    int show_error_report(const std::string& text) override;
    unsigned create_tab(wyn::wyn_view_location location, unsigned view_id,
                        bool activate) override;
    void remove_tab(unsigned view_id) override;
    void activate_next_tab(wyn::wyn_view_location location, bool forward) override;
    void activate_tab(wyn::wyn_view_location location, unsigned view_id) override;
    unsigned get_active_tab(wyn::wyn_view_location location) override;
    void on_progress(std::shared_ptr<wyn::wyn_progress> progress, bool show) override;
    void on_error_report(std::shared_ptr<wyn::wyn_error> error) override;
    void show_options() override;
    void show_about() override;
    void* get_main_window() override;
    wyn::wyn_rect get_main_window_rect() override;
    void on_directory_stat(std::shared_ptr<wyn::wyn_directory_stat> stat) override;
    int edit_connection(wyn::net::wyn_net_server_info& info, void* parent,
                        const wyn::wyn_rect* rect) override;
    int edit_bookmark(wyn::wyn_bookmark& bookmark, void* parent,
                      const wyn::wyn_rect* rect) override;
    int run_http_dialog(wyn::command::wyn_run_http_arg& arg) override;
    int run_quick_connect_dlg(wyn::net::wyn_net_quick_connect_arg& arg) override;

protected:
    // Sees every window of the program hide: one that had the activation hands it back to the
    // main window (`giveFocusBack`).
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void processTraverseTimer();
    void windowDidBecomeKey();
    void processCommand(wyn::wyn_action action, int side);

private:
    void loadStatusBar();
    // After a window of the program closed while it was active: unless another of the
    // program's windows took the activation, the main window takes it and the panel that
    // had the focus gets it again (the active panel when no widget of the window has it).
    void giveFocusBack();
    // A tab's page: the filter field over the panel.
    QWidget* makePage(wyn::wyn_view_location location, unsigned id, QWidget* template_page,
                      std::shared_ptr<wyn::wyn_context>& panel);
    void onTabActivated(wyn::wyn_view_location location, unsigned id, QWidget* page);
    // The tab shows the last name of its panel's folder.
    void showTitle(wyn::wyn_view_location location, unsigned id);

    QPointer<MainWindow> main_window_;
    // One instance of each dialog, reused for every run; they go with the main window.
    QPointer<MakeDirectoryDialog> dlgMakeDirectory_;
    QPointer<CopyFilesDialog> dlgCopyFiles_;
    QPointer<ProgressDlg> dlgProgress_;
    QPointer<ErrorReportDlg> dlgErrorReport_;
    QPointer<PasswordConfirmDialog> dlgPassword_;
    QPointer<RenameFilesDlg> dlgRename_;
    QPointer<ChangeAttributesDialog> dlgChangeAttributes_;
    QPointer<FindDialog> dlgFind_;
    QPointer<JUPDirectoryStatDlg> dlgDirectoryStat_;
    // Made on first use; they go with the main window.
    QPointer<OptionsSheet> dlgOptions_;
    QPointer<AboutDialog> dlgAbout_;
    QPointer<JUPCheckUpdateDialog> dlgCheckUpdate_;
    // Stays empty in a build without the web engine.
    // The web-page dialog, made by its bundle.
    QPointer<QWidget> dlgHttp_;
    QPointer<ChooseDrive> dlgChooseDrive_;
    QPointer<SelectDlg> dlgSelect_;
    QPointer<BookmarkEditDialog> dlgBookmark_;
    QPointer<NetConnectionDialog> dlgConnection_;
    QPointer<QuickConnectDialog> dlgQuickConnect_;
    QTimer traverse_timer_;
    wyn::macos::jup_scripted_dialogs_controller stand_in_;
    QPointer<JUPStatusBarController> status_bar_;
    QPointer<JUPCmdLine> cmd_line_;
    // The tabs of both sides; the tab controller lives as long as it.
    std::unique_ptr<wyn::wyn_tab_sides> sides_;
    QPointer<JQTabController> tabs_;
    bool first_time_activation_ = true;
};
