// A nested archive when the private temporary folder cannot take its copy: the question
// "can this be entered?" answers no without throwing, and an update that succeeded is not
// reported as failed because the new archive could not be read again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "support/recording_handler.h"

namespace {

using jup_test::run_shell;
using jup_test::shell_output;

class archive_temp_full : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
        // The inner archive is larger than what a copy keeps in memory: it needs a file in
        // the temporary folder.
        ASSERT_EQ(run_shell(env.dir.path(),
                            "mkdir -p src/inner && printf xx > src/x.txt && head -c 1500000 "
                            "/dev/urandom > src/big.bin && (cd src && zip -q0 inner/b.zip x.txt "
                            "big.bin && zip -q0r ../a.zip inner/b.zip)"),
                  0);
    }

    // Every file the temporary folder would make next is taken by a folder that cannot go.
    void fill_temporary_folder()
    {
        for (int number = 1; number < 64; ++number) {
            char name[32];
            std::snprintf(name, sizeof name, "/jupt%03x.tmp", number);
            const std::string path = fs->temp()->get_temp_dir() + name;
            // Files in use stay; their numbers are not given out again.
            if (!std::filesystem::exists(path)) std::filesystem::create_directories(path + "/x");
        }
    }
    void empty_temporary_folder()
    {
        for (const auto& entry : std::filesystem::directory_iterator(fs->temp()->get_temp_dir()))
            if (entry.is_directory()) std::filesystem::remove_all(entry.path());
    }

    jup_test::archive_env env;
    std::shared_ptr<wyn::zip::wyn_7zip_filesystem> fs;
};

TEST_F(archive_temp_full, a_nested_archive_that_cannot_be_copied_is_no_root_and_throws_nothing)
{
    fill_temporary_folder();
    const std::string nested = "zip:/" + env.path("a.zip") + "/inner/b.zip";
    std::string root;
    bool entered = true;
    EXPECT_NO_THROW(entered = fs->is_root_path(nested, false, root));
    EXPECT_FALSE(entered);

    // Once there is room again, the same question answers yes.
    empty_temporary_folder();
    EXPECT_TRUE(fs->is_root_path(nested, false, root));
    EXPECT_EQ(root, "zip:/" + nested);
}

TEST_F(archive_temp_full, a_nested_delete_that_succeeded_reports_nothing_when_it_cannot_reread)
{
    const std::string nested = "zip:/" + env.path("a.zip") + "/inner/b.zip";
    std::string root;
    ASSERT_TRUE(fs->is_root_path(nested, false, root));
    std::vector<std::string> names = env.list(root);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"..", "big.bin", "x.txt"}));

    fill_temporary_folder();
    jup_test::recording_handler handler;
    EXPECT_NO_THROW(fs->delete_file(root + "/x.txt", handler));
    EXPECT_TRUE(handler.questions.empty()) << handler.questions.front().text;

    // The update is in place and sound.
    EXPECT_EQ(shell_output(env.dir.path(),
                           "unzip -p a.zip inner/b.zip > b.zip && unzip -Z1 b.zip | tr '\\n' ' '"),
              "big.bin ");
    EXPECT_EQ(run_shell(env.dir.path(), "7z t a.zip > /dev/null && 7z t b.zip > /dev/null"), 0);
    // The next look reads the new archive, once there is room.
    empty_temporary_folder();
    EXPECT_EQ(env.list(root), (std::vector<std::string>{"..", "big.bin"}));
}

}  // namespace
