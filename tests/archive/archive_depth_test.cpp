// Archives whose names are tens of thousands of folders deep: they list, their entries are
// found, and a copy of their top folder ends at the target's path limit with one question.
#include <gtest/gtest.h>

#include <limits.h>

#include <algorithm>
#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "support/zip_writer.h"

namespace {

using jup_test::deep_folders;

// Gives the tests a zip file system registered with the environment, so that env.list and the
// commands can reach paths that begin with zip:/.
class archive_depth : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
    }

    // Files at the levels 1, 100 and 1,000, and one at `levels`.
    std::string make_deep(const std::string& name, unsigned levels)
    {
        // The contents tell the files apart: the one at level 100 holds "L100", the last one
        // "deepest", whose 7 bytes are checked as its size. The folders get no items of their own;
        // they exist just as parts of these names.
        std::vector<jup_test::zip_item> items;
        for (const unsigned level : {1u, 100u, 1000u})
            items.push_back({deep_folders(level) + "f.txt", "L" + std::to_string(level)});
        // A level adds the two characters "d/", so 30,000 levels make a name of 60,005 bytes with
        // f.txt. Zip keeps a name's length in two bytes, which puts the limit at 32,765 levels: 2
        // * 32,765 + 5 = 65,535.
        items.push_back({deep_folders(levels) + "f.txt", "deepest"});
        jup_test::write_zip(env.path(name), items);
        return "zip:/" + env.path(name);
    }

    // Declared before fs, so it is made first and destroyed last; SetUp builds fs on env.local.
    jup_test::archive_env env;
    std::shared_ptr<wyn::zip::wyn_7zip_filesystem> fs;
};

TEST_F(archive_depth, archives_tens_of_thousands_of_folders_deep_list_and_find_entries)
{
    for (const unsigned levels : {10000u, 30000u}) {
        SCOPED_TRACE(levels);
        const std::string root = make_deep("deep" + std::to_string(levels) + ".zip", levels);
        EXPECT_EQ(env.list(root), (std::vector<std::string>{"..", "d"}));
        // Level 100 holds its file and the folder that goes on.
        std::vector<std::string> at_100 = env.list(root + "/" + deep_folders(100).substr(0, 199));
        // Sorting makes the check independent of whether the folder or the file is listed first;
        // ".." stays in front because a dot sorts before letters. The path above is 100 times
        // "d/", 200 characters, and the first 199 leave out the closing slash.
        std::sort(at_100.begin(), at_100.end());
        EXPECT_EQ(at_100, (std::vector<std::string>{"..", "d", "f.txt"}));
        // One level fewer plus "d" names the deepest folder without a closing slash. Nothing goes
        // on below it, so its file stands alone beside "..".
        EXPECT_EQ(env.list(root + "/" + deep_folders(levels - 1) + "d"),
                  (std::vector<std::string>{"..", "f.txt"}));

        auto deepest = fs->create_file_by_path(root + "/" + deep_folders(levels) + "f.txt",
                                               wyn::throw_error_handler);
        ASSERT_NE(deepest, nullptr);
        EXPECT_EQ(deepest->size, 7u);
        // For 10,000 levels this is level 5,000, where no file lies. The folder is known just from
        // the longer name that passes through it, yet it must be found and flagged as a directory.
        auto folder = fs->create_file_by_path(root + "/" + deep_folders(levels / 2) + "d",
                                              wyn::throw_error_handler);
        ASSERT_NE(folder, nullptr);
        EXPECT_TRUE(folder->flags & wyn::file_flag_directory);
        // A missing name in the deepest folder gives null, so the hits above are not owed to a
        // lookup that accepts whatever has the right folders.
        EXPECT_EQ(fs->create_file_by_path(root + "/" + deep_folders(levels) + "g.txt",
                                          wyn::silent_error_handler),
                  nullptr);

        // A change rewrites the archive with its deep item kept.
        fs->delete_file(root + "/d/f.txt", wyn::throw_error_handler);
        // The file of level 1 is gone, but the folder d below it stays, as deeper items still pass
        // through it.
        EXPECT_EQ(env.list(root + "/d"), (std::vector<std::string>{"..", "d"}));
        EXPECT_NE(fs->create_file_by_path(root + "/" + deep_folders(levels) + "f.txt",
                                          wyn::throw_error_handler),
                  nullptr);
    }
}

