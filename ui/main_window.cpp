/*
 * Builds the main window in its constructor: two tab views in a splitter, a status row below them,
 * and menus and a tool bar filled from the tables here. Each table item becomes a QAction carrying
 * its action number and side; triggering one only emits `commandTriggered`, so the command itself
 * runs elsewhere. Full screen and quitting are handled in the window. After construction
 * `awakeFromNib` adds the keys to the menu texts, and `setStatusBar` fills the place held open in
 * the status row.
 */
#include "ui/main_window.h"

#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/panel/wyn_action_keys.h"
#include "core/settings/wyn_options_location.h"
#include "ui/image_extractor.h"
#include "ui/jq_localize.h"
#include "ui/jq_tab_view.h"
#include "ui/jup_plain_text.h"
#include "core/desktop/jup_key_translation.h"

namespace {

using enum wyn::wyn_action;

// A separator still has to name an action because `action` has no default; the value is ignored.
// In the tables `connect` is the enumerator brought in by `using enum`, while inside the window's
// methods the same name finds `QObject::connect`.
struct menu_item {
    const char* title;  // null: a separator
    wyn::wyn_action action;
    int side = -1;
};

// `items` does not own its elements: it refers to an array that lives as long as the table entry
// whose braces wrote it, here the whole program.
struct menu_entry {
    const char* title;
    std::initializer_list<menu_item> items;
};

// The titles are the English texts; the window translates them by their derived keys.
const menu_entry c_menus[] = {
    {"File",
     {{"Connect", connect},
      {"Choose Drive", choose_drive},
      {nullptr, connect},
      {"View File", view_file},
      {"Preview File", preview_file},
      {nullptr, connect},
      {"Copy Files", copy_files},
      {"Move Files", move_files},
      {"Pack Files", pack_files},
      {"Rename Files", rename_files},
      {"Create Directory", create_directory},
      {"Delete Files", delete_files},
      {"Change Attributes", change_files_attr},
      {nullptr, connect},
      {"Find Files", find_files},
      {"Directory Statistics", directory_stat},
      {"Run Terminal", run_terminal},
      {"Eject", unmount_volume}}},
    {"Select",
     {{"Select Group", select_group},
      {"Select All", select_all},
      {"Invert Selection", select_invert},
      {nullptr, connect},
      {"Compare Directories", compare_dirs},
      {"Compare and Hide Same", compare_dirs_hide_same},
      {"Filter Files", search_activate}}},
    {"View",
     {{"List", list_view},
      {"Brief", brief_view},
      {nullptr, connect},
      {"Sort by Name", action_sort_by_name},
      {"Sort by Extension", action_sort_by_ext},
      {"Sort by Size", action_sort_by_size},
      {"Sort by Time", action_sort_by_time},
      {nullptr, connect},
      {"Reload", reload}}},
    {"Go",
     {{"Parent Folder", open_parent},
      {"Root Folder", open_root},
      {nullptr, connect},
      {"Left History", visited_dirs, 0},
      {"Right History", visited_dirs, 1},
      {nullptr, connect},
      {"Bookmarks", action_bookmark_list},
      {"Add Bookmark", action_bookmark_add}}},
    {"Tabs",
     {{"New Tab", action_create_tab},
      {"Close Tab", action_delete_tab},
      {"Next Tab", action_activate_next_tab},
      {"Previous Tab", action_activate_prev_tab}}},
    {"Help",
     {{"Preferences", options}, {"Check for Updates", check_update}, {"About", show_about}}},
};

// Largely the menus' action numbers under shorter titles, "Parent" for "Parent Folder".
// `buildToolBar` passes no side on, so an item that needs one cannot simply be added here.
const menu_item c_tool_items[] = {
    {"Choose Drive", choose_drive},   {"Connect", connect},       {"Reload", reload},
    {"Parent", open_parent},          {"Root", open_root},        {nullptr, connect},
    {"View", view_file},              {"Copy", copy_files},       {"Move", move_files},
    {"New Folder", create_directory}, {"Delete", delete_files},   {nullptr, connect},
    {"Find", find_files},             {"Terminal", run_terminal}, {"List", list_view},
    {"Brief", brief_view},
};

// The segment buttons' pictures, off and on, in segment order.
const std::pair<const char*, const char*> c_status_pictures[] = {
    {"status_terminal.png", "status_terminal2.png"},
    {"status_file.png", "status_file2.png"},
    {"status_drive.png", "status_drive2.png"},
    {"status_selection.png", "status_selection2.png"},
};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : JQWindow(parent)
{
    setWindowTitle(QStringLiteral("jUP"));
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splitter_ = new QSplitter(Qt::Horizontal, content);
    // The splitter takes in widgets made as its children in the order they are made: left gets
    // index 0 and right index 1, which the stretch factors below count on.
    tab_left_ = new JQTabView(wyn::location_left, splitter_);
    tab_right_ = new JQTabView(wyn::location_right, splitter_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);
    auto* status_row = new QWidget(content);
    status_row->setObjectName(QStringLiteral("statusRow"));
    status_row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    status_row_ = new QHBoxLayout(status_row);
    status_row_->setContentsMargins(0, 0, 4, 0);
    status_row_->setSpacing(2);
    // A placeholder at index 0 that keeps the buttons at the right edge until `setStatusBar` puts
    // the bar there. Nothing may be added to the row before it.
    status_row_->addStretch(1);
    // The index picks both the button and its pictures, so `c_status_pictures` needs at least as
    // many rows as `status_buttons_` has places.
    for (std::size_t i = 0; i < status_buttons_.size(); ++i) {
        auto* button = new QToolButton(status_row);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // A click leaves the keyboard focus where it was, so typing goes on in the same place.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(16, 16));
        button->setIcon(named_image(QString::fromLatin1(c_status_pictures[i].first)));
        // Segments count from 1: index 0 is segment 1, index 3 is segment 4. That leaves 0 to mean
        // that no segment is shown.
        const int segment = static_cast<int>(i) + 1;
        // The bar decides what shows; the button only asks, so it never toggles itself.
        connect(button, &QToolButton::clicked, this, [this, segment] {
            // A checkable button has already flipped itself when `clicked` arrives. With segment 2
            // shown, a click on 3 checks button 3; this call switches it off again and keeps 2 on.
            // It must come before the signal, or it would undo a highlight that a receiver sets.
            highlightStatusButton(status_segment_shown_);
            emit statusButtonClicked(segment);
        });
        status_buttons_[i] = button;
        status_row_->addWidget(button);
    }
    layout->addWidget(splitter_, 1);
    layout->addWidget(status_row);
    setCentralWidget(content);
    buildMenus();
    buildToolBar();
    resize(1024, 700);
    // The application's own activation, not the window's: closing a dialog or the progress
    // window activates the main window again without the user having been elsewhere.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Leaving the program is reported through the same signal with another state; only
                // the return counts.
                if (state == Qt::ApplicationActive)
                    emit activated();
            });
}

