// The main window's tab strips, status bar, command line and filter fields working together
// in the running window: tab actions through the processor, tabs kept from run to run, the
// status bar following the cursor and the command line taking typed letters.
#include <gtest/gtest.h>

#include <algorithm>

#include <list>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/panel/wyn_context.h"
#include "mainwin_fixture.h"
#include "support/qt_test_app.h"
#include "ui/file_controller.h"
#include "ui/jq_tab_view.h"
#include "ui/jup_cmd_line.h"
#include "ui/jup_files_view.h"
#include "ui/jup_status_bar.h"
#include "ui/jup_status_view.h"
#include "ui/main_window.h"

namespace {

// Runs the whole main window against a real folder and checks that its parts agree with each
// other. Each test calls start(), which builds a FileController and shows its window; actions then
// go in through run(), and the results are read back from the tab strips, the active view of the
// processor and the stored options. The registry outlives the controller, so a second start() in
// one test acts as a restart. Prompt and status bar updates come later than the change that causes
// them, so those checks wait in the event loop.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using wyn::location_left;
using wyn::location_right;

// Each test gets its own folder, registry and options, with one tab on each side at the beginning:
// 1020 on the left and 1024 on the right.
class main_window_tabs : public ::testing::Test {
protected:
    // Both sides open the same folder in list mode, so a difference between the panels comes from
    // what the test did. The paths must be in the options before start() builds the window.
    main_window_tabs()
    {
        reg.place_view(1020, folder.dir.path(), false);
        reg.place_view(1024, folder.dir.path(), false);
        // What the program's start-up does: the command line follows the panels' folders.
        reg.reg.processor.init();
    }
    // The controller goes first, while the registry it works with is still there. The dialogs then
    // get the registry's own controller back, so they do not keep a pointer to the destroyed one.
    ~main_window_tabs() override
    {
        controller.reset();
        reg.reg.dialogs.set_controller(&reg.reg.dialogs.controller);
    }

