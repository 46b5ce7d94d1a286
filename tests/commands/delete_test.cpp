// Delete: the confirmation text, the order of deletion, tasks, links and refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/commands/wyn_delete_command.h"
#include "support/command_runner.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using jup_test::snapshot_tree;
using jup_test::write_file;
using wyn::command::wyn_delete_command;
using wyn::command::wyn_delete_files_arg;

class delete_files : public ::testing::Test, public jup_test::command_runner {
protected:
    void SetUp() override
    {
        // Lines left by an earlier test would satisfy a later contains(), so each test starts with
        // an empty log.
        jup_test::test_log().clear();
        fs::create_directories(dir / "src");
    }

    // Confirms the dialog, keeping what it was shown.
    void confirm()
    {
        // Answer 0 confirms the deletion, while the first test refuses with 1. The argument is
        // copied into `shown`, so the test can look at it once the command has finished.
        reg.dialogs.controller.answer_dialog<wyn_delete_files_arg>(
            0, [this](wyn_delete_files_arg& arg) { shown = arg; });
    }

    // An empty `current` stands for the src folder on disk. Tests on the in-memory file system
    // pass both their own folder and `fs`.
    std::shared_ptr<wyn_delete_command> command(const std::vector<std::string>& names,
                                                std::shared_ptr<wyn::wyn_filesystem> fs = {},
                                                const std::string& current = {})
    {
        return std::make_shared<wyn_delete_command>(
            context(current.empty() ? dir / "src" : current, names, dir / "src", fs));
    }

    wyn_delete_files_arg shown;
};

// With seven files the caption holds f1 to f5, each followed by a comma and a line break, and then
// the remaining 7 - 5 = 2 as a number.
TEST_F(delete_files, TheConfirmationListsFivePathsAndCountsTheRest)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 7; ++i) {
        names.push_back("f" + std::to_string(i));
        write_file(dir / ("src/" + names.back()), "x");
    }
    reg.dialogs.controller.answer_dialog(1);
    auto refused = command(names);
    ASSERT_TRUE(run(refused));
    // The snapshot includes src itself, so 1 + 7 entries mean that the refusal deleted nothing.
    // After the confirmed run only src is left, which gives 1.
    EXPECT_EQ(snapshot_tree(dir / "src").size(), 8u);

    confirm();
    ASSERT_TRUE(run(command(names)));
    std::string expected;
    for (int i = 1; i <= 5; ++i) expected += dir / ("src/f" + std::to_string(i)) + ",\n";
    expected += "and other 2 files...";
    EXPECT_EQ(shown.count, 7u);
    EXPECT_EQ(shown.caption, expected);
    EXPECT_EQ(snapshot_tree(dir / "src").size(), 1u);
    // This line comes from the refused first run; the log is cleared only in SetUp, so it is still
    // there after the second one.
    EXPECT_TRUE(jup_test::test_log().contains("... canceled by user"));
}

// The tree holds three kinds of link: one back to a folder above it, one to a folder outside and
// one to a file outside. The links must go with the tree, and their targets must stay as they
// were.
TEST_F(delete_files, LinksAreRemovedNeverFollowed)
{
    fs::create_directories(dir / "outside/inner");
    write_file(dir / "outside/inner/keep", "keep");
    fs::create_directories(dir / "src/tree/loop");
    write_file(dir / "src/tree/file", "f");
    fs::create_directory_symlink(dir / "src/tree", dir / "src/tree/loop/back");
    fs::create_directory_symlink(dir / "outside", dir / "src/tree/out");
    fs::create_symlink(dir / "outside/inner/keep", dir / "src/tree/keep-link");
    const auto outside = snapshot_tree(dir / "outside");

    confirm();
    ASSERT_TRUE(run(command({"tree"})));
    // symlink_status looks at the entry itself. A plain exists() follows links and would report a
    // leftover dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "src/tree")));
    EXPECT_EQ(snapshot_tree(dir / "outside"), outside);
    EXPECT_TRUE(reg.dialogs.reported.empty());
    // The whole subtree yields a single notice, which names the selected folder and not the
    // entries deleted inside it.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->kind, wyn::notify::notify_removed);
    EXPECT_EQ(notices[0]->paths, std::list<std::string>{dir / "src/tree"});
}

// The two entries have to be refused on different grounds: ".." carries the parent flag, while "."
// has nothing but its name to give it away.
TEST_F(delete_files, AParentEntryOrADotNameDeletesNothing)
{
    fs::create_directories(dir / "src/inner");
    write_file(dir / "src/inner/f", "f");
    const auto before = snapshot_tree(dir.path());
    // The context starts without names because these entries are added by hand below.
    auto ctx = context(dir / "src/inner", {}, dir / "src");
    for (const char* name : {"..", "."}) {
        auto entry = local->create_file_by_path(dir / ("src/inner/" + std::string(name)),
                                                wyn::throw_error_handler);
        ASSERT_TRUE(entry);
        ctx->files.push_back(entry);
    }
    // ".." was pushed first, so front() is that entry; "." stays unflagged.
    ctx->files.front()->flags |= wyn::file_flag_parent;
    confirm();
    ASSERT_TRUE(run(std::make_shared<wyn_delete_command>(ctx)));
    // The snapshot covers the whole temporary folder, because following ".." would delete src,
    // which lies above the current folder.
    EXPECT_EQ(snapshot_tree(dir.path()), before);
}

