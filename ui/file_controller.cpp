/*
 * Connects the Qt windows of a two-panel file manager with its core. Signals from the window reach
 * processCommand, which focuses a panel when a side is named and hands the action to the
 * processor; the core calls back through the dialog methods, which lend a dialog to a runner
 * function and pass its result back. Windows and widgets are held by QPointer, so code here has to
 * expect null once the main window is destroyed. Slots and timer handlers wrap their calls into
 * the core in wyn::guarded. The object is constructed first, and awakeFromNib then loads the
 * stored tabs.
 */
#include "ui/file_controller.h"

#include <memory>

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

#include "core/panel/wyn_context.h"
#include "core/panel/wyn_tab_sides.h"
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
#include "ui/jq_tab_controller.h"
#include "ui/jup_cmd_line.h"
#include "ui/jup_dialog_runners.h"
#include "ui/jup_files_view.h"
#include "ui/jup_plain_text.h"
#include "ui/jup_rect.h"
#include "ui/jup_status_bar.h"
#include "ui/main_window.h"
#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_log.h"

namespace {

// Set by the constructor; the destructor clears it only while it still points to the object being
// destroyed.
FileController* g_instance = nullptr;

QString translated(const char* key)
{
    return QString::fromStdString(wyn::get_services()->localize.load_string(key));
}

}  // namespace

// Members are initialised in the order in which the header declares them, not in the order written
// here. main_window_ is declared before the dialogs and must stay there, because each of them
// takes it as its parent.
FileController::FileController()
    : main_window_(new MainWindow),
      dlgMakeDirectory_(new MakeDirectoryDialog(main_window_)),
      dlgCopyFiles_(new CopyFilesDialog(main_window_)),
      dlgProgress_(new ProgressDlg(main_window_)),
      dlgErrorReport_(new ErrorReportDlg(main_window_)),
      dlgPassword_(new PasswordConfirmDialog(main_window_)),
      dlgRename_(new RenameFilesDlg(main_window_)),
      dlgChangeAttributes_(new ChangeAttributesDialog(main_window_)),
      dlgFind_(new FindDialog(main_window_)),
      dlgDirectoryStat_(new JUPDirectoryStatDlg(main_window_)),
      dlgChooseDrive_(new ChooseDrive(main_window_)),
      dlgSelect_(new SelectDlg(main_window_)),
      dlgBookmark_(new BookmarkEditDialog(main_window_)),
      dlgConnection_(new NetConnectionDialog(main_window_)),
      dlgQuickConnect_(new QuickConnectDialog(main_window_))
{
    // Closing the window only hides it. The destructor deletes it after the tabs, an order that
    // deletion on close would break.
    main_window_->setAttribute(Qt::WA_DeleteOnClose, false);
    // Set before the window's content is built, so that code called from there can already use
    // getInstance().
    g_instance = this;
    // Fires inside modal dialogs too (their nested event loops run timers), so queued
    // main-thread work keeps running while a dialog is up.
    traverse_timer_.setInterval(100);
    // Qt may shift a coarse timer by about 5 percent to group wake-ups, here 95 to 105 ms, which
    // is enough for idle work.
    traverse_timer_.setTimerType(Qt::CoarseTimer);
    connect(&traverse_timer_, &QTimer::timeout, this, &FileController::processTraverseTimer);
    traverse_timer_.start();
    WYN_LOG(2) << "TIMER: current loop: " << static_cast<const void*>(&traverse_timer_);
    connect(main_window_, &MainWindow::activated, this, &FileController::windowDidBecomeKey);
    // A filter on the application object sees the events of the main thread's objects, so windows
    // created later are covered without registering each one.
    qApp->installEventFilter(this);
    connect(main_window_, &MainWindow::commandTriggered, this,
            &FileController::processCommand);
    main_window_->awakeFromNib();
    loadStatusBar();
    sides_ = std::make_unique<wyn::wyn_tab_sides>();
    // The tab controller works on *sides_ by reference, so the record is created before it and
    // must be destroyed after it. The callback builds the page of each new tab and hands the
    // panel's model back through its last parameter.
    tabs_ = new JQTabController(
        *sides_, main_window_->tabView(wyn::location_left),
        main_window_->tabView(wyn::location_right),
        [this](wyn::wyn_view_location location, unsigned id, QWidget* template_page,
               std::shared_ptr<wyn::wyn_context>& panel) {
            return makePage(location, id, template_page, panel);
        },
        this);
    connect(tabs_, &JQTabController::tabActivated, this, &FileController::onTabActivated);
    // Should the window go first, the panel models must not outlive their views in the tab
    // record: the idle routine would still ask them for their cursor.
    connect(main_window_, &QObject::destroyed, this, [this] {
        // Deleting the controller also clears the QPointer, so the tab operations that test tabs_
        // do nothing from here on. The record follows, as the controller refers to it.
        delete tabs_.data();
        sides_.reset();
    });
}