    // Serves for the first run and for a restart. It must return void for ASSERT_TRUE to compile,
    // and a failed assertion there leaves only this function.
    void start()
    {
        // Plain assignment would build the new controller before destroying the old one; the reset
        // makes the first run end before the second begins.
        controller.reset();
        controller = std::make_unique<FileController>();
        reg.reg.dialogs.set_controller(controller.get());
        controller->awakeFromNib();
        // Without a fade a test can read the active segment straight after a click.
        if (JUPStatusBarController* bar = controller->statusBarController())
            bar->setFadeDuration(0);
        // Fetched anew on each start, as the previous pointer belongs to a window of the
        // controller that was just reset.
        window = controller->getMainWindow();
        window->show();
        window->activateWindow();
        // Qt gives a widget keyboard focus only in an active window, and the focus checks depend
        // on that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // The order is that of the strip, with a new tab at the end; the tests compare it exactly.
    std::vector<unsigned> ids(wyn::wyn_view_location location) const
    {
        return controller->getTabViewByLocation(location)->ids();
    }
    // The panel of the selected tab on that side. Ask again after a tab is switched, made or
    // closed, since the answer changes.
    JUPFilesView* panel(wyn::wyn_view_location location) const
    {
        return controller->getView(location);
    }
    // For "left_view_set" this reads "left_view_set.entries", the tab ids kept as strings.
    std::list<std::string> stored(const char* entry)
    {
        std::list<std::string> values;
        reg.reg.options.get_values(std::string(entry) + ".entries", values);
        return values;
    }
    // Runs an action the way a menu item does, on the side whose panel has the focus.
    void run(wyn::wyn_action action, wyn::wyn_view_location side)
    {
        // runAction() is given no side, so the focus set here decides which panel the action works
        // on.
        panel(side)->set_focus();
        controller->runAction(action);
        QApplication::processEvents();
    }
    // Looks through the rows the panel shows at the moment and gives -1 when the file is not among
    // them, which the filter test uses as its proof. Sorting and filtering move rows, so a result
    // should not be kept.
    int row_of(JUPFilesView* view, const std::string& name) const
    {
        auto context = view->getContext();
        for (int row = 0; row < context->get_file_count(true); ++row)
            if (context->get_file(row)->path == folder.dir / name)
                return row;
        return -1;
    }

    // Members are destroyed from the last to the first, so the registry outlives the controller
    // and the folder outlives both.
    mainwin_test::config_home home;
    mainwin_test::fixture_folder folder;
    mainwin_test::registry reg;
    std::unique_ptr<FileController> controller;
    MainWindow* window = nullptr;
};

// Follows the left strip through one round: 1020 alone, 1028 added, next wraps to 1020, previous
// goes back to 1028, and closing that leaves 1020.
TEST_F(main_window_tabs, tab_actions_create_switch_and_close_tabs)
{
    start();
    EXPECT_EQ(ids(location_left), std::vector<unsigned>{1020});
    EXPECT_EQ(ids(location_right), std::vector<unsigned>{1024});
    EXPECT_EQ(panel(location_left)->tag(), 1020u);
    EXPECT_EQ(panel(location_right)->tag(), 1024u);

    run(wyn::wyn_action::action_create_tab, location_left);
    // The new id passes over 1024, which the right side holds: ids are not reused across the two
    // sides.
    EXPECT_EQ(ids(location_left), (std::vector<unsigned>{1020, 1028}));
    EXPECT_EQ(ids(location_right), std::vector<unsigned>{1024});
    JUPFilesView* made = panel(location_left);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->tag(), 1028u);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(reg.reg.processor.get_active_view(), made->getContext().get())
        << "the new tab's panel is the active one";
    EXPECT_EQ(made->getContext()->get_current_path(), folder.dir.path())
        << "the new tab opens the folder of the tab it was made from";
    EXPECT_EQ(stored("left_view_set"), (std::list<std::string>{"1020", "1028"}));
    // Each page has its filter field over the panel.
    QWidget* page = controller->getTabViewByLocation(location_left)->page(1028);
    ASSERT_NE(page, nullptr);
    auto* field = page->findChild<JUPStatusView*>();
    ASSERT_NE(field, nullptr);
    // Widget coordinates grow downwards, so the smaller top is the upper one.
    EXPECT_LT(field->geometry().top(), made->geometry().top());

    // Start-up and the new tab have logged lines too; clearing them means the lines found below
    // come from this switch.
    jup_test::test_log().clear();
    run(wyn::wyn_action::action_activate_next_tab, location_left);
    EXPECT_EQ(panel(location_left)->tag(), 1020u) << "next wraps round";
    const std::string label =
        controller->getTabViewByLocation(location_left)->title(1020).toStdString();
    EXPECT_FALSE(label.empty());
    const auto lines = jup_test::test_log().messages();
    const std::vector<std::string> selected = {
        "tab selected, going to set first responder", "first responder is changed",
        "TAB view is activated: \"" + label + "\", view = 1020"};
    // Each search goes on from the last hit, so the three lines must come in this order, though
    // others may stand between them.
    auto at = lines.begin();
    for (const auto& line : selected) {
        at = std::find(at, lines.end(), line);
        EXPECT_NE(at, lines.end()) << line;
    }
    EXPECT_TRUE(jup_test::test_log().contains("file view resigns responsibilities"));
    EXPECT_EQ(reg.reg.processor.get_active_view(), panel(location_left)->getContext().get());
    // The default of 0 is no tab's id, so a missing entry fails here.
    EXPECT_EQ(reg.reg.options.get_value_int("left_view_set.active", 0), 1020);
    run(wyn::wyn_action::action_activate_prev_tab, location_left);
    EXPECT_EQ(panel(location_left)->tag(), 1028u);

