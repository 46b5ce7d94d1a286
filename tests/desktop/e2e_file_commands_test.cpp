// The file commands end to end in the real main window: keys on a panel, the dialogs they
// open, the worker that runs, and the folders afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "core/wyn_context.h"
#include "dialog_driver.h"
#include "mainwin_fixture.h"
#include "support/qt_test_app.h"
#include "ui/cocoa/dialogs/copy_files_dialog.h"
#include "ui/cocoa/dialogs/error_report_dlg.h"
#include "ui/cocoa/dialogs/make_directory_dialog.h"
#include "ui/cocoa/file_controller.h"
#include "ui/cocoa/jup_files_model.h"
#include "ui/cocoa/jup_files_view.h"
#include "ui/cocoa/jup_files_view_p.h"
#include "ui/cocoa/main_window.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

class file_commands : public ::testing::Test {
protected:
    file_commands()
    {
        jup_test::write_file(left_dir / "a.txt", "new a");
        jup_test::write_file(left_dir / "b.txt", "new b");
        jup_test::write_file(right_dir / "b.txt", "old b");
        reg.place_view(1020, left_dir.path(), false);
        reg.place_view(1024, right_dir.path(), false);
        controller = std::make_unique<FileController>();
        reg.reg.dialogs.set_controller(controller.get());
        controller->awakeFromNib();
        window = controller->getMainWindow();
        window->show();
        left = controller->getView(wyn::location_left);
        left->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        left->set_focus();
    }
    ~file_commands() override
    {
        controller.reset();
        reg.reg.dialogs.set_controller(&reg.reg.dialogs.controller);
    }

    // Puts the cursor on `name` and marks it.
    void mark(const std::string& name)
    {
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

    void key(Qt::Key key) { QTest::keyClick(left->listTable(), key); }

    // Runs the event loop (and with it the idle timer) until no command runs any more.
    void wait_for_commands()
    {
        QElapsedTimer clock;
        clock.start();
        do {
            QTest::qWait(50);
        } while (reg.reg.processor.running_count() > 0 && clock.elapsed() < 20000);
        QTest::qWait(200);
        EXPECT_EQ(reg.reg.processor.running_count(), 0u);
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
    jup_test::when_modal<CopyFilesDialog>([](CopyFilesDialog& dialog) {
        dialog.okButton()->click();
    });
    key(Qt::Key_F5);
    wait_for_commands();
    EXPECT_EQ(jup_test::read_file(right_dir / "a.txt"), "new a");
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
    EXPECT_EQ(jup_test::read_file(left_dir / "b.txt"), "new b");
}

TEST_F(file_commands, copy_onto_an_existing_file_asks_and_skip_keeps_the_target)
{
    mark("b.txt");
    jup_test::when_modal<CopyFilesDialog>([](CopyFilesDialog& dialog) {
        // Once the copy dialog has gone, the question about b.txt comes up.
        jup_test::when_modal<ErrorReportDlg>([](ErrorReportDlg& question) {
            for (ErrorButton* button : question.answerButtons())
                if (button->errorAction() == wyn::action_skip) {
                    button->click();
                    return;
                }
            ADD_FAILURE() << "no Skip answer";
            question.close();
        }, &dialog);
        dialog.okButton()->click();
    });
    key(Qt::Key_F5);
    wait_for_commands();
    EXPECT_EQ(jup_test::read_file(right_dir / "b.txt"), "old b");
}

// Home, End, Page Up and Page Down reach the panel through the whole window (menus, tool bar
// and key tables included) and move the cursor in both modes.
TEST_F(file_commands, home_end_and_page_keys_move_the_cursor_in_the_window)
{
    for (int i = 0; i < 6; ++i)
        jup_test::write_file(left_dir / ("more" + std::to_string(i)), "m");
    left->getContext()->reload(0);
    QApplication::processEvents();
    const int last = left->model()->rowCount() - 1;
    ASSERT_GE(last, 7);
    for (bool brief : {false, true}) {
        SCOPED_TRACE(brief ? "brief" : "list");
        left->set_brief_mode(brief);
        QWidget* presentation = left->currentPresentation();
        presentation->setFocus();
        QApplication::processEvents();
        left->set_current_row(1);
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

}  // namespace
