// Batch rename: the renamer's names, the command's renames and its refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/commands/wyn_rename_command.h"
#include "core/commands/wyn_renamer.h"
#include "support/command_runner.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using jup_test::snapshot_tree;
using jup_test::write_file;
using wyn::command::wyn_rename_arg;
using wyn::command::wyn_rename_command;
using wyn::command::wyn_renamer;

// 2024-03-05 12:00 UTC and the start of the next day.
constexpr std::int64_t c_march_5 = 1709640000;
constexpr std::int64_t c_march_6 = 1709683200;

wyn::wyn_file_list files_named(const std::vector<std::string>& paths,
                               std::int64_t seconds = c_march_5)
{
    wyn::wyn_file_list out;
    for (const auto& path : paths)
        out.push_back(std::make_shared<wyn::wyn_file>(
            nullptr, path, 0, wyn::wyn_time(std::chrono::seconds(seconds)), 0, 0));
    return out;
}

// Runs generate_names over in-memory entries and copies its list into a vector, so that a whole
// result compares with a literal in one step and a mismatch prints both.
std::vector<std::string> names_of(wyn::command::wyn_renaming_action action,
                                  const std::vector<std::string>& paths)
{
    std::list<std::string> names;
    wyn_renamer().generate_names(action, files_named(paths), names);
    return {names.begin(), names.end()};
}

struct renumber_case {
    std::vector<std::string> paths;
    std::vector<std::string> expected;
};

TEST(renamer, RenumbersToTheWidestTrailingNumber)
{
    jup_test::test_registry reg;
    // The width is the digit count of the longest number that ends a name in the batch, before the
    // extension: img10 has two digits, so img1 becomes img01, while a file without a number gets
    // zeros, as photo becomes photo00. With no number in the whole batch the width is one, so
    // none.txt becomes none0.txt.
    const renumber_case cases[] = {
        {{"/d/img1.jpg", "/d/img10.jpg", "/d/img2.jpg"},
         {"/d/img01.jpg", "/d/img10.jpg", "/d/img02.jpg"}},
        {{"/d/photo.jpg", "/d/a12.jpg", "/d/b07.jpg"},
         {"/d/photo00.jpg", "/d/a12.jpg", "/d/b07.jpg"}},
        {{"/d/7", "/d/10", "/d/123"}, {"/d/007", "/d/010", "/d/123"}},
        {{"/d/none.txt", "/d/other"}, {"/d/none0.txt", "/d/other0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_of(wyn::command::renaming_re_enumerate, c.paths), c.expected);
}

TEST(renamer, DateFoldersAreUtcDaysInEachFilesOwnFolder)
{
    jup_test::test_registry reg;
    std::list<std::string> names;
    auto files = files_named({"/d/a.jpg", "/e/b.txt"});
    // 23:59:59 UTC on 5 March is the last second that still belongs to folder 20240305; a day
    // taken in a zone east of UTC would give 20240306.
    files.back()->modification_time = wyn::wyn_time(std::chrono::seconds(c_march_6 - 1));
    wyn_renamer().generate_names(wyn::command::renaming_by_date, files, names);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"/d/20240305/a.jpg", "/e/20240305/b.txt"}));
    // An action value that the renamer does not know gives the names back unchanged: x1 is not
    // widened to x01 although x22 has two digits.
    EXPECT_EQ(names_of(static_cast<wyn::command::wyn_renaming_action>(7), {"/d/x1", "/d/x22"}),
              (std::vector<std::string>{"/d/x1", "/d/x22"}));
}

