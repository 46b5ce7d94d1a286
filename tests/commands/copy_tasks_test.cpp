// Copy and move through transfer tasks and foreign streams (the in-memory file system stands
// for archives and servers): failures at any step never cost a source.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "support/command_runner.h"
#include "support/tree_snapshot.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace {

namespace fs = std::filesystem;
using jup_test::read_file;
using jup_test::snapshot_tree;
using jup_test::write_file;
using wyn::command::wyn_copy_move_command;
using wyn::command::wyn_copy_move_files_arg;

constexpr auto copy = wyn::wyn_action::copy_files;
constexpr auto move = wyn::wyn_action::move_files;

// Each test puts sources into the in-memory `mem` or the local `dir`, chooses with
// `offers_extract`, `offers_pack` and `tasks_confirm` which way the data can travel, may arm a
// fault, queues the dialog answers, and then runs one command. What remains on both sides, what
// was asked or reported, and the log are checked afterwards. Faults and answers must be set before
// `run`, because the command meets them while it works.
class copy_tasks : public ::testing::Test, public jup_test::command_runner {
protected:
    void SetUp() override
    {
        // The log is reached through a free function and not owned by the fixture, so messages of
        // an earlier test could otherwise satisfy a `contains` check here.
        jup_test::test_log().clear();
        fs::create_directories(dir / "dst");
        fs::create_directories(dir / "src");
        mem->add_file(mem->path("src/tree/a"), "alpha");
        mem->add_file(mem->path("src/tree/sub/b"), std::string(150000, 'b'));
        mem->add_file(mem->path("src/tree/sub/c"), "gamma");
    }

    // From the in-memory folder src to the local dst.
    std::shared_ptr<wyn_copy_move_command> from_mem(wyn::wyn_action action,
                                                    const std::vector<std::string>& names)
    {
        return std::make_shared<wyn_copy_move_command>(
            context(mem->path("src"), names, dir / "dst", mem), action, false);
    }

    // Fails `step` for paths ending in `suffix`.
    void fail(const std::string& step, const std::string& suffix,
              wyn::wyn_status status = wyn::status_error_read_data_fault)
    {
        // Captures by value, since the hook is called long after the arguments of `fail` are gone.
        // An empty suffix matches every path, because `ends_with("")` is true.
        const auto hook = [step, suffix, status](const std::string& s, const std::string& p) {
            return s == step && p.ends_with(suffix) ? status : wyn::status_success;
        };
        // Assigning replaces the earlier hook on both file systems, so only the latest `fail` is
        // in force: a test that arms "read" and later "write" has reads working again.
        mem->fault = hook;
        zip->fault = hook;
    }

    // Position of the first such event. An event that did not happen gives the number of events,
    // so an index must also be compared with `events().size()` to prove that it occurred.
    std::size_t event_index(const std::string& event)
    {
        const auto events = mem->events();
        return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) -
                                        events.begin());
    }
};

TEST_F(copy_tasks, AMoveDeletesOnlyWhatTheTaskConfirmedAfterItRan)
{
    fail("task_item", "sub/b");
    answer({wyn::action_skip});
    ASSERT_TRUE(run(from_mem(move, {"tree"})));

    EXPECT_EQ(read_file(dir / "dst/tree/a"), "alpha");
    EXPECT_EQ(read_file(dir / "dst/tree/sub/c"), "gamma");
    EXPECT_FALSE(fs::exists(dir / "dst/tree/sub/b"));
    // The skipped file and every folder above it stay; the others went.
    EXPECT_TRUE(mem->exists(mem->path("src/tree/sub/b")));
    // The folders `sub` and `tree` can't go while `b` is still inside, even though their other
    // files were moved.
    EXPECT_TRUE(mem->exists(mem->path("src/tree/sub")));
    EXPECT_TRUE(mem->exists(mem->path("src/tree")));
    EXPECT_FALSE(mem->exists(mem->path("src/tree/a")));
    EXPECT_FALSE(mem->exists(mem->path("src/tree/sub/c")));
    EXPECT_LT(event_index("run extract"), event_index("run delete"));
    // Needed beside the order check: had no delete run, its index would be the number of events,
    // and "run extract" would still come before it.
    EXPECT_LT(event_index("run delete"), mem->events().size());
}