// Names repeated without end (a hostile archive) are listed as they are, in linear time.
TEST_F(archive_depth, one_name_a_hundred_thousand_times_lists_every_item)
{
    // The repeated name takes the indexes 0 to 99,999 and other.txt comes last with index 100,000.
    // The cookies checked below are these indexes.
    std::vector<jup_test::zip_item> items(100000, jup_test::zip_item{"same/name.txt", "x"});
    items.push_back({"same/other.txt", "y"});
    jup_test::write_zip(env.path("same.zip"), items);
    const std::string root = "zip:/" + env.path("same.zip");
    EXPECT_EQ(env.list(root), (std::vector<std::string>{"..", "same"}));
    const auto names = env.list(root + "/same");
    // One for "..", 100,000 for the repeated name and one for other.txt: repeats are neither
    // merged nor dropped.
    EXPECT_EQ(names.size(), 100002u);
    EXPECT_EQ(names.back(), "other.txt");
    auto other = fs->create_file_by_path(root + "/same/other.txt", wyn::throw_error_handler);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(wyn::zip::get_file_cookie(other), 100000u);
    auto first = fs->create_file_by_path(root + "/same/name.txt", wyn::throw_error_handler);
    ASSERT_NE(first, nullptr);
    // A lookup by a repeated name gives the first item that has it.
    EXPECT_EQ(wyn::zip::get_file_cookie(first), 0u);
}

// Linux limits a path to 4,096 bytes. Level 1,000 takes about 2,000 bytes below dst and fits,
// while level 10,000 would take about 20,000, so the copy has to stop somewhere between them.
TEST_F(archive_depth, copying_the_deep_folder_copies_what_fits_and_asks_once_for_the_rest)
{
    const std::string root = make_deep("deep.zip", 10000);
    std::filesystem::create_directories(env.path("dst"));
    {
        // The answer is queued before the command starts, and the block ends the lock before the
        // pumping. Held any longer, it could block the thread that wants to ask the question.
        std::lock_guard lock(env.registry->dialogs.mutex);
        env.registry->dialogs.answers.push_back(wyn::action_skip);
    }
    auto context = std::make_shared<wyn::command::wyn_command_context>();
    context->current_directory = root;
    context->target_directory = env.path("dst");
    context->source_filesystem = fs;
    context->view_id = 3;
    context->files.push_back(fs->create_file_by_path(root + "/d", wyn::throw_error_handler));
    ASSERT_NE(context->files.back(), nullptr);

    auto command = std::make_shared<wyn::command::wyn_copy_move_command>(
        context, wyn::wyn_action::copy_files, false);
    command->invoke();
    ASSERT_TRUE(jup_test::pump_until(*env.registry, [&] { return !command->is_running(); }));
    env.registry->traverse_queue.process_idle();

    std::lock_guard lock(env.registry->dialogs.mutex);
    // Thousands of levels lie beyond the limit, but one skip must settle them all, so a single
    // question is expected.
    ASSERT_EQ(env.registry->dialogs.questions.size(), 1u);
    const auto& question = *env.registry->dialogs.questions[0];
    EXPECT_EQ(question.exception.get_status(), wyn::status_error_invalid_path);
    // The question names the entry in the archive, not the target path that could not be made.
    EXPECT_TRUE(question.exception.get_path().starts_with(root + "/d/d/d/"));
    EXPECT_NE(std::string(question.exception.what()).find("too long for the target"),
              std::string::npos);
    // The skip leaves out just what does not fit; the three files above the limit must have
    // arrived with their own contents.
    for (const unsigned level : {1u, 100u, 1000u})
        EXPECT_EQ(jup_test::read_file(env.path("dst/" + deep_folders(level) + "f.txt")),
                  "L" + std::to_string(level))
            << level;
    EXPECT_TRUE(env.registry->dialogs.reported.empty());
}

}  // namespace