TEST(renamer, TooLargeNumberAndClashesAreMarkedInThePreview)
{
    jup_test::test_registry reg;
    const wyn_renamer renamer;
    // The twelve digits of the second name set the width, so a1 gets eleven zeros before its 1,
    // though that long number itself is marked as too large. preview reports this in the row,
    // where generate_names throws for the same files.
    auto rows = renamer.preview(wyn::command::renaming_re_enumerate,
                                files_named({"/d/a1", "/d/b123456789012"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, "/d/a000000000001");
    EXPECT_FALSE(rows[0].number_too_large);
    EXPECT_EQ(rows[1].path, "/d/b123456789012");
    EXPECT_TRUE(rows[1].number_too_large);
    std::list<std::string> names;
    EXPECT_THROW(renamer.generate_names(wyn::command::renaming_re_enumerate,
                                        files_named({"/d/a1", "/d/b123456789012"}), names),
                 std::out_of_range);

    // x01 sets a width of two, so x1 turns into x01 and meets the entry that keeps this name. Both
    // rows carry the mark, and y3, which becomes y03, does not.
    rows = renamer.preview(wyn::command::renaming_re_enumerate,
                           files_named({"/d/x1", "/d/x01", "/d/y3"}));
    EXPECT_TRUE(rows[0].clash);
    EXPECT_TRUE(rows[1].clash);
    EXPECT_FALSE(rows[2].clash);
    EXPECT_EQ(renamer.get_algo_text(static_cast<wyn::command::wyn_renaming_action>(5)), "???");
}

class rename_files : public ::testing::Test, public jup_test::command_runner {
protected:
    void SetUp() override
    {
        // The tests search the log for messages, and a line left by an earlier test would satisfy
        // such a search.
        jup_test::test_log().clear();
        fs::create_directories(dir / "src");
    }

    // Queues the dialog's answer, so it has to be called before run(). Answer 0 goes ahead with
    // the chosen action; the cancel test gives 1.
    void confirm(wyn::command::wyn_renaming_action action)
    {
        reg.dialogs.controller.answer_dialog<wyn_rename_arg>(
            0, [action](wyn_rename_arg& arg) { arg.renaming_action = action; });
    }

    // The names lie in dir/src unless current says otherwise; a test on the in-memory file system
    // has to pass both fs and current, since its paths are its own.
    std::shared_ptr<wyn_rename_command> command(const std::vector<std::string>& names,
                                                std::shared_ptr<wyn::wyn_filesystem> fs = {},
                                                const std::string& current = {})
    {
        return std::make_shared<wyn_rename_command>(
            context(current.empty() ? dir / "src" : current, names, dir / "src", fs));
    }
};

TEST_F(rename_files, RenumbersAndSkipsNamesOfFullWidth)
{
    // Each file holds its own first name, which shows after the run where it came from.
    for (const char* name : {"img1.jpg", "img10.jpg", "img2.jpg"})
        write_file(dir / ("src/" + std::string(name)), name);
    confirm(wyn::command::renaming_re_enumerate);
    ASSERT_TRUE(run(command({"img2.jpg", "img10.jpg", "img1.jpg"})));
    EXPECT_EQ(jup_test::read_file(dir / "src/img01.jpg"), "img1.jpg");
    EXPECT_EQ(jup_test::read_file(dir / "src/img02.jpg"), "img2.jpg");
    EXPECT_EQ(jup_test::read_file(dir / "src/img10.jpg"), "img10.jpg");
    // A file left behind under an old name, or a copy, would raise this count.
    EXPECT_EQ(snapshot_tree(dir / "src").size(), 4u);
    EXPECT_TRUE(jup_test::test_log().contains("rename: skip "));
    EXPECT_TRUE(jup_test::test_log().contains("img10.jpg"));
}

TEST_F(rename_files, CancelRenamesNothing)
{
    write_file(dir / "src/a1", "x");
    write_file(dir / "src/a10", "y");
    const auto before = snapshot_tree(dir / "src");
    // The action argument is left alone here: answer 1 by itself has to stop the command, which
    // would otherwise turn a1 into a01.
    reg.dialogs.controller.answer_dialog(1);
    ASSERT_TRUE(run(command({"a1", "a10"})));
    EXPECT_EQ(snapshot_tree(dir / "src"), before);
    EXPECT_TRUE(jup_test::test_log().contains("rename: canceled by user"));
}

TEST_F(rename_files, ClashingNamesRefuseTheWholeBatch)
{
    write_file(dir / "src/x1", "one");
    write_file(dir / "src/x01", "zero-one");
    write_file(dir / "src/y2", "two");
    write_file(dir / "src/y10", "ten");
    const auto before = snapshot_tree(dir / "src");
    confirm(wyn::command::renaming_re_enumerate);
    // y2 comes first and could become y02 without trouble, so a command that renamed until it met
    // the clash would have changed the folder.
    ASSERT_TRUE(run(command({"y2", "x1", "x01", "y10"})));
    EXPECT_EQ(snapshot_tree(dir / "src"), before);
    EXPECT_TRUE(asked().empty());
    ASSERT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_NE(reg.dialogs.reported[0].find(dir / "src/x1 -> " + dir / "src/x01"),
              std::string::npos);
}

TEST_F(rename_files, TooLargeNumberEndsBeforeAnyRename)
{
    write_file(dir / "src/a1", "x");
    write_file(dir / "src/b123456789012", "y");
    const auto before = snapshot_tree(dir / "src");
    confirm(wyn::command::renaming_re_enumerate);
    // a1 is first and has a valid new name, yet it stays, since the names for the batch are worked
    // out before the first rename. The exception ends in the log and run() still returns true.
    ASSERT_TRUE(run(command({"a1", "b123456789012"})));
    EXPECT_EQ(snapshot_tree(dir / "src"), before);
    EXPECT_TRUE(jup_test::test_log().contains("std::exception: "));
}

TEST_F(rename_files, ANameTakenOutsideTheBatchIsAskedAbout)
{
    write_file(dir / "src/p1", "one");
    write_file(dir / "src/p01", "outside");
    write_file(dir / "src/p10", "ten");
    // p10 makes the width two, so p1 wants p01. That file is not in the batch, so no clash shows
    // among the new names and the question comes from the rename itself.
    confirm(wyn::command::renaming_re_enumerate);
    answer({wyn::action_skip});
    ASSERT_TRUE(run(command({"p1", "p10"})));
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
    EXPECT_EQ(jup_test::read_file(dir / "src/p01"), "outside");
    EXPECT_EQ(jup_test::read_file(dir / "src/p1"), "one");
}

TEST_F(rename_files, DateFoldersAreMadeOncePerDay)
{
    mem->add_file(mem->path("d/a.jpg"), "a");
    mem->add_file(mem->path("d/b.jpg"), "b");
    mem->add_file(mem->path("d/c.jpg"), "c");
    std::vector<std::string> made;
    // The hook sees the steps of the in-memory file system by name; returning success lets them go
    // on, so here it records without disturbing.
    mem->fault = [&](const std::string& step, const std::string& path) {
        if (step == "mkdir") made.push_back(path);
        return wyn::status_success;
    };
    auto renaming = command({"a.jpg", "b.jpg", "c.jpg"}, mem, mem->path("d"));
    // Files of the in-memory system carry 2023-11-14 22:13:20 UTC; c.jpg a day later.
    auto c = renaming->get_context()->files.back();
    c->modification_time += std::chrono::days(1);
    confirm(wyn::command::renaming_by_date);
    ASSERT_TRUE(run(renaming));
    // Three files need two folders: a.jpg and b.jpg share 20231114, and a second attempt at it
    // would show up as a third entry.
    EXPECT_EQ(made, (std::vector<std::string>{mem->path("d/20231114"), mem->path("d/20231115")}));
    EXPECT_EQ(mem->data(mem->path("d/20231114/a.jpg")), "a");
    EXPECT_EQ(mem->data(mem->path("d/20231114/b.jpg")), "b");
    EXPECT_EQ(mem->data(mem->path("d/20231115/c.jpg")), "c");
}

TEST_F(rename_files, AnUnknownAlgorithmRenamesNothing)
{
    write_file(dir / "src/a1", "x");
    write_file(dir / "src/a10", "y");
    const auto before = snapshot_tree(dir / "src");
    // generate_names leaves names as they are for an unknown value, so targets equal sources and
    // there is nothing to rename.
    confirm(static_cast<wyn::command::wyn_renaming_action>(9));
    ASSERT_TRUE(run(command({"a1", "a10"})));
    EXPECT_EQ(snapshot_tree(dir / "src"), before);
}

}  // namespace
