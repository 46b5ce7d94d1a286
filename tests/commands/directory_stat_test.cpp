// Directory statistics: what is counted, which links are followed, and the cancel.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands/wyn_directory_stat_command.h"
#include "core/panel/wyn_context.h"
#include "support/command_runner.h"
#include "support/cursor_view.h"

namespace {

namespace fs = std::filesystem;
using jup_test::write_file;
using wyn::command::wyn_directory_stat_command;

class directory_stat : public ::testing::Test, public jup_test::command_runner {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        fs::create_directories(dir / "src/top/sub");
        // The three sizes are 1, 10 and 100, so a total of 111 shows which files were counted.
        // Following the link below would add another 1000.
        write_file(dir / "src/top/one", "1");
        write_file(dir / "src/top/ten", "0123456789");
        write_file(dir / "src/top/sub/hundred", std::string(100, 'h'));
        write_file(dir / "outside", std::string(1000, 'o'));
        fs::create_symlink(dir / "outside", dir / "src/top/link_below");
        view.bounds = {100, 200, 500, 600};
    }

    // Shows `current` with `names` selected (none: the cursor's entry) and runs a count.
    std::shared_ptr<wyn_directory_stat_command> count(const std::vector<std::string>& names,
                                                      const std::string& current = {},
                                                      const std::string& cursor = {},
                                                      std::shared_ptr<wyn::wyn_filesystem> fs = {})
    {
        // The command takes its roots from a panel, so a real one is set up over the fake view:
        // first the path, then the selected rows or the cursor row within it.
        panel = std::make_unique<wyn::wyn_context>(wyn::location_left, false, 7);
        panel->init(&view, nullptr);
        panel->set_current_path(current.empty() ? dir / "src" : current, 0);
        // get_file returns null after the last row, which ends the loop. The name is what follows
        // the last slash; without a slash, npos + 1 wraps to 0 and the whole path is used.
        for (int row = 0; auto file = panel->get_file(row); ++row) {
            const std::string name = file->path.substr(file->path.rfind('/') + 1);
            for (const auto& wanted : names)
                if (name == wanted) panel->set_file_selected(row, true);
            if (name == cursor) view.current = row;
        }
        // The context gets no names of its own, so what is counted comes from the panel set as
        // active view.
        auto made = context(current.empty() ? dir / "src" : current, {}, dir.path(), fs);
        made->active_view = panel.get();
        return std::make_shared<wyn_directory_stat_command>(made);
    }

    // Declared before the panel, which was given its address: members are destroyed in reverse
    // order, so the view outlives the panel.
    jup_test::cursor_view view;
    std::unique_ptr<wyn::wyn_context> panel;
};

TEST_F(directory_stat, CountsFoldersFilesAndBytesButNoLinksBelow)
{
    auto command = count({"top"});
    ASSERT_TRUE(run(command));
    auto stat = command->stat();
    ASSERT_TRUE(stat);
    // The selected folder counts itself, so the two folders are top and sub. The three files are
    // one, ten and hundred; link_below is in neither number.
    EXPECT_EQ(stat->dirs_count(), 2u);
    EXPECT_EQ(stat->files_count(), 3u);
    EXPECT_EQ(stat->dirs_capacity(), 111u);
    EXPECT_EQ(stat->directory_progress(), wyn::directory_stat_done);
    EXPECT_GT(stat->volume_capacity(), 0u);
    EXPECT_EQ(stat->root_path_list(), std::list<std::string>{dir / "src/top"});
    EXPECT_EQ(stat->selection_rect().left, 100);
    EXPECT_EQ(reg.dialogs.calls(), std::vector<std::string>{"show_directory_stat"});
    EXPECT_TRUE(jup_test::test_log().contains("calc directory \"" + dir / "src/top" + "\" ..."));
}

// With one root the user has pointed at the link itself, so the folder behind it is counted and
// gives the same 2 folders and 3 files as top. Beside another root the link adds nothing, not even
// a file, and only the 5 bytes of "five" remain.
TEST_F(directory_stat, ASingleLinkRootIsFollowedALinkAmongRootsIsNot)
{
    fs::create_directory_symlink(dir / "src/top", dir / "src/alias");
    auto single = count({}, {}, "alias");
    ASSERT_TRUE(run(single));
    EXPECT_EQ(single->stat()->dirs_count(), 2u);
    EXPECT_EQ(single->stat()->files_count(), 3u);

    write_file(dir / "src/five", "12345");
    auto two = count({"alias", "five"});
    ASSERT_TRUE(run(two));
    EXPECT_EQ(two->stat()->dirs_count(), 0u);
    EXPECT_EQ(two->stat()->files_count(), 1u);
    EXPECT_EQ(two->stat()->dirs_capacity(), 5u);
}

// The gate holds the listing of "big" so that the cancel falls in the middle of the count. Once it
// opens, the count must stop before a or b is added and end without an error dialog.
TEST_F(directory_stat, TheCancelStopsAtTheNextEntryWithALogLineOnly)
{
    mem->add_file(mem->path("d/big/a"), "a");
    mem->add_file(mem->path("d/big/b"), "b");
    jup_test::listing_gate gate(*mem, mem->path("d/big"));
    auto command = count({"big"}, mem->path("d"), {}, mem);
    // Started with invoke() and pumped by hand, because the test has to act between the start and
    // the end of the command.
    command->invoke();
    ASSERT_TRUE(jup_test::pump_until(reg, [&] { return gate.reached(); }));
    // The flag has to be set before the gate opens; otherwise the count could finish first and the
    // result would depend on timing.
    command->stat()->set_cancelled();
    gate.open();
    ASSERT_TRUE(jup_test::pump_until(reg, [&] { return !command->is_running(); }));
    reg.traverse_queue.process_idle();
    // A cancelled count also ends in the done state, so whoever watches the progress sees it
    // finish.
    EXPECT_EQ(command->stat()->directory_progress(), wyn::directory_stat_done);
    EXPECT_EQ(command->stat()->files_count(), 0u);
    EXPECT_TRUE(reg.dialogs.reported.empty());
    EXPECT_TRUE(jup_test::test_log().contains("break of execution"));
}

TEST_F(directory_stat, NoViewStartsNothing)
{
    // This context has no active view, so there is no selection to count: the command ends
    // normally, with no statistics object and no dialog.
    auto made = context(dir / "src", {}, dir.path());
    auto command = std::make_shared<wyn_directory_stat_command>(made);
    ASSERT_TRUE(run(command));
    EXPECT_FALSE(command->stat());
    EXPECT_TRUE(jup_test::test_log().contains("... canceled: no target view"));
    EXPECT_TRUE(reg.dialogs.calls().empty());
}

}  // namespace
