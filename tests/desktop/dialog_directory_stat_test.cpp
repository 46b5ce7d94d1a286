// The directory statistics panel: the texts, the poll, the cancel on close and on a second
// count, and the keys that close it once done.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "core/commands/wyn_directory_stat.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/directory_stat_dlg.h"
#include "ui/jup_dialog_runners.h"

namespace {

// Checks a statistics panel that reads its numbers from a shared object while polling it. No
// counting thread runs here: each test builds the object itself, hands it to
// run_directory_stat_panel and plays the counter by changing the numbers or the progress. What the
// panel made of it is then read from its labels, its polling state and the object's cancel flag.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

// Returns a count under way with one directory and one file, so expected texts start from (1, 1).
// A volume of 0 stands for a capacity that is not known.
std::shared_ptr<wyn::wyn_directory_stat> running_stat(std::uint64_t bytes, std::uint64_t volume)
{
    auto stat = std::make_shared<wyn::wyn_directory_stat>();
    stat->set_root_path_list({"/data/photos", "/data/notes.txt"});
    // The four numbers are edges, not a size: 700 and 500 are right and bottom, which makes the
    // 600 by 400 rectangle the panel is centred on.
    stat->set_selection_rect({100, 100, 700, 500});
    stat->set_volume_capacity(volume);
    stat->inc_dirs_count();
    stat->inc_files_count();
    stat->inc_dirs_capacity(bytes);
    stat->set_directory_progress(wyn::directory_stat_running);
    return stat;
}

class directory_stat_panel_test : public ::testing::Test {
protected:
    directory_stat_panel_test() { jup_test::test_log().clear(); }

    jup_test::test_registry registry;
    JUPDirectoryStatDlg panel;
};

TEST_F(directory_stat_panel_test, ShowsTheCountsAndStopsPollingWhenDone)
{
    auto stat = running_stat(2048, 100 * 1024);
    run_directory_stat_panel(panel, stat);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isPolling());
    EXPECT_EQ(panel.rootsLabel()->text(), QStringLiteral("photos, notes.txt"));
    EXPECT_EQ(panel.sizeLabel()->text().toStdString(),
              registry.localize.format_size(2048) + " (" +
                  registry.localize.format_size_strong(2048) + ")");
    // 2048 of 102400 bytes is exactly 2 percent.
    EXPECT_EQ(panel.volumeUsageLabel()->text().toStdString(), registry.localize.format_percent(2));
    const QPoint offset = panel.frameGeometry().center() - QRect(100, 100, 600, 400).center();
    EXPECT_LE(offset.manhattanLength(), 4);

    stat->inc_files_count();
    stat->set_directory_progress(wyn::directory_stat_done);
    // Calling the poll step directly spares waiting for the timer. It has to take over the last
    // numbers before it stops, hence two files below.
    panel.processUpdateTimer();
    EXPECT_FALSE(panel.isPolling());
    EXPECT_FALSE(panel.indicator()->isVisible());
    EXPECT_EQ(panel.containsLabel()->text().toStdString(),
              registry.localize.format_dirs_files_count(1, 2));
}

TEST_F(directory_stat_panel_test, LessThanOnePercentAndUnknownVolumes)
{
    const std::string less = registry.localize.load_string("IDS_DIR_SPACE_LESS_THAN_ONE_PERCENT");
    ASSERT_FALSE(less.empty());
    // 1000 bytes of 2^40 round to nothing, and a capacity of 0 allows no division; both must end
    // in the same text.
    for (auto volume : {std::uint64_t{0}, std::uint64_t{1} << 40}) {
        run_directory_stat_panel(panel, running_stat(1000, volume));
        EXPECT_EQ(panel.volumeUsageLabel()->text().toStdString(), less);
    }
}

TEST_F(directory_stat_panel_test, ASecondCountAndClosingCancel)
{
    auto first = running_stat(1, 0);
    run_directory_stat_panel(panel, first);
    auto second = running_stat(2, 0);
    run_directory_stat_panel(panel, second);
    EXPECT_TRUE(first->is_cancelled());
    EXPECT_FALSE(second->is_cancelled());
    EXPECT_EQ(panel.shownStat(), second);

    // While counting, a Ctrl combination does not close the panel; Escape does, and stops
    // the count.
    QTest::keyClick(&panel, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(second->is_cancelled());
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(second->is_cancelled());
    EXPECT_FALSE(panel.shownStat());
    EXPECT_FALSE(panel.isPolling());
}

TEST_F(directory_stat_panel_test, OnceDoneEscapeOrACtrlCombinationCloses)
{
    for (auto key :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        auto stat = running_stat(1, 0);
        stat->set_directory_progress(wyn::directory_stat_done);
        run_directory_stat_panel(panel, stat);
        // Control pressed alone already carries the Ctrl modifier, yet it is only the start of a
        // combination and must leave the panel open.
        QTest::keyClick(&panel, Qt::Key_Control, Qt::ControlModifier);
        EXPECT_TRUE(panel.isVisible());
        QTest::keyClick(&panel, key.first, key.second);
        EXPECT_FALSE(panel.isVisible());
    }
}

}  // namespace
