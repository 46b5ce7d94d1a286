// The program's copy, move and delete commands over fake iOS devices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_delete_command.h"
#include "support/tree_snapshot.h"
#include "tests/ios/ios_fixture.h"

namespace {

namespace fs = std::filesystem;
using jup_test::read_file;
using jup_test::snapshot_tree;
using jup_test::test_log;
using jup_test::write_file;
using wyn::command::wyn_copy_move_command;
using wyn::command::wyn_delete_command;
using wyn::command::wyn_delete_files_arg;

// Runs the copy, move and delete commands between local folders and fake iOS devices. The files of
// a device live under its root, an ordinary folder, so results are checked there directly and not
// through the code under test. A test creates a device, sets its faults and files, attaches it,
// queues the answers to expected questions and runs one command. It then compares the questions
// asked with the files left on both sides.
constexpr auto copy = wyn::wyn_action::copy_files;
constexpr auto move = wyn::wyn_action::move_files;

// Names, kinds, sizes and content hashes; the modes are the device's own.
jup_test::tree_snapshot contents(const std::string& root)
{
    // Cuts each entry up to and including its first space, which drops the mode. An entry without
    // a space stays whole: npos + 1 wraps to 0, so nothing is erased.
    auto snapshot = snapshot_tree(root);
    for (auto& [path, text] : snapshot) text.erase(0, text.find(' ') + 1);
    return snapshot;
}

// Names in a device folder other than finished files: staged copies left behind.
std::vector<std::string> leftovers(const std::string& folder)
{
    // The rfind from position 0 is a starts-with test. Only the folder itself is searched, not its
    // subfolders.
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".jup-", 0) == 0)
            out.push_back(entry.path().filename());
    return out;
}

class ios_commands : public ::testing::Test, public jup_test::ios_fixture {
protected:
    void SetUp() override { fs::create_directories(dir / "src"); }

    // Takes device and local paths on either side. The result is that of the command; tests that
    // expect a failure ignore it and look at the files and questions.
    bool copy_files(wyn::wyn_action action, const std::string& from,
                    const std::vector<std::string>& names, const std::string& to)
    {
        // The file system is looked up from the source path, so one helper serves copies in, out
        // and between devices.
        auto source_fs = reg.filesystem_man.get_by_path(from, wyn::throw_error_handler);
        auto ctx = context(from, names, to, source_fs);
        return run(std::make_shared<wyn_copy_move_command>(ctx, action, false));
    }
};

TEST_F(ios_commands, ATreeCopiedInAndOutComesBackEqual)
{
    auto phone = device("u1", "Phone");
    attach(phone);
    // The tree holds what a copy easily loses: an empty folder, a file of zero bytes and nested
    // folders. The big file has 3145728 + 3 bytes, so it does not end on a round block size, and
    // its "end" shows up a cut tail.
    fs::create_directories(dir / "src/tree/sub/deeper");
    fs::create_directories(dir / "src/tree/empty");
    write_file(dir / "src/tree/a.txt", "alpha");
    write_file(dir / "src/tree/sub/big.bin", std::string(3 << 20, 'q') + "end");
    write_file(dir / "src/tree/sub/deeper/zero", "");
    const auto before = contents(dir / "src/tree");

    ASSERT_TRUE(copy_files(copy, dir / "src", {"tree"}, "ios://Phone"));
    EXPECT_EQ(contents(phone.root + "/tree"), before);
    // A separate target, so the way back does not meet the original tree and raise questions.
    fs::create_directories(dir / "back");
    ASSERT_TRUE(copy_files(copy, "ios://Phone", {"tree"}, dir / "back"));
    EXPECT_EQ(contents(dir / "back/tree"), before);
    EXPECT_TRUE(reg.dialogs.questions.empty());
}

