// The file commands end to end in the real main window: keys on a panel, the dialogs they
// open, the worker that runs, and the folders afterwards.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "core/panel/wyn_context.h"
#include "dialog_driver.h"
#include "mainwin_fixture.h"
#include "support/qt_test_app.h"
#include "ui/dialogs/copy_files_dialog.h"
#include "ui/dialogs/error_report_dlg.h"
#include "ui/dialogs/make_directory_dialog.h"
#include "ui/file_controller.h"
#include "ui/jq_tab_view.h"
#include "ui/jup_files_model.h"
#include "ui/jup_files_view.h"
#include "ui/jup_list_table.h"
#include "ui/main_window.h"

namespace {

// Starts a real FileController with its main window over two temporary folders and works it with
// key presses. A test marks a file or puts the cursor on it, arranges the answer to the dialog
// that will open, and then sends the key. Commands run in the background, so wait_for_commands
// spins the event loop until the processor is idle, and only then are the files on disk compared.
// The viewer and preview tests load the built bundles first, and the archive tests enter a zip
// file made by the fixture.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

class file_commands : public ::testing::Test {
protected:
    file_commands()
    {
        jup_test::write_file(left_dir / "a.txt", "new a");
        jup_test::write_file(left_dir / "b.txt", "new b");
        jup_test::write_file(right_dir / "b.txt", "old b");
        ::mkdir((left_dir / "bin").c_str(), 0755);
        // Leaves packed.zip in the left folder and removes its source. zip is run inside src, so
        // the entry is docs/inside.txt without a src prefix. The text has three lines, which the
        // archive tests count and compare.
        EXPECT_EQ(std::system(("cd '" + left_dir.path() +
                               "' && mkdir -p src/docs && printf 'one\\ntwo\\nthree\\n' > "
                               "src/docs/inside.txt && cd src && zip -qr ../packed.zip docs && "
                               "cd .. && rm -r src")
                                  .c_str()),
                  0);
        // The panels are placed before the controller is created, so it starts on the temporary
        // folders. 1020 is the tag of the left panel, which the tab test expects to find again at
        // the end.
        reg.place_view(1020, left_dir.path(), false);
        reg.place_view(1024, right_dir.path(), false);
        controller = std::make_unique<FileController>();
        // The dialogs service must point to the real controller, or the commands would get
        // scripted answers instead of opening dialogs.
        reg.reg.dialogs.set_controller(controller.get());
        controller->awakeFromNib();
        window = controller->getMainWindow();
        window->show();
        left = controller->getView(wyn::location_left);
        left->activateWindow();
        // Key presses and focus depend on an active window, so the fixture waits for it before
        // giving the panel focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        left->set_focus();
    }
    // The service goes back to the registry's own controller, so it does not keep a pointer to the
    // destroyed one.
    ~file_commands() override
    {
        controller.reset();
        reg.reg.dialogs.set_controller(&reg.reg.dialogs.controller);
    }

    // Puts the cursor on `name` and marks it.
    void mark(const std::string& name)
    {
        // The whole path is compared, so a file of the same name in another folder does not match.
        // A missing row records a failure but does not stop the test.
        auto panel = left->getContext();
        for (int row = 0; row < panel->get_file_count(true); ++row) {
            if (panel->get_file(row)->path == left_dir / name) {
                left->set_current_row(row);
                panel->set_file_selected(row, true);
                return;
            }
        }
        ADD_FAILURE() << "no row " << name;
    }

    // Puts the cursor on `name`, marking nothing.
    void put_cursor(const std::string& name)
    {
        auto panel = left->getContext();
        for (int row = 0; row < panel->get_file_count(true); ++row) {
            if (panel->get_file(row)->path == left_dir / name) {
                left->set_current_row(row);
                return;
            }
        }
        ADD_FAILURE() << "no row " << name;
    }

    // Goes to the list table directly, so it suits the list mode and not the brief one.
    void key(Qt::Key key) { QTest::keyClick(left->listTable(), key); }