// A file that cannot be removed must cost one question only. The folders above it stay without
// questions of their own, and everything beside them still goes.
TEST_F(delete_files, WhatCannotBeDeletedKeepsItsFoldersAndTheRestGoes)
{
    fs::create_directories(dir / "src/tree/locked");
    fs::create_directories(dir / "src/tree/free");
    write_file(dir / "src/tree/locked/stuck", "s");
    write_file(dir / "src/tree/free/gone", "g");
    write_file(dir / "src/tree/top", "t");
    // Hands over everything except "locked" and "stuck" to the unprivileged user. Deleting a file
    // needs write permission on its folder, so "stuck" cannot be removed while its siblings can.
    for (const char* path :
         {"", "/src", "/src/tree", "/src/tree/free", "/src/tree/free/gone", "/src/tree/top"})
        ::chown((dir.path() + path).c_str(), 65534, 65534);
    // The callback reports through its return value: 3 means the command did not finish, 4 that
    // the questions were not the expected single one, and -1 is kept for a failed change of user.
    const int code = jup_test::run_as_nobody([&] {
        confirm();
        answer({wyn::action_skip});
        if (!run(command({"tree"}))) return 3;
        if (asked() != std::vector<wyn::wyn_status>{wyn::status_error_access_denied}) return 4;
        return 0;
    });
    if (code == -1) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(code, 0);
    // The three entries left are tree, locked and stuck.
    EXPECT_EQ(snapshot_tree(dir / "src/tree").size(), 3u);
    EXPECT_TRUE(fs::exists(dir / "src/tree/locked/stuck"));
}

// Without a delete task from the file system, the command has to remove entries one by one, and a
// folder can go only when it is empty. With a task, the selected entries are handed over and the
// notice names just those.
TEST_F(delete_files, WithoutATaskChildrenGoFirstWithATaskOnlyTheSelection)
{
    mem->add_file(mem->path("src/d/sub/x"), "x");
    mem->add_file(mem->path("src/d/y"), "y");
    mem->add_file(mem->path("src/e"), "e");
    mem->offers_delete = false;
    confirm();
    ASSERT_TRUE(run(command({"d"}, mem, mem->path("src"))));
    std::vector<std::string> deleted;
    for (const auto& event : mem->events()) deleted.push_back(event);
    // The order is the point: x goes before sub, and both y and sub go before d.
    EXPECT_EQ(deleted, (std::vector<std::string>{
                           "delete " + mem->path("src/d/y"), "delete " + mem->path("src/d/sub/x"),
                           "delete " + mem->path("src/d/sub"), "delete " + mem->path("src/d")}));

    // Adding z brings back the folder d, which the first run removed; e was not selected then and
    // still exists.
    mem->add_file(mem->path("src/d/z"), "z");
    mem->offers_delete = true;
    confirm();
    ASSERT_TRUE(run(command({"d", "e"}, mem, mem->path("src"))));
    EXPECT_FALSE(mem->exists(mem->path("src/d/z")));
    EXPECT_FALSE(mem->exists(mem->path("src/e")));
    ASSERT_FALSE(notices.empty());
    // back() picks the notice of this second run, which lists both selected paths and nothing from
    // inside d.
    EXPECT_EQ(notices.back()->paths,
              (std::list<std::string>{mem->path("src/d"), mem->path("src/e")}));
}

// A tree far deeper than the open-file limit (and than a path may be long) goes whole, with a
// handful of descriptors; a failure inside it is asked about by its own cause.
TEST_F(delete_files, ATreeDeeperThanTheDescriptorLimitIsDeletedWhole)
{
    // Each level adds the two characters of "/d", so the deepest path is over 6000 characters
    // long, beyond Linux's limit of 4096. That is why the tree is built with mkdirat and openat,
    // relative to the folder above.
    constexpr int c_depth = 3000;
    {
        int fd = ::open((dir / "src").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_NE(fd, -1);
        ASSERT_EQ(::mkdirat(fd, "deep", 0755), 0);
        int next = ::openat(fd, "deep", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // The parent is closed as soon as its child is open, so building the tree needs only a few
        // descriptors, whatever the depth.
        fd = next;
        // A failed openat leaves -1 in `fd`, which ends the loop and is caught by the assertion
        // after it.
        for (int level = 0; level < c_depth && fd != -1; ++level) {
            ::close(::openat(fd, "file", O_WRONLY | O_CREAT, 0644));
            ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
            next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        ASSERT_NE(fd, -1);
        ::close(fd);
    }
    // The lowered descriptor limit applies to the forked child alone, so the test process keeps
    // its own. The child leaves through _exit, which skips destructors and the rest of the test
    // run.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // 128 descriptors against 3000 levels: a walk that kept one open for each level would run
        // out early.
        const rlimit limit{128, 128};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        confirm();
        // The child's memory is not shared with the parent, so its questions and reports are
        // checked there and only the verdict travels back as exit status.
        const bool finished = run(command({"deep"}));
        ::_exit(finished && asked().empty() && reg.dialogs.reported.empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal, for example after a stack overflow, fails here and not in the
    // comparison of the exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(dir / "src/deep"));
}

}  // namespace