FileController::~FileController()
{
    // Removed before anything is torn down; otherwise the windows hiding below would still pass
    // through eventFilter while this object is being destroyed.
    qApp->removeEventFilter(this);
    traverse_timer_.stop();
    if (g_instance == this)
        g_instance = nullptr;
    if (status_bar_)
        status_bar_->detach();
    // The tab record goes first, so each panel model goes with its view; the panels
    // unregister from the processor as they go, and the window goes with them.
    delete tabs_.data();
    sides_.reset();
    // Without this, deleting the window would emit destroyed and run the constructor's cleanup
    // lambda, and other window signals could still reach this half-destroyed object.
    disconnect(main_window_, nullptr, this, nullptr);
    // The dialogs are the window's children and are deleted with it. Deleting null does nothing,
    // so a window that has already gone needs no test.
    delete main_window_.data();
}

// Builds the status bar and puts the command line into the place the bar reserves for it. Both are
// remembered through QPointer only, so statusBarController() and cmdLine() return null once the
// widgets are destroyed.
void FileController::loadStatusBar()
{
    auto* bar = new JUPStatusBarController;
    main_window_->setStatusBar(bar);
    status_bar_ = bar;
    auto* field = new JUPCmdLine(bar->cmdLinePlace());
    bar->cmdLinePlace()->layout()->addWidget(field);
    cmd_line_ = field;
    connect(bar, &JUPStatusBarController::segmentActivated, main_window_,
            &MainWindow::highlightStatusButton);
    // The two connections run in opposite directions: the bar's segmentActivated marks a button in
    // the window, and a click on a button selects the segment in the bar. Numbers outside the four
    // known segments are ignored.
    connect(main_window_, &MainWindow::statusButtonClicked, this, [this](int segment) {
        if (!status_bar_)
            return;
        wyn::guarded([&] {
            switch (segment) {
            case wyn::status_segment_cmd_line: status_bar_->activateCmdLine(); break;
            case wyn::status_segment_file: status_bar_->activateFileInfo(); break;
            case wyn::status_segment_volume: status_bar_->activateVolumeInfo(); break;
            case wyn::status_segment_selection: status_bar_->activateSelectionInfo(); break;
            default: break;
            }
        });
    });
    // Runs after the connections above, so that a segment activated while the bar wakes up already
    // reaches its button.
    wyn::guarded([&] {
        bar->awakeFromNib();
        field->registerCmdLine();
    });
}

FileController* FileController::getInstance()
{
    return g_instance;
}

void FileController::awakeFromNib()
{
    // One guard for both sides: a failure restoring the left tabs skips the right ones, and
    // the window keeps whatever tabs were made.
    if (sides_)
        wyn::guarded([&] { sides_->load(); });
    // The last set_focus() wins, so the left side must come second to end up with the focus. When
    // the left side has no tab, getView returns null and the right panel keeps it.
    for (const auto location : {wyn::location_right, wyn::location_left})
        if (JUPFilesView* view = getView(location))
            view->set_focus();
}

JUPStatusBarController* FileController::statusBarController() const
{
    return status_bar_.data();
}

