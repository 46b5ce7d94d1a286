// The progress window: rows per operation, the bar, cancel, place and size, session logs.
#include <gtest/gtest.h>

#include <memory>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/jq_progress_views.h"
#include "ui/dialogs/progress_dlg.h"
#include "ui/jup_dialog_runners.h"

namespace {

// Feeds progress objects to the progress window and checks what its rows show. run_progress_row
// adds a row for an object with true and takes one away with false, and the window shows, polls
// and hides with its rows. Later changes to an object reach the screen when the window polls; the
// tests call processUpdateTimer themselves, so they need not wait for the timer. Command progress
// gets a row with a bar and a cancel button, network progress one with a session log.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

// Sets no percentage, so a row made from it starts with a busy bar.
std::shared_ptr<wyn::wyn_progress> command_progress(const std::string& caption)
{
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    progress->set_caption(caption);
    return progress;
}

class progress_window_test : public ::testing::Test {
protected:
    progress_window_test()
    {
        jup_test::test_log().clear();
        // A known, visible main window is needed because the progress window places itself
        // relative to it.
        main_window.setGeometry(100, 120, 900, 600);
        main_window.show();
    }

    // Answers null when the row has no controller or when its view is of the other kind, so
    // callers can tell a wrong row type from a wrong text.
    JQProgressCellView* cell(int row) const
    {
        auto* controller = window.progressTable()->rowController(row);
        return controller ? qobject_cast<JQProgressCellView*>(controller->getCellView())
                          : nullptr;
    }
    JQProgressCommandView* session(int row) const
    {
        auto* controller = window.progressTable()->rowController(row);
        return controller ? qobject_cast<JQProgressCommandView*>(controller->getCellView())
                          : nullptr;
    }