TEST_F(ios_commands, CopyingOntoAnExistingDeviceFileAsksFirst)
{
    // A fail_write_at of 0 means that no write fails. replaced tells which contents must be on the
    // device at the end.
    struct overwrite_case {
        const char* name;
        std::vector<wyn::wyn_error_action> answers;
        unsigned fail_write_at;
        bool refuses_existing;
        bool replaced;
    };
    const overwrite_case cases[] = {
        {"skip", {wyn::action_skip}, 0, false, false},
        {"overwrite", {wyn::action_overwrite}, 0, false, true},
        {"overwrite where rename refuses", {wyn::action_overwrite}, 0, true, true},
        {"overwrite failing, skipped", {wyn::action_overwrite, wyn::action_skip}, 3, false, false},
        {"overwrite failing, cancelled", {wyn::action_overwrite, wyn::action_abort}, 3, true, false},
    };
    // 2097152 bytes, enough for the copy to reach the third write, where the failing cases break.
    const std::string fresh = std::string(2 << 20, 'n');
    write_file(dir / "src/a.txt", fresh);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so neither the faults nor the files of one reach the next.
        auto phone = device("d" + std::to_string(n), "Phone " + std::to_string(n));
        ++n;
        phone.fail_write_at = c.fail_write_at;
        phone.rename_refuses_existing = c.refuses_existing;
        write_file(phone.root + "/a.txt", "old contents");
        attach(phone);
        reg.dialogs.questions.clear();
        answer(std::initializer_list<wyn::wyn_error_action>{});
        for (auto a : c.answers) reg.dialogs.answers.push_back(a);
        copy_files(copy, dir / "src", {"a.txt"}, "ios://" + phone.name);
        const auto statuses = asked();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses[0], wyn::status_error_path_is_exist);
        // The failed write raises a second question, after the one about the existing file.
        if (c.fail_write_at) {
            ASSERT_EQ(statuses.size(), 2u);
            EXPECT_EQ(statuses[1], wyn::status_error_write_data_fault);
        }
        // Either all new or all old: an overwrite that breaks off halfway must not cost the user
        // the old file.
        EXPECT_EQ(read_file(phone.root + "/a.txt"), c.replaced ? fresh : "old contents");
        // Holds for skipped, finished and broken copies alike: no staged file stays on the device.
        EXPECT_TRUE(leftovers(phone.root).empty());
    }
}

TEST_F(ios_commands, FailedReadsAndAFullDeviceAreReportedAndNeverCountedAsCopied)
{
    auto reading = device("r", "Reader");
    // The second read fails, so some data has already been copied when the error comes.
    reading.fail_read_at = 2;
    write_file(reading.root + "/in.bin", std::string(300000, 'r'));
    auto full = device("f", "Full");
    // 100000 bytes of room for a file of 300000, so the device fills up partway through.
    full.capacity = 100000;
    write_file(dir / "src/out.bin", std::string(300000, 'w'));
    attach(reading);
    attach(full);

    // One answer for one expected question.
    reg.dialogs.answers.push_back(wyn::action_skip);
    copy_files(copy, "ios://Reader", {"in.bin"}, dir / "src");
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_read_data_fault});
    EXPECT_FALSE(fs::exists(dir / "src/in.bin")) << "a short copy arrived";
    EXPECT_TRUE(test_log().contains("copy: not copied"));

    // Emptied so that asked() covers the next command alone.
    reg.dialogs.questions.clear();
    reg.dialogs.answers.push_back(wyn::action_skip);
    copy_files(copy, dir / "src", {"out.bin"}, "ios://Full");
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_device_full});
    EXPECT_FALSE(fs::exists(full.root + "/out.bin"));

    // A move whose copy failed keeps its source.
    reg.dialogs.questions.clear();
    reg.dialogs.answers.push_back(wyn::action_skip);
    // The same file and the same full device as before, so the copying half of the move fails
    // again. The source may be deleted only after a good copy.
    copy_files(move, dir / "src", {"out.bin"}, "ios://Full");
    EXPECT_TRUE(fs::exists(dir / "src/out.bin"));
}

TEST_F(ios_commands, DeletingAFolderRemovesALinkInItNotWhatItPointsTo)
{
    auto phone = device("u1", "Phone");
    fs::create_directories(phone.root + "/keep");
    fs::create_directories(phone.root + "/gone");
    write_file(phone.root + "/keep/precious.txt", "keep me");
    // The target is relative to the link's own folder, so it leads from gone to the sibling folder
    // keep. A delete that followed the link would remove precious.txt.
    ASSERT_EQ(::symlink("../keep", (phone.root + "/gone/link").c_str()), 0);
    attach(phone);
    auto ctx = context("ios://Phone", {"gone"}, "ios://Phone", ios);
    // Makes sure the folder was found, since a delete of nothing would prove nothing.
    ASSERT_EQ(ctx->files.size(), 1u);
    // The command asks before it deletes. The dialog is answered with 0 and its argument left as
    // it is.
    reg.dialogs.controller.answer_dialog<wyn_delete_files_arg>(0, [](wyn_delete_files_arg&) {});
    ASSERT_TRUE(run(std::make_shared<wyn_delete_command>(ctx)));
    EXPECT_FALSE(fs::exists(phone.root + "/gone"));
    EXPECT_EQ(read_file(phone.root + "/keep/precious.txt"), "keep me");
}