void MainWindow::awakeFromNib()
{
    // The keys go on after the base call because `showMenuKeys` appends them to the text an item
    // has at that moment; a text set later would lose its key.
    JQWindow::awakeFromNib();
    showMenuKeys();
    setFrameAutosaveName(QStringLiteral("Lorvanta Main Window"));
}

// The window is the action's parent, which both owns it and lets `commandActions` find it. The
// number is stored as an int, the form in which `showMenuKeys` reads it back.
QAction* MainWindow::makeCommand(const QString& title, wyn::wyn_action action, int side)
{
    auto* command = new QAction(title, this);
    command->setProperty(c_action_property, static_cast<int>(action));
    command->setProperty(c_side_property, side);
    connect(command, &QAction::triggered, this,
            [this, action, side] { emit commandTriggered(action, side); });
    return command;
}

// Full screen and Quit are added without `makeCommand`: they carry no action number, so
// `commandActions` and `showMenuKeys` pass over them, and they hold a real shortcut of their own.
void MainWindow::buildMenus()
{
    for (const menu_entry& entry : c_menus) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(entry.title));
        for (const menu_item& item : entry.items) {
            if (!item.title)
                menu->addSeparator();
            else
                menu->addAction(makeCommand(QString::fromLatin1(item.title), item.action,
                                            item.side));
        }
        // Compares the table's English title, not the text on display. It runs after the table's
        // items, so the entry ends up last in the menu.
        if (qstrcmp(entry.title, "View") == 0) {
            menu->addSeparator();
            // The desktop's key; no table of the keyboard manager uses it.
            full_screen_ = menu->addAction(QStringLiteral("Enter Full Screen"));
            full_screen_->setShortcut(QKeySequence(Qt::Key_F11));
            connect(full_screen_, &QAction::triggered, this, &MainWindow::toggleFullScreen);
        }
        // Quitting is closing the main window, which ends the program.
        if (menu == menuBar()->actions().first()->menu()) {
            // Chosen by position, not by title: File is the first menu added, and another entry
            // put ahead of it in `c_menus` would receive Quit instead.
            menu->addSeparator();
            QAction* quit = menu->addAction(QStringLiteral("Quit"));
            quit->setShortcut(QKeySequence::Quit);
            // Closing passes through `closeEvent`, so the frame is saved, and a close that is not
            // accepted leaves the program running.
            connect(quit, &QAction::triggered, this, &QWidget::close);
        }
    }
}

void MainWindow::showMenuKeys()
{
    wyn::wyn_service* services = wyn::get_services_insance();
    // Without a service registry the keys of the first scheme are shown.
    const auto scheme =
        services ? services->keyboard_manager.get_scheme() : wyn::keyboard_scheme_1;
    for (QAction* title : menuBar()->actions()) {
        if (!title->menu())
            continue;
        // Goes one level deep: items of a submenu would get no key.
        for (QAction* item : title->menu()->actions()) {
            // The history items open one side's list; their key opens the active side's.
            if (!item->property(c_action_property).isValid() ||
                item->property(c_side_property).toInt() >= 0)
                continue;
            const auto action =
                static_cast<wyn::wyn_action>(item->property(c_action_property).toInt());
            // The text is cut at its first tab before the key is added, so a repeated call
            // replaces the key rather than adding a second one. Qt draws what follows the tab in
            // the shortcut column.
            const QString key = jup_key_text(wyn::key_of_action(scheme, action));
            // Shown as text only: the keyboard manager runs the key, the menu must not.
            if (!key.isEmpty())
                item->setText(item->text().section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') +
                              key);
        }
    }
}