    // Shows that the tab has entries before it is closed; otherwise finding none afterwards would
    // prove nothing.
    EXPECT_NE(reg.reg.options.get_string("view1028.path", ""), "");
    run(wyn::wyn_action::action_delete_tab, location_left);
    EXPECT_EQ(ids(location_left), std::vector<unsigned>{1020});
    EXPECT_EQ(panel(location_left)->tag(), 1020u);
    // The closed tab's own entries go with it; the others stay.
    std::list<std::string> kept;
    reg.reg.options.get_entries("view1028", kept);
    EXPECT_TRUE(kept.empty());
    EXPECT_NE(reg.reg.options.get_string("view1020.path", ""), "");
    EXPECT_EQ(reg.reg.processor.get_active_view(), panel(location_left)->getContext().get());
    EXPECT_EQ(stored("left_view_set"), std::list<std::string>{"1020"});
    // The page goes once the key or menu item that closed it has been handled.
    QTest::qWait(20);
    // The page is looked up by its id, because the old pointer may no longer lead to a live
    // widget.
    EXPECT_TRUE(page == nullptr || controller->getTabViewByLocation(location_left)->page(1028)
                                       == nullptr);

    // A side's last tab stays.
    run(wyn::wyn_action::action_delete_tab, location_left);
    EXPECT_EQ(ids(location_left), std::vector<unsigned>{1020});
    ASSERT_NE(panel(location_left), nullptr);
}

// Only the controller is replaced; the registry and its options stay, and the second window has to
// rebuild its tabs from them.
TEST_F(main_window_tabs, tabs_and_their_folders_survive_a_restart)
{
    start();
    run(wyn::wyn_action::action_create_tab, location_right);
    const unsigned made = panel(location_right)->tag();
    ASSERT_EQ(made, 1028u);
    const std::string documents = folder.dir / "Documents";
    // As opening a folder does: the panel keeps it in its options.
    panel(location_right)->getContext()->set_current_path(
        documents, wyn::reload_store_path | wyn::reload_enter_directory);
    // The first tab is the selected one when the window goes.
    run(wyn::wyn_action::action_activate_next_tab, location_right);
    // The right strip is 1024, 1028 with 1028 selected, so next wraps to 1024.
    ASSERT_EQ(panel(location_right)->tag(), 1024u);
    run(wyn::wyn_action::action_create_tab, location_left);
    run(wyn::wyn_action::action_create_tab, location_left);
    const std::vector<unsigned> left_before = ids(location_left);
    ASSERT_EQ(left_before.size(), 3u);

    controller.reset();
    start();
    EXPECT_EQ(ids(location_left), left_before);
    EXPECT_EQ(ids(location_right), (std::vector<unsigned>{1024, made}));
    EXPECT_EQ(panel(location_right)->tag(), 1024u) << "the stored selection comes back";
    // The tab made last on the left was the selected one when the window went, so it is expected
    // at the end of the strip.
    EXPECT_EQ(panel(location_left)->tag(), left_before.back());
    // The last two actions ran on the left, so the focus was there before the restart.
    EXPECT_TRUE(panel(location_left)->currentPresentation()->hasFocus());
    run(wyn::wyn_action::action_activate_next_tab, location_right);
    ASSERT_EQ(panel(location_right)->tag(), made);
    EXPECT_EQ(panel(location_right)->getContext()->get_current_path(), documents);
    EXPECT_EQ(controller->getTabViewByLocation(location_right)->title(made),
              QStringLiteral("Documents"));
    // A new tab after the restart takes an id no restored tab has.
    run(wyn::wyn_action::action_create_tab, location_right);
    const std::vector<unsigned> right = ids(location_right);
    ASSERT_EQ(right.size(), 3u);
    // Five ids are in use by now, three on the left and two on the right; the two loops cover both
    // sides.
    for (unsigned id : {1020u, 1024u, made})
        EXPECT_NE(right.back(), id);
    for (unsigned id : left_before)
        EXPECT_NE(right.back(), id);
}

TEST_F(main_window_tabs, status_bar_and_command_line_follow_the_active_panel)
{
    start();
    JUPStatusBarController* bar = controller->statusBarController();
    JUPCmdLine* line = controller->cmdLine();
    ASSERT_TRUE(bar && line);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->cmdLinePlace()->isAncestorOf(line));
    JUPFilesView* left = panel(location_left);
    ASSERT_TRUE(left->currentPresentation()->hasFocus());