TEST_F(ios_commands, AMoveBetweenTwoDevicesCopiesAndDeletes)
{
    auto a = device("a", "Phone A");
    auto b = device("b", "Phone B");
    fs::create_directories(a.root + "/folder");
    write_file(a.root + "/folder/x.txt", "moved");
    attach(a);
    attach(b);
    // A rename cannot cross devices, so the folder has to be copied to B first and then removed
    // from A.
    ASSERT_TRUE(copy_files(move, "ios://Phone A", {"folder"}, "ios://Phone B"));
    EXPECT_EQ(read_file(b.root + "/folder/x.txt"), "moved");
    EXPECT_FALSE(fs::exists(a.root + "/folder"));
    EXPECT_TRUE(asked().empty());
    // Within one device a move is a rename.
    ASSERT_TRUE(copy_files(move, "ios://Phone B", {"folder"}, "ios://Phone B/folder2"));
    EXPECT_EQ(read_file(b.root + "/folder2/x.txt"), "moved");
}

TEST_F(ios_commands, AMoveOntoAnExistingFileOfTheSameDeviceAsksFirst)
{
    // refuses_existing makes the device reject a rename onto an existing name, and an overwrite
    // must succeed there too.
    struct move_case {
        const char* name;
        wyn::wyn_error_action answer;
        bool refuses_existing;
        bool replaced;
    };
    const move_case cases[] = {
        {"skip", wyn::action_skip, false, false},
        {"overwrite", wyn::action_overwrite, false, true},
        {"overwrite where rename refuses", wyn::action_overwrite, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto phone = device("m" + std::to_string(n), "Mover " + std::to_string(n));
        ++n;
        phone.rename_refuses_existing = c.refuses_existing;
        fs::create_directories(phone.root + "/to");
        write_file(phone.root + "/a.txt", "moving");
        write_file(phone.root + "/to/a.txt", "old contents");
        attach(phone);
        reg.dialogs.questions.clear();
        answer({c.answer});
        copy_files(move, "ios://" + phone.name, {"a.txt"}, "ios://" + phone.name + "/to");
        // Exactly one question, even where the rename is refused at first.
        EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
        EXPECT_EQ(read_file(phone.root + "/to/a.txt"), c.replaced ? "moving" : "old contents");
        // The source is gone exactly when the target was replaced. A skipped move leaves both
        // files as they were.
        EXPECT_EQ(fs::exists(phone.root + "/a.txt"), !c.replaced);
    }
    // A new spelling of the same name is no question.
    auto phone = device("case", "Case");
    write_file(phone.root + "/name.txt", "same");
    attach(phone);
    reg.dialogs.questions.clear();
    // Where case is ignored, NAME.txt already exists as the very file being renamed, so an
    // existence check alone would ask about overwriting. Called on the file system directly, with
    // a handler that throws on an error.
    ios->rename_file("ios://Case/name.txt", "ios://Case/NAME.txt", wyn::throw_error_handler);
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(read_file(phone.root + "/NAME.txt"), "same");
}

TEST_F(ios_commands, ADetachDuringACopyEndsItWithNotConnected)
{
    auto phone = device("u1", "Phone");
    // Slows each write down, so the 8 MiB copy is still running when the device goes away.
    phone.write_delay_ms = 5;
    // Atomic because the write hook may run on another thread than the test. The exchange lets the
    // detach happen once, even if a second write is counted again.
    std::atomic<bool> detached{false};
    auto backend_ptr = backend;
    phone.on_write = [&, backend_ptr](unsigned count) {
        if (count == 2 && !detached.exchange(true)) backend_ptr->detach("u1");
    };
    write_file(dir / "src/big.bin", std::string(8 << 20, 'b'));
    attach(phone);
    copy_files(copy, dir / "src", {"big.bin"}, "ios://Phone");
    EXPECT_TRUE(detached);
    // The detached device must also disappear from the list of places.
    EXPECT_TRUE(places().empty());
    const auto statuses = asked();
    ASSERT_FALSE(statuses.empty());
    // Looks at the last question, because others may come before it.
    EXPECT_EQ(statuses.back(), wyn::status_not_connected);
}

}  // namespace
