// The find window: its first state and histories, the controls while a search runs, fill and
// go to, and closing during a search.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include "core/commands/wyn_find_command.h"
#include "core/panel/wyn_context.h"
#include "core/settings/wyn_options.h"
#include "support/command_runner.h"
#include "support/cursor_view.h"
#include "support/qt_test_app.h"
#include "ui/dialogs/find_dialog.h"
#include "ui/jup_dialog_runners.h"
#include "ui/jup_files_model.h"
#include "ui/jup_files_view.h"
#include "wyn_dialogs_args.h"

namespace {

// Runs the find window on small folder trees and follows the results into the active panel. The
// window is not modal: opening it returns at once, so the tests work its controls directly and
// then pump events and the traverse queue until the polling has ended and the results are in the
// list. Where the state during a search matters, a gate holds back the listing of one folder, so
// that the search cannot finish before the checks are done.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

namespace fs = std::filesystem;
using wyn::command::wyn_find_command;

// The active panel made here is where "fill" and "go to" take their effect. The three files hold
// different letters, so a content search can tell them apart, and two of them share "readme" in
// their names.
class find_window_test : public ::testing::Test, public jup_test::command_runner {
protected:
    find_window_test()
    {
        jup_test::test_log().clear();
        fs::create_directories(dir / "src/deep");
        jup_test::write_file(dir / "src/readme.txt", "r");
        jup_test::write_file(dir / "src/deep/readme_old.md", "o");
        jup_test::write_file(dir / "src/other.txt", "x");
        active.init(&active_view, nullptr);
        active.set_current_path(dir.path(), 0);
        reg.processor.activate_view(&active);
    }
    // Closing in the destructor body ends a search that a failed test left behind while the panel,
    // the registry and the files it uses still exist.
    ~find_window_test() override { window.close(); }

    // Opens the window for a new command searching `start`.
    std::shared_ptr<wyn_find_command> open(const std::string& start,
                                           std::shared_ptr<wyn::wyn_filesystem> fs = {})
    {
        auto command = std::make_shared<wyn_find_command>(context(start, {}, dir.path(), fs));
        // The argument carries the command both as a plain and as a shared pointer; both must
        // refer to the same object.
        wyn::command::wyn_find_files_arg arg{start, command.get(), command};
        EXPECT_EQ(run_find_window(window, arg), 0);
        return command;
    }

    // Pumps by hand what an application's main loop would do: first Qt's events, among them the
    // window's poll timer, then the traverse queue. Each of the 2000 rounds sleeps 2 ms, so a
    // condition that never holds gives false after 4 seconds at the least, and the test fails
    // instead of hanging.
    bool spin_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            reg.traverse_queue.process_idle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    int results() const { return window.resultList()->getContext()->get_file_count(false); }

    jup_test::cursor_view active_view;
    wyn::wyn_context active{wyn::location_right, true, 51};
    FindDialog window;
};

TEST_F(find_window_test, FirstUseShowsTheDefaultMaskAndNoContentSearch)
{
    open(dir / "src");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.maskBox()->currentText(), QStringLiteral("*.*"));
    EXPECT_EQ(window.textBox()->currentText(), QString());
    for (auto* box : {window.textFlag(), window.caseSensitiveBox(), window.wholeWordBox(),
                      window.scanArchivesBox()})
        EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(window.textBox()->isEnabled());
    EXPECT_FALSE(window.wholeWordBox()->isEnabled());
    window.textFlag()->setChecked(true);
    EXPECT_TRUE(window.textBox()->isEnabled());
    EXPECT_TRUE(window.caseSensitiveBox()->isEnabled());
}