JUPCmdLine* FileController::cmdLine() const
{
    return cmd_line_.data();
}

void FileController::runAction(wyn::wyn_action action)
{
    // The guard matters because this is reached from slots, and Qt does not support exceptions
    // that escape from a slot into its event loop.
    wyn::guarded([&] { wyn::get_services()->processor.run_command(action, {0, false}, {}); });
}

// A negative side means that the command names none and works on the panel that is already active.
// Other values are wyn_view_location numbers. If the named side has no panel, the focus stays
// where it is and the action still runs.
void FileController::processCommand(wyn::wyn_action action, int side)
{
    // The history pop-ups name a side; its panel takes the focus first, so the action works
    // on that side.
    if (side >= 0)
        if (JUPFilesView* view = getView(static_cast<wyn::wyn_view_location>(side)))
            view->set_focus();
    runAction(action);
}

// The timer repeats, so a failure ends only the current round of idle work and the next one starts
// about 100 ms later.
void FileController::processTraverseTimer()
{
    wyn::guarded([] { wyn::get_services()->process_idle(); });
}

// The first activation belongs to the program's start and is only noted. From the second one on,
// the active panel and then the target panel are told that the user has come back; either may be
// absent.
void FileController::windowDidBecomeKey()
{
    if (first_time_activation_) {
        first_time_activation_ = false;
        return;
    }
    WYN_LOG(2) << "activate notification is received";
    wyn::guarded([] {
        auto& processor = wyn::get_services()->processor;
        if (wyn::wyn_context* active = processor.get_active_view())
            active->on_activate_app();
        if (wyn::wyn_context* target = processor.get_target_view())
            target->on_activate_app();
    });
}

// Only watches: each event goes on to the base class, which does not consume it. The hand-over is
// posted with a zero timer because the window is still in the middle of hiding here; giveFocusBack
// then runs from the event loop and sees the settled state. The timer is bound to this object and
// is dropped with it.
bool FileController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only a window that had the activation: one that closes while the user works in
        // another program takes nothing from it.
        if (widget->isWindow() && widget != main_window_ &&
            QApplication::activeWindow() == widget)
            QTimer::singleShot(0, this, &FileController::giveFocusBack);
    } else if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        // The window manager may hand the activation to a window after it was hidden (a
        // progress window that closed as soon as it was shown): it goes back at once.
        auto* widget = static_cast<QWidget*>(watched);
        // isVisible() separates a late activation of a hidden window from the normal activation of
        // a shown one, which must keep it.
        if (widget->isWindow() && widget != main_window_ && !widget->isVisible())
            QTimer::singleShot(0, this, &FileController::giveFocusBack);
    }
    return QObject::eventFilter(watched, event);
}

// Looks at the state again, since things may have changed after the event that posted the call.
// Another visible window of the program keeps the activation; if the main window already has it,
// only the focus is repaired; with no active window or a hidden one, the main window is activated
// first.
void FileController::giveFocusBack()
{
    if (!main_window_ || !main_window_->isVisible())
        return;
    QWidget* active = QApplication::activeWindow();
    if (active && active != main_window_ && active->isVisible())
        return;
    if (!active || !active->isVisible()) {
        WYN_LOG(2) << "the main window takes the activation back";
        main_window_->raise();
        main_window_->activateWindow();
    }
    // A window remembers its focus widget while it is inactive, so the widget used before the
    // dialog opened normally gets the focus back by itself. The panel is focused only when there
    // is no such widget or it is hidden.
    QWidget* focus = main_window_->focusWidget();
    if (focus && focus->isVisible())
        return;
    wyn::guarded([&] {
        if (wyn::wyn_context* panel = wyn::get_services()->processor.get_active_view())
            if (JUPFilesView* view = getView(panel->get_view_location()))
                view->set_focus();
    });
}