    // The prompt is the folder's path with ">" after it and is updated later, so the test runs the
    // event loop for up to three seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return line->pathStringValue().toStdString() == folder.dir.path() + ">"; },
        3000))
        << line->pathStringValue().toStdString();

    // The row depends on the sorting, so it is looked up by name.
    const int row = row_of(left, "old.txt");
    ASSERT_GE(row, 0);
    left->set_current_row(row);
    // The status bar follows the active panel from the idle routine.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bar->activeSegmentNumber() == wyn::status_segment_file; }, 3000));
    EXPECT_EQ(bar->fieldText(QStringLiteral("fileName")), QStringLiteral("old.txt"));
    EXPECT_TRUE(window->statusButton(wyn::status_segment_file)->isChecked());
    EXPECT_FALSE(window->statusButton(wyn::status_segment_cmd_line)->isChecked());

    // A status button switches the segment.
    window->statusButton(wyn::status_segment_volume)->click();
    // Read without waiting: the switch must be done by the time click() returns.
    EXPECT_EQ(bar->activeSegmentNumber(), wyn::status_segment_volume);
    EXPECT_TRUE(window->statusButton(wyn::status_segment_volume)->isChecked());
    EXPECT_FALSE(window->statusButton(wyn::status_segment_file)->isChecked());

    // A letter typed on the panel starts the command line with it.
    QTest::keyClick(left->currentPresentation(), Qt::Key_L);
    QApplication::processEvents();
    EXPECT_EQ(line->text(), QStringLiteral("l"));
    EXPECT_TRUE(line->hasFocus());
    // The volume segment was active before the key, so the change can only come from the typing.
    EXPECT_EQ(bar->activeSegmentNumber(), wyn::status_segment_cmd_line);

    // A panel that opens a folder gives the prompt that folder.
    panel(location_right)->set_focus();
    // The left panel stays in the parent folder, so a prompt naming Documents must come from the
    // right one.
    panel(location_right)->getContext()->set_current_path(folder.dir / "Documents", 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return line->pathStringValue().toStdString() == (folder.dir / "Documents") + ">";
        },
        3000))
        << line->pathStringValue().toStdString();
}

TEST_F(main_window_tabs, the_filter_field_narrows_its_panel)
{
    start();
    JUPFilesView* left = panel(location_left);
    auto* field = controller->getTabViewByLocation(location_left)
                      ->currentPage()
                      ->findChild<JUPStatusView*>();
    ASSERT_NE(field, nullptr);
    // The file has to be listed before the filter, or its absence later would mean nothing.
    ASSERT_GE(row_of(left, "old.txt"), 0);
    // The field shows the folder until the user types over it.
    EXPECT_EQ(field->text().toStdString(), folder.dir.path());
    field->setFocus();
    field->clear();
    // "rec" occurs in recent.txt but not in old.txt.
    QTest::keyClicks(field, "rec");
    QApplication::processEvents();
    EXPECT_GE(row_of(left, "recent.txt"), 0);
    EXPECT_EQ(row_of(left, "old.txt"), -1);
    // Both panels show the same folder, so this tells a filter of one panel from a filter of the
    // folder.
    EXPECT_EQ(row_of(panel(location_right), "old.txt") >= 0, true)
        << "the other side keeps its files";

    // The right field's history button pops up the visited folders of the right side.
    auto* right_field = controller->getTabViewByLocation(location_right)
                            ->currentPage()
                            ->findChild<JUPStatusView*>();
    ASSERT_NE(right_field, nullptr);
    ASSERT_NE(right_field->historyAction(), nullptr);
    bool menu_shown = false;
    // trigger() may not return until the menu is closed. The timer is therefore started first, and
    // from within the event loop it notes the menu and closes it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menu_shown = true;
            poll.stop();
            menu->close();
        }
    });
    poll.start(5);
    right_field->historyAction()->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(menu_shown);
    // The left panel was active while the filter was typed, so using the right field has moved the
    // activity across.
    EXPECT_EQ(reg.reg.processor.get_active_view(), panel(location_right)->getContext().get());
}

}  // namespace