TEST_F(copy_tasks, ATaskThatConfirmsNothingOrAbortsDeletesNothing)
{
    const auto before = mem->snapshot();
    // The task still extracts the files but confirms none of them, so the move has no proof of
    // arrival and must leave the whole source in place.
    mem->tasks_confirm = false;
    ASSERT_TRUE(run(from_mem(move, {"tree"})));
    EXPECT_EQ(read_file(dir / "dst/tree/a"), "alpha");
    EXPECT_EQ(mem->snapshot().size(), before.size());

    // Clears the result of the first run, so that the second meets no existing targets and its one
    // answer goes to the failing `sub/b`.
    fs::remove_all(dir / "dst/tree");
    mem->tasks_confirm = true;
    fail("task_item", "sub/b");
    answer({wyn::action_abort});
    ASSERT_TRUE(run(from_mem(move, {"tree"})));
    EXPECT_EQ(mem->snapshot().size(), before.size());
    EXPECT_EQ(reg.dialogs.reported.size(), 1u);
    for (const auto& event : mem->events()) EXPECT_FALSE(event.starts_with("delete ")) << event;
}

TEST_F(copy_tasks, APackOntoAnExistingArchiveOrWithoutATaskEndsWithAReport)
{
    write_file(dir / "src/a.txt", "a");
    const std::string archive = wyn::path_api::append_path(dir / "dst", "a.zip", "zip");
    zip->add_file(archive, "old archive");
    const auto zip_before = zip->snapshot();
    const auto src_before = snapshot_tree(dir / "src");

    struct refusal {
        wyn::wyn_action action;
        wyn::wyn_error_action answer;
        bool offers_pack;
    };
    // The first two cases can pack but meet an existing archive, once skipped and once aborted;
    // the third has no pack task at all. All three must end with one report and leave archive and
    // source as they were.
    const refusal cases[] = {
        {wyn::wyn_action::pack_files, wyn::action_skip, true},
        {wyn::wyn_action::pack_files, wyn::action_abort, true},
        {move, wyn::action_skip, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // Reports are counted per case, while `questions` keeps growing over the loop; entry 0
        // checked at the end therefore belongs to the first case.
        reg.dialogs.reported.clear();
        zip->offers_pack = c.offers_pack;
        answer({c.answer});
        auto ctx = context(dir / "src", {"a.txt"}, dir / "dst");
        // The context names the plain folder `dst`; the answered dialog redirects the target to
        // the archive. This is why the command is made with `true` here, unlike in the other
        // tests.
        reg.dialogs.controller.answer_dialog<wyn_copy_move_files_arg>(
            0, [archive](wyn_copy_move_files_arg& arg) { arg.target_path = archive; });
        ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(ctx, c.action, true)));
        EXPECT_EQ(reg.dialogs.reported.size(), 1u);
        EXPECT_EQ(zip->snapshot().size(), zip_before.size());
        EXPECT_EQ(zip->data(archive), "old archive");
        EXPECT_EQ(snapshot_tree(dir / "src"), src_before);
    }
    ASSERT_GE(reg.dialogs.questions.size(), 1u);
    EXPECT_EQ(reg.dialogs.questions[0]->exception.get_status(), wyn::status_error_path_is_exist);
    EXPECT_EQ(reg.dialogs.questions[0]->exception.get_place(), wyn::place_create);
}