// Returns 0 only for the delete button; the other button, Escape and closing the box all give 1.
// Enter confirms, because the delete button is the default.
int FileController::run_delete_dlg(wyn::command::wyn_delete_files_arg& arg)
{
    // The names are shown as they are: markup or percent signs stay unchanged.
    const std::unique_ptr<QMessageBox> box(make_alert(
        main_window_, translated("IDS_DELETE_FILES_CAPTION"),
        QString::fromStdString(wyn::get_services()->localize.get_delete_text(arg.caption))));
    box->setIcon(QMessageBox::Warning);
    QPushButton* confirm = box->addButton(translated("IDS_BUTTON_DELETE"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(translated("IDS_BUTTON_NDELETE"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setEscapeButton(cancel);
    box->exec();
    return box->clickedButton() == confirm ? 0 : 1;
}

int FileController::show_error_report(const std::string& text)
{
    return run_error_report_alert(main_window_, text);
}

// A worker thread may be blocked on this error until it gets a decision, so a path that returns
// early with a valid error has to call set_decision first.
void FileController::on_error_report(std::shared_ptr<wyn::wyn_error> error)
{
    if (!error)
        return;
    if (!dlgErrorReport_ || !dlgPassword_) {
        // No window to ask over (the program is closing): the worker must not wait.
        error->set_decision(wyn::action_abort, {});
        return;
    }
    run_error_question(*dlgErrorReport_, *dlgPassword_, main_window_, std::move(error));
}

// When the dialog has gone with the window, the answer is 1, the same value that run_delete_dlg
// returns for a refusal. The other dialog methods that return a number follow this rule.
int FileController::run_make_directory(wyn::command::wyn_make_directory_arg& arg)
{
    if (!dlgMakeDirectory_)
        return 1;
    return run_make_directory_dialog(*dlgMakeDirectory_, main_window_, arg);
}

// The password dialog is the same instance that on_error_report uses, so both dialogs must still
// exist before the runner may start.
int FileController::run_copy_move_dlg(wyn::command::wyn_copy_move_files_arg& arg)
{
    if (!dlgCopyFiles_ || !dlgPassword_)
        return 1;
    return run_copy_move_dialog(*dlgCopyFiles_, *dlgPassword_, main_window_, arg);
}

FindDialog* FileController::findWindow() const
{
    return dlgFind_.data();
}

JUPDirectoryStatDlg* FileController::directoryStatPanel() const
{
    return dlgDirectoryStat_.data();
}

int FileController::run_rename_dlg(wyn::command::wyn_rename_arg& arg)
{
    if (!dlgRename_)
        return 1;
    return run_rename_dialog(*dlgRename_, main_window_, arg);
}

int FileController::run_change_attributes_dlg(
    wyn::command::wyn_change_files_attributes_arg& arg)
{
    if (!dlgChangeAttributes_)
        return 1;
    return run_change_attributes_dialog(*dlgChangeAttributes_, main_window_, arg);
}

int FileController::run_find_dlg(wyn::command::wyn_find_files_arg& arg)
{
    if (!dlgFind_)
        return 1;
    return run_find_window(*dlgFind_, arg);
}

// There is no result to give back, so the statistics are simply dropped once the panel is gone.
// on_progress does the same.
void FileController::on_directory_stat(std::shared_ptr<wyn::wyn_directory_stat> stat)
{
    if (dlgDirectoryStat_)
        run_directory_stat_panel(*dlgDirectoryStat_, std::move(stat));
}

int FileController::run_choose_drive(wyn::command::wyn_choose_drive_arg& arg)
{
    if (!dlgChooseDrive_)
        return 1;
    return run_choose_drive_dialog(*dlgChooseDrive_, main_window_, arg);
}

// Needs no test for a dialog, because the menu is made anew for each run instead of being kept as
// a member.
int FileController::show_visited_directory_menu(wyn::command::wyn_visited_dirs_arg& arg)
{
    return run_visited_directory_menu(main_window_, arg);
}

int FileController::run_select_dlg(wyn::command::wyn_select_arg& arg)
{
    if (!dlgSelect_)
        return 1;
    return run_select_dialog(*dlgSelect_, main_window_, arg);
}

// The interface carries windows as void*, and the cast back checks nothing: the caller must pass a
// pointer to a QWidget. edit_connection has the same precondition.
int FileController::edit_bookmark(wyn::wyn_bookmark& bookmark, void* parent,
                                  const wyn::wyn_rect* rect)
{
    if (!dlgBookmark_)
        return 1;
    return run_bookmark_dialog(*dlgBookmark_, static_cast<QWidget*>(parent), rect, bookmark);
}

int FileController::edit_connection(wyn::net::wyn_net_server_info& info, void* parent,
                                    const wyn::wyn_rect* rect)
{
    if (!dlgConnection_)
        return 1;
    return run_connection_dialog(*dlgConnection_, static_cast<QWidget*>(parent), rect, info);
}

int FileController::run_quick_connect_dlg(wyn::net::wyn_net_quick_connect_arg& arg)
{
    if (!dlgQuickConnect_)
        return 1;
    return run_quick_connect_dialog(*dlgQuickConnect_, main_window_, arg);
}

void FileController::on_progress(std::shared_ptr<wyn::wyn_progress> progress, bool show)
{
    if (dlgProgress_)
        run_progress_row(*dlgProgress_, std::move(progress), show);
}

void* FileController::get_main_window()
{
    return main_window_.data();
}

// frameGeometry() includes the title bar and borders and is in screen coordinates. Without a
// window the result is an empty rectangle.
wyn::wyn_rect FileController::get_main_window_rect()
{
    if (!main_window_)
        return {};
    return convertQRectToWynRect(main_window_->frameGeometry());
}

int FileController::run_check_update_dlg(
    std::shared_ptr<wyn::command::wyn_check_update_arg> arg)
{
    if (!main_window_)
        return 1;
    // The pointer itself tells whether the dialog has been made: it is null before the first use
    // and again after the dialog is destroyed. The window is tested first because it becomes the
    // parent and so the owner. show_options and show_about work the same way.
    if (!dlgCheckUpdate_)
        dlgCheckUpdate_ = new JUPCheckUpdateDialog(main_window_);
    return run_check_update_dialog(*dlgCheckUpdate_, main_window_, std::move(arg));
}

void FileController::show_options()
{
    if (!main_window_)
        return;
    if (!dlgOptions_)
        dlgOptions_ = new OptionsSheet(main_window_);
    run_options_window(*dlgOptions_);
}

void FileController::show_about()
{
    if (!main_window_)
        return;
    if (!dlgAbout_)
        dlgAbout_ = new AboutDialog(main_window_);
    run_about_window(*dlgAbout_);
}

int FileController::run_http_dialog(wyn::command::wyn_run_http_arg& arg)
{
#if JUP_WEB_DIALOG
    if (!main_window_)
        return 1;
    // The browser engine comes with the dialog's bundle, loaded the first time only.
    using run_proc = int (*)(QWidget**, QWidget*, wyn::command::wyn_run_http_arg*);
    static run_proc run = [] {
        auto& system = wyn::get_services()->system;
        void* handle = system.load_plugin("jup_web");
        void* entry = handle ? system.get_plugin_function(handle, "jup_run_http_dialog") : nullptr;
        if (!entry)
            WYN_LOG(0) << "unable to load jup_web plugin";
        // The cast cannot check the signature. run_proc and the function exported by the plugin
        // must be changed together.
        return reinterpret_cast<run_proc>(entry);
    }();
    if (!run)
        return stand_in_.run_http_dialog(arg);
    // The plugin receives the address of a plain pointer and can store its dialog there. Copying
    // the value back into the QPointer lets the next call offer the same dialog again, or null if
    // it was destroyed in between.
    QWidget* dialog = dlgHttp_;
    const int result = run(&dialog, main_window_, &arg);
    dlgHttp_ = dialog;
    return result;
#else
    // Built without the web engine: answered as cancelled.
    return stand_in_.run_http_dialog(arg);
#endif
}