    // The viewer service loads the viewer and preview bundles built for the program.
    void use_program_bundles()
    {
        // The environment variable must name the folder that holds the built bundles. An ASSERT in
        // a helper ends just the helper, not the test that called it.
        const char* bin = std::getenv("JUP_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        for (const auto& [file, entry] : {std::pair{"/jup_viewer.so", "create_viewer_plugin"},
                                          std::pair{"/jup_preview.so", "create_preview_plugin"}}) {
            // RTLD_NOW makes an unresolved symbol fail here and not later in the middle of a test;
            // RTLD_LOCAL keeps the symbols of one bundle out of the other's way.
            void* handle = ::dlopen((bin + std::string(file)).c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(handle, nullptr) << ::dlerror();
            // Stored under the name of the entry function. The library stays loaded, because the
            // stored address is valid only as long as it is.
            reg.reg.system.bundle_entries[entry] = ::dlsym(handle, entry);
        }
    }

    // The visible top-level window titled `title`, waiting a while for it to come up.
    static QWidget* shown_window(const QString& title, int attempts = 200)
    {
        // The default of 200 attempts at 20 ms waits about four seconds. A caller that expects no
        // window passes 1, which looks once.
        for (int i = 0; i < attempts; ++i) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == title) return widget;
            QTest::qWait(20);
        }
        return nullptr;
    }

    static bool preview_shown()
    {
        // Recognised by its object name, since its title is not a fixed text.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "JUPQuickLook" && widget->isVisible()) return true;
        return false;
    }

    // Runs the event loop (and with it the idle timer) until no command runs any more.
    void wait_for_commands()
    {
        QElapsedTimer clock;
        clock.start();
        // Waits before the first look, because a command started by the last key may not be
        // counted yet. A command that hangs is given up after 20 seconds.
        do {
            QTest::qWait(50);
        } while (reg.reg.processor.running_count() > 0 && clock.elapsed() < 20000);
        // Gives work that follows the end of a command, such as queued events, time to run before
        // the final count.
        QTest::qWait(200);
        EXPECT_EQ(reg.reg.processor.running_count(), 0u);
    }

    // Opens packed.zip in the left panel and puts the cursor on docs/inside.txt there.
    void enter_the_archive()
    {
        // The folder is set before init, so that it is known when the file systems are set up.
        reg.reg.filesystem_man.set_plugin_dir(std::getenv("JUP_BIN_DIR"));
        reg.reg.filesystem_man.init();
        put_cursor("packed.zip");
        key(Qt::Key_Return);
        // Asks the panel for its context on each call, because entering a folder or an archive
        // changes what it shows. The slash before the name makes it match a whole last part: docs
        // is found, but mydocs would not be.
        auto cursor_on = [&](const std::string& name) {
            auto panel = left->getContext();
            for (int row = 0; row < panel->get_file_count(true); ++row)
                if (panel->get_file(row)->path.ends_with("/" + name)) {
                    left->set_current_row(row);
                    return true;
                }
            return false;
        };
        for (const char* name : {"docs", "inside.txt"}) {
            SCOPED_TRACE(name);
            bool found = false;
            // The archive is read in the background, so the row is looked for again every 20 ms,
            // for up to ten seconds.
            for (int i = 0; i < 500 && !found; ++i) {
                QTest::qWait(20);
                found = cursor_on(name);
            }
            ASSERT_TRUE(found);
            // Return opens docs, but inside.txt only gets the cursor, so the caller can send its
            // own key to it.
            if (std::string(name) == "docs") key(Qt::Key_Return);
        }
        EXPECT_TRUE(left->getContext()->get_current_directory().starts_with("zip:/"))
            << left->getContext()->get_current_directory();
    }

    static void press(QMessageBox& box, const QString& text)
    {
        for (QAbstractButton* button : box.buttons())
            if (button->text() == text) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
        box.close();
    }

    // Members are destroyed in reverse order, so the controller goes before the registry it works
    // with, and the folders go after both. window and left are plain pointers into the
    // controller's windows; a test that changes tabs must fetch left again.
    mainwin_test::config_home home;
    jup_test::temp_dir left_dir;
    jup_test::temp_dir right_dir;
    mainwin_test::registry reg;
    std::unique_ptr<FileController> controller;
    MainWindow* window = nullptr;
    JUPFilesView* left = nullptr;
};

