// Change attributes: what the dialog is shown, which entries are changed and how, and the
// refusals before the dialog.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/commands/wyn_change_atributes_command.h"
#include "core/commands/wyn_change_atributes_processor.h"
#include "support/command_runner.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using jup_test::snapshot_tree;
using jup_test::write_file;
using wyn::command::wyn_change_atributes_command;
using wyn::command::wyn_change_atributes_processor;
using wyn::command::wyn_change_files_attributes_arg;

// Looks at a link itself and not at its target. The zeroed struct makes a missing path come back
// as mode 0.
struct stat lstat_of(const std::string& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

unsigned mode_of(const std::string& path)
{
    return lstat_of(path).st_mode & 07777;
}

// The command runner supplies the temporary folder, the registry with its scripted dialogs, and
// the list of questions asked. A test prepares the files and the dialog answer, runs the command
// and then reads the modes back from disk.
class change_attributes : public ::testing::Test, public jup_test::command_runner {
protected:
    void SetUp() override
    {
        // The log outlives a single test, so old lines could otherwise satisfy a later search.
        jup_test::test_log().clear();
        fs::create_directories(dir / "src");
    }

    // Must be called before the command runs, since it only stores the answer. The masks are
    // captured by value because the lambda runs after this function has returned. The time fields
    // stay at their defaults.
    void confirm(unsigned set, unsigned reset, bool recursive = false)
    {
        reg.dialogs.controller.answer_dialog<wyn_change_files_attributes_arg>(
            0, [=](wyn_change_files_attributes_arg& arg) {
                arg.set_mask = set;
                arg.reset_mask = reset;
                arg.recursive = recursive;
            });
    }

    std::shared_ptr<wyn_change_atributes_command> command(const std::vector<std::string>& names)
    {
        return std::make_shared<wyn_change_atributes_command>(
            context(dir / "src", names, dir.path()));
    }
};

TEST_F(change_attributes, TheProcessorFindsBitsEqualInEveryFile)
{
    // For 0644 and 0444 the bits set in both are 0444. The clear bits are 0133 and 0333, in common
    // 0133. Owner write, 0200, is set in one file only and so appears in neither result.
    write_file(dir / "src/a", "a");
    write_file(dir / "src/b", "b");
    ::chmod((dir / "src/a").c_str(), 0644);
    ::chmod((dir / "src/b").c_str(), 0444);
    wyn_change_files_attributes_arg arg;
    arg.files = context(dir / "src", {"a", "b"}, dir.path())->files;
    wyn_change_atributes_processor processor;
    // The processor works on the argument through a pointer, so the argument has to outlive the
    // scan and the queries after it.
    processor.attach_arg(&arg);
    ASSERT_TRUE(processor.scan_fileset());
    EXPECT_EQ(processor.get_equal_set_attr(), 0444u);
    EXPECT_EQ(processor.get_equal_reset_attr(), 0133u);
    EXPECT_FALSE(processor.is_fileset_has_directory());
    EXPECT_EQ(processor.get_attributes_count(), 9u);
    EXPECT_EQ(processor.get_first_file_time(), arg.files.front()->modification_time);

    wyn_change_files_attributes_arg empty;
    // The same processor can be given another argument. With no files there is nothing to compare,
    // and the scan reports false.
    processor.attach_arg(&empty);
    EXPECT_FALSE(processor.scan_fileset());
}

TEST_F(change_attributes, ABitInBothMasksEndsClearAndTimesStay)
{
    write_file(dir / "src/f", "f");
    ::chmod((dir / "src/f").c_str(), 0644);
    // The first element is the access time, the second the modification time. Full nanosecond
    // values reveal a time that was rounded on its way through the command.
    const timespec times[2] = {{1600000000, 123456789}, {1700000000, 987654321}};
    ::utimensat(AT_FDCWD, (dir / "src/f").c_str(), times, 0);
    // Setting comes first: 0644 | 0201 = 0645, and clearing 0200 then gives 0445. In the opposite
    // order the file would end at 0645.
    confirm(0201, 0200);
    ASSERT_TRUE(run(command({"f"})));
    const auto after = lstat_of(dir / "src/f");
    EXPECT_EQ(after.st_mode & 0777, 0445u);
    EXPECT_EQ(after.st_mtim.tv_sec, 1700000000);
    EXPECT_EQ(after.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(after.st_atim.tv_sec, 1600000000);
    EXPECT_EQ(after.st_atim.tv_nsec, 123456789);
}

TEST_F(change_attributes, NothingToChangeTouchesNothing)
{
    write_file(dir / "src/f", "f");
    ::chmod((dir / "src/f").c_str(), 0644);
    const timespec times[2] = {{1600000000, 5}, {1700000000, 7}};
    ::utimensat(AT_FDCWD, (dir / "src/f").c_str(), times, 0);
    // Taken after utimensat, which itself moves the change time.
    const auto before = lstat_of(dir / "src/f");
    // The bits of 0604 are already set in 0644 and 0002 is already clear, so the resulting mode
    // equals the old one.
    confirm(0604, 0002);
    ASSERT_TRUE(run(command({"f"})));
    const auto after = lstat_of(dir / "src/f");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_nsec, 7);
    EXPECT_EQ(after.st_atim.tv_nsec, 5);
    // The kernel updates the change time on a chmod or utimensat even when the values are the
    // same. An unchanged one shows that neither was called.
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

TEST_F(change_attributes, TheChosenTimeIsSetOnlyWithItsBox)
{
    write_file(dir / "src/f", "f");
    ::chmod((dir / "src/f").c_str(), 0644);
    // Answers the dialog without touching the masks, so only the time is asked for and the mode
    // must remain 0644.
    reg.dialogs.controller.answer_dialog<wyn_change_files_attributes_arg>(
        0, [](wyn_change_files_attributes_arg& arg) {
            arg.change_time = true;
            // The dialog's time is in milliseconds: 1500000000250 is second 1500000000 plus 250
            // ms.
            arg.time = std::chrono::sys_time<std::chrono::milliseconds>(
                std::chrono::milliseconds(1500000000250));
        });
    ASSERT_TRUE(run(command({"f"})));
    EXPECT_EQ(lstat_of(dir / "src/f").st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(mode_of(dir / "src/f"), 0644u);
}

// Run as nobody: taking the search bit from a folder before its contents would lock the
// contents out. The linked folder outside the selection keeps its modes.
TEST_F(change_attributes, RecursiveChangesChildrenFirstAndNeverFollowsLinks)
{
    fs::create_directories(dir / "src/top/sub");
    fs::create_directories(dir / "outside");
    write_file(dir / "src/top/sub/f", "f");
    write_file(dir / "outside/g", "g");
    ::chmod((dir / "outside").c_str(), 0755);
    ::chmod((dir / "outside/g").c_str(), 0644);
    // Two kinds of link are covered: one to a folder met during the descent, and glink, which is
    // selected directly and points to a file.
    fs::create_directory_symlink(dir / "outside", dir / "src/top/link");
    fs::create_symlink(dir / "outside/g", dir / "src/glink");
    // The empty string is the temporary folder itself. Only an owner may change a file's mode, so
    // the tree is handed to user 65534, while outside is not.
    for (const char* path : {"", "/src", "/src/top", "/src/top/sub", "/src/top/sub/f"})
        ::chown((dir.path() + path).c_str(), 65534, 65534);
    const auto outside = snapshot_tree(dir / "outside");
    // Different return codes tell a failed command (3) from one that asked a question (4); -1
    // means the user could not be switched.
    const int code = jup_test::run_as_nobody([&] {
        // For a folder, 0111 are the search bits. The file f must be changed before sub, and sub
        // before top, or the path to the next entry is closed.
        confirm(0, 0111, true);
        if (!run(command({"top", "glink"}))) return 3;
        if (!asked().empty()) return 4;
        return 0;
    });
    ::chmod((dir / "src/top").c_str(), 0755);
    ::chmod((dir / "src/top/sub").c_str(), 0755);
    if (code == -1) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(snapshot_tree(dir / "outside"), outside);
    // The search bits of top and sub were put back after the run so that this path can be reached.
    EXPECT_EQ(mode_of(dir / "src/top/sub/f") & 0111, 0u);
    EXPECT_TRUE(fs::is_symlink(dir / "src/top/link"));
}

TEST_F(change_attributes, UnreadableFilesAndFifosAreChangedWithoutOpening)
{
    // Mode 0000 denies reading even to the owner, yet the owner may still change the mode. Opening
    // the fifo for reading would wait for a writer that never comes.
    write_file(dir / "src/locked", "secret");
    ::chmod((dir / "src/locked").c_str(), 0000);
    ASSERT_EQ(::mkfifo((dir / "src/pipe").c_str(), 0600), 0);
    for (const char* path : {"", "/src", "/src/locked", "/src/pipe"})
        ::chown((dir.path() + path).c_str(), 65534, 65534);
    const int code = jup_test::run_as_nobody([&] {
        // Both files end at 0600: the locked one gains the bits, and the pipe has them already.
        confirm(0600, 0);
        if (!run(command({"locked", "pipe"}))) return 3;
        if (!asked().empty()) return 4;
        return 0;
    });
    if (code == -1) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(mode_of(dir / "src/locked"), 0600u);
    EXPECT_EQ(mode_of(dir / "src/pipe"), 0600u);
}

TEST_F(change_attributes, InvokeRefusesFileSystemsWithoutAttributesAndMixedSelections)
{
    // The first selection lives in the in-memory file system, which offers no attributes.
    mem->add_file(mem->path("d/a"), "a");
    auto no_attributes = std::make_shared<wyn_change_atributes_command>(
        context(mem->path("d"), {"a"}, dir.path(), mem));
    try {
        // Called directly and not through run, so that the exception reaches the test.
        no_attributes->invoke();
        FAIL() << "no refusal";
    } catch (const wyn::wyn_file_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_error_filesystem_has_no_attributes);
    }
    EXPECT_TRUE(
        jup_test::test_log().contains("... canceled: filesystem is not support attributes change"));

    write_file(dir / "src/f", "f");
    auto mixed = context(dir / "src", {"f"}, dir.path());
    // Another object of the same class is enough for a refusal: the file systems are compared as
    // instances, not by kind.
    mixed->source_filesystem = std::make_shared<wyn::posix::wyn_posix_filesystem>();
    try {
        std::make_shared<wyn_change_atributes_command>(mixed)->invoke();
        FAIL() << "no refusal";
    } catch (const wyn::wyn_file_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_error_different_filesystems);
    }
    EXPECT_TRUE(
        jup_test::test_log().contains("... canceled: filesystems are not equal in fileset"));
    // Covers both attempts: each was refused before a dialog was shown.
    EXPECT_TRUE(reg.dialogs.calls().empty());
}

}  // namespace