void MainWindow::buildToolBar()
{
    QToolBar* tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("mainToolBar"));
    tools->setMovable(false);
    tools->setFocusPolicy(Qt::NoFocus);
    // The tool bar has its own actions: it is translated apart from the menus.
    for (const menu_item& item : c_tool_items) {
        if (!item.title)
            tools->addSeparator();
        else
            tools->addAction(makeCommand(QString::fromLatin1(item.title), item.action));
    }
}

JQTabView* MainWindow::tabView(wyn::wyn_view_location location) const
{
    // Any location other than the right one yields the left view, so the result is never null once
    // the window is built.
    return location == wyn::location_right ? tab_right_ : tab_left_;
}

void MainWindow::setStatusBar(QWidget* bar)
{
    // Deleted later, so that a bar can be replaced from within one of its own handlers. Deleting
    // the layout item below frees only the row's entry, not the widget.
    if (status_bar_)
        status_bar_->deleteLater();
    status_bar_ = bar;
    if (bar) {
        // Takes the stretch's place, left of the buttons.
        delete status_row_->takeAt(0);
        // Inserting makes the bar a child of the row. Its stretch factor of 1 takes the spare
        // width the placeholder had, which keeps the buttons at the right.
        status_row_->insertWidget(0, bar, 1);
    }
}

QToolButton* MainWindow::statusButton(int segment) const
{
    // Segment 4 maps to index 3; 0 and 5 give nullptr.
    if (segment < 1 || segment > static_cast<int>(status_buttons_.size()))
        return nullptr;
    return status_buttons_[static_cast<std::size_t>(segment - 1)];
}

void MainWindow::highlightStatusButton(int segment)
{
    // Remembered so that a click can restore it. A value outside 1 to 4 matches no button and
    // switches them all off. `setChecked` does not emit `clicked`, so this never re-enters the
    // click handler.
    status_segment_shown_ = segment;
    for (std::size_t i = 0; i < status_buttons_.size(); ++i) {
        const bool on = static_cast<int>(i) + 1 == segment;
        status_buttons_[i]->setChecked(on);
        const auto& pictures = c_status_pictures[i];
        status_buttons_[i]->setIcon(
            named_image(QString::fromLatin1(on ? pictures.second : pictures.first)));
    }
}

// Searches all descendants, so an action number offered in both the menus and the tool bar, such
// as `reload`, comes back as two actions.
QList<QAction*> MainWindow::commandActions() const
{
    QList<QAction*> commands;
    for (QAction* action : findChildren<QAction*>())
        if (action->property(c_action_property).isValid())
            commands.append(action);
    return commands;
}


// The menu text is not touched here: `changeEvent` sets it, so it also follows a change made by
// the window manager.
void MainWindow::toggleFullScreen()
{
    // Only the full-screen bit changes: leaving gives back maximised or the frame as it was.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void MainWindow::changeEvent(QEvent* event)
{
    // `full_screen_` is null until `buildMenus` has run, and a state change may arrive earlier.
    // Minimising passes here as well and merely sets the fitting text again.
    if (event->type() == QEvent::WindowStateChange && full_screen_)
        full_screen_->setText(
            isFullScreen()
                ? localize_load_string("MAIN_MENU_VIEW_EXIT_FULL_SCREEN",
                                       QStringLiteral("Exit Full Screen"))
                : localize_load_string("MAIN_MENU_VIEW_ENTER_FULL_SCREEN",
                                       QStringLiteral("Enter Full Screen")));
    JQWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Saved before the base class decides, so the frame is stored even when the close is then
    // refused.
    support().saveFrame();
    JQWindow::closeEvent(event);
    // Closing the main window ends the program.
    if (event->isAccepted())
        QCoreApplication::quit();
}

QMessageBox* MainWindow::tellWhatIsNotKept(const std::string& settings_file,
                                           const std::string& log_folder)
{
    // An empty notice means there is nothing to tell, and no box is made.
    const std::string notice = wyn::storage_notice(settings_file, log_folder);
    if (notice.empty()) return nullptr;
    auto* box = make_alert(this, QStringLiteral("jup"), QString::fromStdString(notice));
    box->setIcon(QMessageBox::Warning);
    box->setStandardButtons(QMessageBox::Ok);
    // The box deletes itself when closed, so the returned pointer is good only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Unlike `exec`, `open` returns at once and blocks only the parent window, so starting up goes
    // on behind the box.
    box->open();
    return box;
}