    jup_test::test_registry registry;
    QWidget main_window;
    // Declared after main_window, whose address it takes, so it is built later and destroyed
    // first.
    ProgressDlg window{&main_window};
};

TEST_F(progress_window_test, rows_come_and_go_with_their_operations)
{
    EXPECT_FALSE(window.isVisible());
    const auto copy = command_progress("Copying <b>x</b>");
    const auto remove = command_progress("Deleting");
    run_progress_row(window, copy, true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isPolling());
    // Kept to show later that the window shrinks back to exactly this height when the second row
    // goes.
    const int one_row = window.height();

    run_progress_row(window, remove, true);
    EXPECT_EQ(window.progressTable()->numberOfRows(), 2);
    EXPECT_GT(window.height(), one_row);
    ASSERT_NE(cell(0), nullptr);
    EXPECT_EQ(cell(0)->progressText->text(), QStringLiteral("Copying <b>x</b>"));
    EXPECT_EQ(cell(0)->progressText->textFormat(), Qt::PlainText);
    EXPECT_EQ(cell(1)->progressText->text(), QStringLiteral("Deleting"));

    // The first one ends: one row again, same height as before, still centred.
    run_progress_row(window, copy, false);
    EXPECT_EQ(window.progressTable()->numberOfRows(), 1);
    // Rows close up: "Deleting" was row 1 and is now row 0, so a row number is not a lasting
    // handle for an operation.
    EXPECT_EQ(cell(0)->progressText->text(), QStringLiteral("Deleting"));
    EXPECT_EQ(window.height(), one_row);
    const QRect main = main_window.frameGeometry();
    const QRect own = window.frameGeometry();
    // Centres are whole pixels, so windows whose widths differ in parity may be off by one.
    EXPECT_LE(std::abs(own.center().x() - main.center().x()), 1);
    EXPECT_EQ(own.top(), main.top() + 50);

    // An object without a row changes nothing.
    run_progress_row(window, command_progress("Deleting"), false);
    EXPECT_EQ(window.progressTable()->numberOfRows(), 1);

    run_progress_row(window, remove, false);
    EXPECT_EQ(window.progressTable()->numberOfRows(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isPolling());
    EXPECT_FALSE(jup_test::test_log().contains("localize not found"));
}

TEST_F(progress_window_test, same_object_twice_gives_two_rows)
{
    const auto progress = command_progress("Packing");
    run_progress_row(window, progress, true);
    run_progress_row(window, progress, true);
    EXPECT_EQ(window.progressTable()->numberOfRows(), 2);
    // Each end removes a single row, not all rows of the object, so starts and ends have to be
    // paired; the window hides after the second one.
    run_progress_row(window, progress, false);
    EXPECT_EQ(window.progressTable()->numberOfRows(), 1);
    EXPECT_TRUE(window.isVisible());
    run_progress_row(window, progress, false);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(progress_window_test, bar_is_indeterminate_until_a_percentage_arrives)
{
    const auto progress = command_progress("Copying");
    run_progress_row(window, progress, true);
    QProgressBar* bar = cell(0)->progressIndicator;
    EXPECT_EQ(bar->minimum(), 0);
    // A Qt progress bar whose minimum and maximum are both 0 shows a busy animation instead of a
    // share done.
    EXPECT_EQ(bar->maximum(), 0);

    progress->set_details("file1.txt");
    window.processUpdateTimer();
    // New details alone do not end the busy state; that takes a percentage.
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(cell(0)->statusText->text(), QStringLiteral("file1.txt"));

    progress->set_progress(40);
    window.processUpdateTimer();
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 40);

    // Zero is a percentage like any other: the maximum stays 100 and the bar does not go back to
    // busy.
    progress->set_progress(0);
    window.processUpdateTimer();
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(progress_window_test, cancel_only_raises_the_flag)
{
    const auto progress = command_progress("Copying");
    run_progress_row(window, progress, true);
    cell(0)->cancelButton->click();
    EXPECT_TRUE(progress->is_cancelled());
    // The row stays after the click, since it is the end of the operation, reported through
    // run_progress_row, that removes it.
    EXPECT_EQ(window.progressTable()->numberOfRows(), 1);
    EXPECT_TRUE(window.isVisible());
    // The worker learns of it at its next report.
    EXPECT_THROW(progress->set_progress(10), wyn::wyn_exception);
}

TEST_F(progress_window_test, a_session_mark_without_text_is_no_line)
{
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_network);
    // The entry is added before the row exists, so this also covers what the log takes over when
    // its view is first filled.
    progress->add_entry("", wyn::progress_entry_open);
    run_progress_row(window, progress, true);
    JQProgressCommandView* view = session(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->historyTable->count(), 0);
    progress->add_entry("220 ready", wyn::progress_entry_reply);
    window.processUpdateTimer();
    ASSERT_EQ(view->historyTable->count(), 1);
    EXPECT_EQ(view->historyTable->item(0)->text(), QStringLiteral("220 ready"));
}

TEST_F(progress_window_test, session_log_follows_its_end_unless_an_earlier_line_is_chosen)
{
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_network);
    progress->set_caption("ftp://127.0.0.1");
    progress->add_entry("connected", wyn::progress_entry_open);
    run_progress_row(window, progress, true);
    JQProgressCommandView* view = session(0);
    ASSERT_NE(view, nullptr);
    QListWidget* log = view->historyTable;
    EXPECT_EQ(log->count(), 1);

    for (int i = 0; i < 30; ++i) {
        progress->add_entry("LIST " + std::to_string(i), wyn::progress_entry_command);
        progress->add_entry("<b>226</b>", wyn::progress_entry_reply);
    }
    window.processUpdateTimer();
    // One opening line and 30 pairs of command and reply make 1 + 30 * 2 = 61 lines, so row 60 is
    // the last reply. Its tags must come through as plain text.
    ASSERT_EQ(log->count(), 61);
    EXPECT_EQ(log->item(60)->text(), QStringLiteral("<b>226</b>"));
    // Row 1 is "LIST 0", the first command after the opening line, so this fixes the colour of a
    // command line.
    EXPECT_EQ(log->item(1)->background().color(), JQProgressCommandView::entryColor(3));
    const QScrollBar* scroll = log->verticalScrollBar();
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // The last line chosen: still following.
    log->setCurrentRow(60);
    progress->add_entry("QUIT", wyn::progress_entry_command);
    window.processUpdateTimer();
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // An earlier line chosen: the view stays put.
    log->setCurrentRow(2);
    log->scrollToItem(log->item(2));
    // Taken after scrolling to row 2, so any later movement comes from the update and not from the
    // test.
    const int kept = scroll->value();
    progress->add_entry("221 bye", wyn::progress_entry_reply);
    window.processUpdateTimer();
    EXPECT_EQ(log->count(), 63);
    EXPECT_EQ(scroll->value(), kept);
    // Shows that the view really was away from the end; otherwise an unchanged position would
    // prove nothing.
    EXPECT_LT(kept, scroll->maximum());
}

}  // namespace