TEST_F(find_window_test, EscapeClosesItWhereverTheFocusIs)
{
    for (const bool in_results : {false, true}) {
        SCOPED_TRACE(in_results ? "focus in the results" : "focus in the mask");
        open(dir / "src");
        window.activateWindow();
        // Focus takes effect only in an active window, so the key must not be sent before the
        // window has become active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* focused = in_results ? static_cast<QWidget*>(window.resultList())
                                      : static_cast<QWidget*>(window.maskBox());
        focused->setFocus();
        // The key goes to the focused child and not to the window, since a combo box or a list
        // could keep Escape for itself.
        QTest::keyClick(focused, Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(find_window_test, ReturnInEitherFieldStartsTheSearch)
{
    for (const bool in_text : {false, true}) {
        SCOPED_TRACE(in_text ? "Return in the text" : "Return in the mask");
        open(dir / "src");
        // Turns on the content search, without which the text field is disabled and could not take
        // the Return.
        window.textFlag()->setChecked(true);
        window.textBox()->setEditText(QStringLiteral("r"));
        QComboBox* field = in_text ? window.textBox() : window.maskBox();
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        // Only readme.txt holds an "r".
        EXPECT_TRUE(spin_until([&] { return !window.isPolling() && results() == 1; }));
        window.close();
    }
}

TEST_F(find_window_test, HistoriesKeepThirtyMostRecentFirst)
{
    // Adds "0" to "30", 31 values for 30 places, so "0" falls out. Using "5" again then moves it
    // to the front instead of adding it twice: the list reads 5, 30, 29 and so on down to 1, still
    // 30 long.
    for (int i = 0; i < 31; ++i) wyn::update_values_list("find.filemasks", std::to_string(i), 30);
    wyn::update_values_list("find.filemasks", "5", 30);
    std::list<std::string> masks;
    reg.options.get_values("find.filemasks", masks);
    ASSERT_EQ(masks.size(), 30u);
    EXPECT_EQ(masks.front(), "5");
    EXPECT_EQ(std::count(masks.begin(), masks.end(), "5"), 1);
    EXPECT_EQ(masks.back(), "1");

    open(dir / "src");
    EXPECT_EQ(window.maskBox()->count(), 30);
    EXPECT_EQ(window.maskBox()->currentText(), QStringLiteral("5"));
}

TEST_F(find_window_test, ControlsRestWhileSearchingAndFillReachesTheActivePanel)
{
    mem->add_file(mem->path("d/a/readme.txt"), "x");
    // Holds the search at d/a until gate.open(), so the controls are sure to be checked while it
    // is still running.
    jup_test::listing_gate gate(*mem, mem->path("d/a"));
    open(mem->path("d"), mem);
    window.maskBox()->setEditText(QStringLiteral("readme"));
    window.searchButton()->click();
    EXPECT_FALSE(window.searchButton()->isEnabled());
    EXPECT_FALSE(window.fillButton()->isEnabled());
    EXPECT_FALSE(window.maskBox()->isEnabled());
    EXPECT_TRUE(window.goButton()->isEnabled());
    EXPECT_TRUE(window.isPolling());
    gate.open();
    ASSERT_TRUE(spin_until([&] { return !window.isPolling(); }));
    EXPECT_TRUE(window.searchButton()->isEnabled());
    // The results are waited for separately; the end of the polling alone is not taken as proof
    // that the list is filled.
    ASSERT_TRUE(spin_until([&] { return results() == 1; }));
    std::list<std::string> masks;
    reg.options.get_values("find.filemasks", masks);
    EXPECT_EQ(masks.front(), "readme");

    window.fillButton()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.hasCommand());
    // Filling hands over the filesystem that was searched along with the results. The window gives
    // up its command and empties its own list.
    EXPECT_EQ(active.get_filesystem(), mem);
    EXPECT_EQ(active.get_file_count(false), 1);
    EXPECT_EQ(results(), 0);
}

TEST_F(find_window_test, FillBeforeAnySearchIsReportedAndTheWindowStays)
{
    open(dir / "src");
    window.fillButton()->click();
    // Comparing the whole list also proves that the message was reported just once.
    EXPECT_EQ(reg.dialogs.reported, std::vector<std::string>{"no filesystem is selected"});
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.hasCommand());
}

TEST_F(find_window_test, GoToOpensTheResultsFolder)
{
    open(dir / "src");
    window.maskBox()->setEditText(QStringLiteral("readme_old"));
    window.searchButton()->click();
    ASSERT_TRUE(spin_until([&] { return !window.isPolling() && results() == 1; }));
    window.resultList()->set_current_row(0);
    window.goButton()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(active.get_current_path(), dir / "src/deep");
    // Opening the folder is not enough: the cursor must also stand on the file that was found.
    EXPECT_EQ(active.get_current_file()->path, dir / "src/deep/readme_old.md");
}

// The results come from many folders: each names its folders from the start folder's own
// name on, cut in the middle when too wide, while the rows stay the files themselves, so that
// a command on a result in the filled panel acts on that very file.
TEST_F(find_window_test, ResultsShowTheirFoldersAndCommandsActOnTheFilesThemselves)
{
    fs::create_directories(dir / "src/deep/er");
    jup_test::write_file(dir / "src/deep/er/readme_last.txt", "l");
    open(dir / "src");
    window.maskBox()->setEditText(QStringLiteral("readme"));
    window.searchButton()->click();
    ASSERT_TRUE(spin_until([&] { return !window.isPolling() && results() == 3; }));

    const JUPFilesModel* model = window.resultList()->model();
    // The checks below read the name from column 0, so they would mean nothing if another
    // attribute stood there.
    ASSERT_EQ(model->attributeOfColumn(0), wyn::attribute_filename);
    std::map<std::string, std::string> shown;  // name shown -> path
    for (int row = 0; row < results(); ++row) {
        shown[model->textAt(row, 0).toStdString()] = model->fileAt(row)->path;
        // The folder part includes its last slash: in "src/deep/readme_old.md" that slash is at
        // index 8, so the length is 9.
        EXPECT_EQ(model->folderLengthAt(row, 0), model->textAt(row, 0).lastIndexOf('/') + 1);
    }
    const std::map<std::string, std::string> expected = {
        {"src/readme.txt", dir / "src/readme.txt"},
        {"src/deep/readme_old.md", dir / "src/deep/readme_old.md"},
        {"src/deep/er/readme_last.txt", dir / "src/deep/er/readme_last.txt"},
    };
    // Comparing maps leaves the order of the rows open, as the search promises none.
    EXPECT_EQ(shown, expected);

    window.fillButton()->click();
    ASSERT_EQ(active.get_file_count(false), 3);
    wyn::wyn_formatter* names = reg.formatter_man.get_formatter(wyn::attribute_filename);
    // Finds the row by the text the panel shows. The loop ends at the first row without a file,
    // and -1 means that the name is not there.
    const auto row_of = [&](const std::string& name) {
        for (int row = 0; auto file = active.get_file(row); ++row)
            if (names->get_text(file) == name) return row;
        return -1;
    };

    // Delete on the cursor's result deletes that file, and no other.
    ASSERT_GE(row_of("src/deep/readme_old.md"), 0);
    active_view.set_current_row(row_of("src/deep/readme_old.md"));
    // The answer to the confirmation has to be ready before the command runs and asks for it.
    reg.dialogs.controller.answer_dialog<wyn::command::wyn_delete_files_arg>(0, [](auto&) {});
    reg.processor.run_command(wyn::wyn_action::delete_files, {}, nullptr);
    ASSERT_TRUE(
        jup_test::pump_until(reg, [&] { return !fs::exists(dir / "src/deep/readme_old.md"); }));
    EXPECT_TRUE(fs::exists(dir / "src/readme.txt"));
    EXPECT_TRUE(fs::exists(dir / "src/deep/er/readme_last.txt"));

    // Copy takes the file itself, its folders below the start as shown.
    const fs::path out = dir / "out";
    // The target lies beside "src", not in it, so the search below cannot find the copies.
    fs::create_directories(out);
    // Filling took the command from the window, so the next search needs the window opened anew.
    open(dir / "src");
    window.maskBox()->setEditText(QStringLiteral("readme_last"));
    window.searchButton()->click();
    ASSERT_TRUE(spin_until([&] { return !window.isPolling() && results() == 1; }));
    window.fillButton()->click();
    active_view.set_current_row(row_of("src/deep/er/readme_last.txt"));
    reg.dialogs.controller.answer_dialog<wyn::command::wyn_copy_move_files_arg>(
        0, [&](wyn::command::wyn_copy_move_files_arg& arg) { arg.target_path = out; });
    reg.processor.run_command(wyn::wyn_action::copy_files, {}, nullptr);
    // The copy is expected with its folders from "src" on, rebuilt under the target, and not as a
    // bare file name.
    ASSERT_TRUE(
        jup_test::pump_until(reg, [&] { return fs::exists(out / "src/deep/er/readme_last.txt"); }));
    EXPECT_EQ(jup_test::read_file(out / "src/deep/er/readme_last.txt"), "l");
    EXPECT_TRUE(fs::exists(dir / "src/deep/er/readme_last.txt"));
}

TEST_F(find_window_test, ClosingDuringASearchWaitsForItThenEmptiesTheList)
{
    mem->add_file(mem->path("d/a/readme.txt"), "x");
    mem->add_file(mem->path("d/b/readme.txt"), "y");
    jup_test::listing_gate gate(*mem, mem->path("d/b"));
    auto command = open(mem->path("d"), mem);
    window.maskBox()->setEditText(QStringLiteral("readme"));
    window.searchButton()->click();
    // Closing has to meet a search that is really under way, so the test first waits until it
    // stands at the gate.
    ASSERT_TRUE(spin_until([&] { return gate.reached(); }));
    // close() blocks this thread until the search has ended, and the search waits for the gate.
    // Only another thread can open it then; opening it after close() would wait forever.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.open();
    });
    window.close();
    EXPECT_FALSE(command->is_running());
    releaser.join();
    // Runs whatever the search had still queued, to show that late results do not fill the emptied
    // list again.
    reg.traverse_queue.process_idle();
    EXPECT_EQ(results(), 0);
    EXPECT_FALSE(window.hasCommand());
}

}  // namespace