TEST_F(copy_tasks, ASkippedReadOrWriteFailsTheFileAndKeepsItsSource)
{
    // Reading from the in-memory side, through streams.
    mem->offers_extract = false;
    // With no extract task offered, the files go through streams, so the fault hits the step
    // "read" instead of "task_item".
    fail("read", "sub/b");
    answer({wyn::action_skip});
    ASSERT_TRUE(run(from_mem(move, {"tree"})));
    EXPECT_FALSE(fs::exists(dir / "dst/tree/sub/b"));
    EXPECT_EQ(read_file(dir / "dst/tree/sub/c"), "gamma");
    EXPECT_EQ(mem->data(mem->path("src/tree/sub/b")), std::string(150000, 'b'));
    EXPECT_TRUE(mem->exists(mem->path("src/tree/sub")));
    EXPECT_FALSE(mem->exists(mem->path("src/tree/a")));

    // Writing to it.
    fs::create_directories(dir / "src/up");
    write_file(dir / "src/up/x", "x");
    write_file(dir / "src/up/y", "y");
    mem->offers_pack = false;
    fail("write", "up/y", wyn::status_error_device_full);
    answer({wyn::action_skip});
    auto ctx = context(dir / "src", {"up"}, mem->path("dst"));
    mem->add_dir(mem->path("dst"));
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(ctx, move, false)));
    EXPECT_EQ(mem->data(mem->path("dst/up/x")), "x");
    // The failed write must not leave a partial `y` at the target, while `x`, which arrived, has
    // lost its source.
    EXPECT_FALSE(mem->exists(mem->path("dst/up/y")));
    EXPECT_FALSE(fs::exists(dir / "src/up/x"));
    EXPECT_EQ(read_file(dir / "src/up/y"), "y");
}

TEST_F(copy_tasks, ModesThatCannotBeSetAreLoggedNotAsked)
{
    write_file(dir / "src/x", "x");
    write_file(dir / "src/y", "y");
    mem->offers_pack = false;
    mem->add_dir(mem->path("dst"));
    // The empty suffix makes `set_attr` fail for both files. No answer is queued, since a lost
    // mode must not lead to a question.
    fail("set_attr", "", wyn::status_error_access_denied);
    auto ctx = context(dir / "src", {"x", "y"}, mem->path("dst"));
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(ctx, copy, false)));
    EXPECT_TRUE(asked().empty());
    EXPECT_TRUE(reg.dialogs.reported.empty());
    EXPECT_EQ(mem->data(mem->path("dst/x")), "x");
    EXPECT_EQ(mem->data(mem->path("dst/y")), "y");
    EXPECT_TRUE(jup_test::test_log().contains("attributes not kept"));
}

TEST_F(copy_tasks, ARenameThatCannotBeDoneFallsBackToCopyAndDelete)
{
    // Either status on renaming the whole folder must lead to the fallback without a question: the
    // tree is copied, then its source deleted.
    for (wyn::wyn_status status :
         {wyn::status_error_different_filesystems, wyn::status_error_sharing_violation}) {
        SCOPED_TRACE(status);
        mem->add_file(mem->path("src/tree/a"), "alpha");
        mem->add_dir(mem->path("other"));
        fail("rename", "src/tree", status);
        auto ctx = context(mem->path("src"), {"tree"}, mem->path("other"), mem);
        ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(ctx, move, false)));
        EXPECT_TRUE(asked().empty());
        EXPECT_EQ(mem->data(mem->path("other/tree/a")), "alpha");
        EXPECT_EQ(mem->data(mem->path("other/tree/sub/c")), "gamma");
        EXPECT_FALSE(mem->exists(mem->path("src/tree")));
        // Prepares the next round: the old target would raise questions about existing files, and
        // the move emptied the source. `a` is put back at the top of the loop.
        mem->remove_tree(mem->path("other"));
        mem->add_file(mem->path("src/tree/sub/b"), "b");
        mem->add_file(mem->path("src/tree/sub/c"), "gamma");
    }
}