TEST_F(file_commands, f5_copies_a_marked_file_to_the_other_panel)
{
    mark("a.txt");
    // Arranged before the key is sent, so the answer is ready when the dialog opens.
    jup_test::when_modal<CopyFilesDialog>([](CopyFilesDialog& dialog) {
        dialog.okButton()->click();
    });
    key(Qt::Key_F5);
    wait_for_commands();
    EXPECT_EQ(jup_test::read_file(right_dir / "a.txt"), "new a");
    // The source must still be there, which tells a copy from a move.
    EXPECT_EQ(jup_test::read_file(left_dir / "a.txt"), "new a");
}

TEST_F(file_commands, f7_makes_a_directory)
{
    jup_test::when_modal<MakeDirectoryDialog>([](MakeDirectoryDialog& dialog) {
        dialog.nameBox()->setEditText(QStringLiteral("made here"));
        dialog.okButton()->click();
    });
    key(Qt::Key_F7);
    wait_for_commands();
    struct stat st {};
    // Must succeed before the mode is read, as a failed stat leaves nothing to check.
    ASSERT_EQ(::stat((left_dir / "made here").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(file_commands, f8_deletes_after_the_confirmation)
{
    mark("a.txt");
    jup_test::when_modal<QMessageBox>([](QMessageBox& box) {
        // The default button confirms.
        box.defaultButton()->click();
    });
    key(Qt::Key_F8);
    wait_for_commands();
    struct stat st {};
    EXPECT_NE(::stat((left_dir / "a.txt").c_str(), &st), 0);
    // Only a.txt was marked, so its neighbour has to survive.
    EXPECT_EQ(jup_test::read_file(left_dir / "b.txt"), "new b");
}

TEST_F(file_commands, copy_onto_an_existing_file_asks_and_skip_keeps_the_target)
{
    mark("b.txt");
    jup_test::when_modal<CopyFilesDialog>([](CopyFilesDialog& dialog) {
        // Once the copy dialog has gone, the question about b.txt comes up.
        jup_test::when_modal<ErrorReportDlg>([](ErrorReportDlg& question) {
            // The button is picked by the action it stands for, so the test does not depend on its
            // caption.
            for (ErrorButton* button : question.answerButtons())
                if (button->errorAction() == wyn::action_skip) {
                    button->click();
                    return;
                }
            ADD_FAILURE() << "no Skip answer";
            question.close();
        }, &dialog);
        // Clicked last: the handler for the question must be waiting before the copy starts. The
        // copy dialog is still open at that time, which is why it is passed along with the
        // handler.
        dialog.okButton()->click();
    });
    key(Qt::Key_F5);
    wait_for_commands();
    EXPECT_EQ(jup_test::read_file(right_dir / "b.txt"), "old b");
}

// The question about a file stays answerable when the tab whose panel started the command is
// closed under it: the answer still reaches the worker, and nothing touches the gone panel.
TEST_F(file_commands, closing_the_tab_under_an_open_question_keeps_the_answer_harmless)
{
    struct answer_case {
        wyn::wyn_error_action answer;
        const char* right_b;
    };
    // Overwrite shows that the answer reaches the worker, since the target changes; Skip shows
    // that the target is left alone.
    const answer_case cases[] = {{wyn::action_overwrite, "new b"}, {wyn::action_skip, "old b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The first round overwrites this file, so the old text is restored for the second.
        jup_test::write_file(right_dir / "b.txt", "old b");
        const unsigned tab = controller->create_tab(wyn::location_left, 0, true);
        ASSERT_NE(tab, 0u);
        // The view is fetched again, because the new tab has a panel of its own; the tag confirms
        // that it is the one in front.
        left = controller->getView(wyn::location_left);
        ASSERT_EQ(left->tag(), tab);
        left->set_focus();
        // The new panel has to list its folder before mark can find a row in it.
        wait_for_commands();
        mark("b.txt");
        bool closed = false;
        jup_test::when_modal<CopyFilesDialog>([&](CopyFilesDialog& dialog) {
            jup_test::when_modal<ErrorReportDlg>([&](ErrorReportDlg& question) {
                // The tab goes while the question is open and the worker waits for its answer. The
                // short wait afterwards lets pending deletions run, so the panel is really gone
                // when the button is clicked.
                controller->remove_tab(tab);
                QTest::qWait(50);
                closed = controller->getTabViewByLocation(wyn::location_left)->page(tab) ==
                         nullptr;
                for (ErrorButton* button : question.answerButtons())
                    if (button->errorAction() == c.answer) {
                        button->click();
                        return;
                    }
                ADD_FAILURE() << "no answer " << c.answer;
                question.close();
            }, &dialog);
            dialog.okButton()->click();
        });
        key(Qt::Key_F5);
        wait_for_commands();
        EXPECT_TRUE(closed);
        // Only the first tab is left, and the new one has disappeared from the list.
        EXPECT_EQ(controller->getTabViewByLocation(wyn::location_left)->ids(),
                  std::vector<unsigned>{1020});
        EXPECT_EQ(jup_test::read_file(right_dir / "b.txt"), c.right_b);
        EXPECT_EQ(jup_test::read_file(left_dir / "b.txt"), "new b");
        // The remaining panel still works.
        left = controller->getView(wyn::location_left);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->tag(), 1020u);
        left->set_focus();
        // Finding a row in the panel shows that it still lists its files.
        mark("a.txt");
    }
}

// Home, End, Page Up and Page Down reach the panel through the whole window (menus, tool bar
// and key tables included) and move the cursor in both modes.
TEST_F(file_commands, home_end_and_page_keys_move_the_cursor_in_the_window)
{
    // Six files join the four entries made by the fixture, which gives the keys some rows to
    // cross.
    for (int i = 0; i < 6; ++i)
        jup_test::write_file(left_dir / ("more" + std::to_string(i)), "m");
    left->getContext()->reload(0);
    QApplication::processEvents();
    const int last = left->model()->rowCount() - 1;
    ASSERT_GE(last, 7);
    for (bool brief : {false, true}) {
        SCOPED_TRACE(brief ? "brief" : "list");
        left->set_brief_mode(brief);
        // Fetched after the mode is set, so the keys go to the widget that is now in use.
        QWidget* presentation = left->currentPresentation();
        presentation->setFocus();
        QApplication::processEvents();
        left->set_current_row(1);
        // Each step starts where the one before ended: from row 1 to the last, to 0, to the last
        // and back to 0. All rows fit on one page, so a page key goes right to the end.
        const std::pair<Qt::Key, int> steps[] = {{Qt::Key_End, last},
                                                 {Qt::Key_Home, 0},
                                                 {Qt::Key_PageDown, last},
                                                 {Qt::Key_PageUp, 0}};
        for (const auto& [pressed, row] : steps) {
            QTest::keyClick(presentation, pressed);
            EXPECT_EQ(left->get_current_row(), row) << "key " << static_cast<int>(pressed);
        }
    }
}

TEST_F(file_commands, f4_views_the_file_and_escape_returns_to_the_panels)
{
    use_program_bundles();
    put_cursor("a.txt");
    key(Qt::Key_F4);
    // A QPointer becomes null when its widget is deleted, so the test can tell a closed window
    // from a destroyed one.
    QPointer<QWidget> viewer = shown_window(QStringLiteral("a.txt"));
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(preview_shown());
    QApplication::setActiveWindow(viewer);
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Escape goes to whatever has the focus, so that has to be inside the viewer and not in the
    // main window.
    EXPECT_EQ(QApplication::focusWidget()->window(), viewer.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Holds if the window is hidden or already deleted. The loop below then waits up to two
    // seconds for the deletion.
    EXPECT_FALSE(viewer && viewer->isVisible());
    // The main window's idle timer disposes of the closed window.
    for (int i = 0; i < 100 && viewer; ++i) QTest::qWait(20);
    EXPECT_FALSE(viewer);

    // The panels take keys again.
    left->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    put_cursor("b.txt");
    key(Qt::Key_F4);
    // A second file opens its own viewer, so closing the first one has not worn out the command.
    QPointer<QWidget> second = shown_window(QStringLiteral("b.txt"));
    ASSERT_TRUE(second);
    second->close();
}

// F3 is the preview command and F4 the view command, as the key table binds them; viewing a
// folder is refused and opens nothing.
TEST_F(file_commands, f3_previews_and_f4_refuses_a_folder)
{
    use_program_bundles();
    put_cursor("bin");
    // Cleared first, so the message found below comes from this key press.
    jup_test::test_log().clear();
    key(Qt::Key_F4);
    QTest::qWait(200);
    EXPECT_TRUE(jup_test::test_log().contains("... canceled: target is directory"));
    // Looks only once, since the wait above has already given a window time to appear.
    EXPECT_EQ(shown_window(QStringLiteral("bin"), 1), nullptr);
    EXPECT_FALSE(preview_shown());

    // The folder that F4 refused can be previewed, and a second F3 hides the preview again.
    key(Qt::Key_F3);
    QTest::qWait(200);
    EXPECT_TRUE(preview_shown());
    key(Qt::Key_F3);
    QTest::qWait(200);
    EXPECT_FALSE(preview_shown());
}

TEST_F(file_commands, f4_views_a_file_inside_an_archive)
{
    use_program_bundles();
    // Stops the test here if the entry was not reached; otherwise F4 would act on some other row.
    ASSERT_NO_FATAL_FAILURE(enter_the_archive());
    key(Qt::Key_F4);
    QPointer<QWidget> viewer = shown_window(QStringLiteral("inside.txt"));
    ASSERT_TRUE(viewer);
    // The status bar's size caption once the rendering is ready.
    bool counted = false;
    // The text is counted after the window opens, so the caption is looked for during up to ten
    // seconds. The entry is one, two and three on a line each, hence 3 lines.
    for (int i = 0; i < 500 && !counted; ++i) {
        for (auto* button : viewer->findChildren<QAbstractButton*>())
            counted = counted || button->text() == "3 lines";
        if (!counted) QTest::qWait(20);
    }
    EXPECT_TRUE(counted);
    viewer->close();
}

TEST_F(file_commands, an_archive_entry_copied_to_the_clipboard_pastes_into_a_local_panel)
{
    ASSERT_NO_FATAL_FAILURE(enter_the_archive());
    // Nothing is marked, so the entry under the cursor is what gets copied.
    QTest::keyClick(left->listTable(), Qt::Key_C, Qt::ControlModifier);
    JUPFilesView* right = controller->getView(wyn::location_right);
    right->set_focus();
    QTest::keyClick(right->listTable(), Qt::Key_V, Qt::ControlModifier);
    wait_for_commands();
    // The pasted file has the unpacked text, and it lies directly in the folder, without docs in
    // its path.
    EXPECT_EQ(jup_test::read_file(right_dir / "inside.txt"), "one\ntwo\nthree\n");
    // A copy: the archive keeps its entry.
    EXPECT_TRUE(left->getContext()->get_current_directory().starts_with("zip:/"));
    EXPECT_NE(left->getContext()->get_file_count(true), 0);
}

}  // namespace