TEST_F(copy_tasks, NamesFromTheSourceCannotLeaveTheTarget)
{
    mem->add_file(mem->path("src/box/ok"), "fine");
    // Joined plainly to `dst/box`, this name would land at `dst/evil`, and the next one, with two
    // steps up, at `evil2` beside `dst`.
    mem->add_file(mem->path("src/box/../evil"), "escaped");
    mem->add_file(mem->path("src/box/../../evil2"), "escaped");
    // The same names are tried through an extract task and then through streams, as both ways must
    // refuse them.
    for (bool task : {true, false}) {
        mem->offers_extract = task;
        ASSERT_TRUE(run(from_mem(copy, {"box"})));
        EXPECT_EQ(read_file(dir / "dst/box/ok"), "fine");
        EXPECT_EQ(snapshot_tree(dir / "dst/box").size(), 2u);
        // The counts include the folder itself: `dst`, `box` and `box/ok` make 3, so a stray
        // `dst/evil` would give 4.
        EXPECT_EQ(snapshot_tree(dir / "dst").size(), 3u);
        EXPECT_FALSE(fs::exists(dir / "evil"));
        EXPECT_FALSE(fs::exists(dir / "evil2"));
        EXPECT_TRUE(jup_test::test_log().contains("copy fault"));
        fs::remove_all(dir / "dst/box");
    }
}

// A source that grew after it was listed (an active log): a copy keeps what it read, a move
// asks and deletes nothing.
TEST_F(copy_tasks, ASourceThatChangedIsKeptByACopyAndAskedAboutByAMove)
{
    mem->offers_pack = false;
    mem->add_dir(mem->path("dst"));
    for (auto action : {copy, move}) {
        SCOPED_TRACE(action == copy ? "copy" : "move");
        jup_test::test_log().clear();
        write_file(dir / "src/log", "first line\n");
        auto ctx = context(dir / "src", {"log"}, mem->path("dst"));
        // Must come after the context is made: that was built with 11 bytes in the file, and the
        // command then finds 23.
        write_file(dir / "src/log", "first line\nsecond line\n");
        answer({wyn::action_skip});
        ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(ctx, action, false)));
        EXPECT_EQ(read_file(dir / "src/log"), "first line\nsecond line\n");
        if (action == copy) {
            EXPECT_TRUE(asked().empty());
            EXPECT_EQ(mem->data(mem->path("dst/log")), "first line\nsecond line\n");
            EXPECT_FALSE(jup_test::test_log().contains("move: the source changed"));
            // Without this the move round would meet an existing target and ask about that as
            // well, not only about the changed source.
            mem->remove_tree(mem->path("dst/log"));
        } else {
            ASSERT_EQ(asked(), std::vector{wyn::status_error_sharing_violation});
            EXPECT_FALSE(mem->exists(mem->path("dst/log")));
            EXPECT_TRUE(
                jup_test::test_log().contains("move: the source changed while it was copied: " +
                                              wyn::print::print_path(dir / "src/log")));
        }
    }
}

TEST_F(copy_tasks, ACancelMidCopyKeepsTheOldTargetAndTheSource)
{
    mem->offers_extract = false;
    mem->add_file(mem->path("src/big"), std::string(400000, 'n'));
    write_file(dir / "dst/big", "old");
    auto command = from_mem(move, {"big"});
    std::atomic<int> reads{0};
    mem->fault = [&](const std::string& step, const std::string&) {
        // Cancels once, at the third read, when part of the 400000 bytes has been taken. The hook
        // still returns success, so the copy stops because of the cancel and not because of a read
        // error.
        if (step == "read" && ++reads == 3) command->cancel();
        return wyn::status_success;
    };
    // Agrees to replace the old `big`, so the cancel falls into an overwrite already allowed; the
    // old content must survive even then.
    answer({wyn::action_overwrite});
    ASSERT_TRUE(run(command));
    EXPECT_EQ(read_file(dir / "dst/big"), "old");
    // The folder itself and `big` make 2; a temporary file left by the broken copy would make 3.
    EXPECT_EQ(snapshot_tree(dir / "dst").size(), 2u);
    EXPECT_TRUE(mem->exists(mem->path("src/big")));
    ASSERT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_NE(reg.dialogs.reported[0].find("break of execution"), std::string::npos);
}

}  // namespace
