// A copy's walk ends where the target's paths end: a folder that contains itself (as a
// broken or hostile server may list it) is one question, never an endless copy.
#include <gtest/gtest.h>

#include <limits.h>

#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "support/command_runner.h"

namespace {

// Every folder below "loop" lists a folder "loop" again, without end.
class looping_filesystem : public jup_test::mem_filesystem {
public:
    using mem_filesystem::mem_filesystem;

    void read_directory(const std::string& path, wyn::wyn_file_list& out,
                        wyn::wyn_call_type call_type, wyn::wyn_error_handler& handler,
                        wyn::wyn_shell_face* shell) override
    {
        // Only the top "loop" and the folders invented below it are handled here; any other path
        // gets the plain in-memory listing.
        if (!is_loop(path)) {
            mem_filesystem::read_directory(path, out, call_type, handler, shell);
            return;
        }
        // The top folder exists in the in-memory tree, so its own listing supplies a.txt. The
        // deeper folders have no stored entries, so the parent entry is made up for them instead.
        if (path == this->path("loop"))
            mem_filesystem::read_directory(path, out, call_type, handler, shell);
        else
            out.push_back(std::make_shared<wyn::wyn_file>(
                shared_from_this(), "..", 0, wyn::c_not_a_date_time,
                wyn::file_flag_directory | wyn::file_flag_parent, 0));
        // Counts listings inside the loop only, so the test can bound how far the walk went.
        ++listings;
        auto inner = std::make_shared<wyn::wyn_file>(shared_from_this(), path + "/loop", 0,
                                                     wyn::c_not_a_date_time,
                                                     wyn::file_flag_directory, 040755);
        // The offset is the length of the listed folder's path, so the name part of the new entry
        // starts right after it, at "/loop".
        inner->name_offset = static_cast<std::int32_t>(path.size());
        out.push_back(inner);
    }

    std::shared_ptr<wyn::wyn_file> create_file_by_path(const std::string& path,
                                                       wyn::wyn_error_handler& handler) override
    {
        // Folders below the top one are stored nowhere, so a lookup has to invent them just as the
        // listing does. "loop/a.txt" does not count as part of the loop and still reaches the
        // stored file.
        if (is_loop(path) && path != this->path("loop"))
            return std::make_shared<wyn::wyn_file>(shared_from_this(), path, 0,
                                                   wyn::c_not_a_date_time, wyn::file_flag_directory,
                                                   040755);
        return mem_filesystem::create_file_by_path(path, handler);
    }

    int listings = 0;

private:
    bool is_loop(const std::string& path) const
    {
        // A path belongs to the loop if it is the top folder or goes on with "/loop". So
        // "loop/loop/loop" matches, while "loop/a.txt" does not.
        const std::string top = this->path("loop");
        return path == top || path.starts_with(top + "/loop");
    }
};

class copy_walk_limit : public ::testing::Test, public jup_test::command_runner {};

// The copy has to create the folders whose target paths fit, ask one question at the first that
// does not, and then finish with what it has.
TEST_F(copy_walk_limit, AFolderThatContainsItselfEndsAtTheTargetsPathLimitWithOneQuestion)
{
    auto loop = std::make_shared<looping_filesystem>("loop");
    reg.filesystem_man.add_filesystem(loop);
    loop->add_file(loop->path("loop/a.txt"), "alpha");
    std::filesystem::create_directories(dir / "dst");

    answer({wyn::action_skip});
    auto ctx = context(loop->root(), {"loop"}, dir / "dst", loop);
    ASSERT_EQ(ctx->files.size(), 1u);
    ASSERT_TRUE(run(std::make_shared<wyn::command::wyn_copy_move_command>(
        ctx, wyn::wyn_action::copy_files, false)));

    // Comparing the whole list also proves the count: a second question, for instance one for each
    // level on the way back up, would fail here.
    ASSERT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_invalid_path});
    const auto& question = *reg.dialogs.questions[0];
    EXPECT_EQ(question.allowed_actions,
              unsigned(wyn::action_abort | wyn::action_skip | wyn::action_skip_all));
    // It names the folder the walk stopped at, a source path of the loop.
    const std::string named = question.exception.get_path();
    EXPECT_TRUE(named.starts_with(loop->path("loop/loop/loop"))) << named.substr(0, 80);
    // Swapping the length of the source root for that of the target folder gives the length the
    // target path would have had. A level adds the five characters of "/loop", so the first path
    // that does not fit lies close to PATH_MAX.
    EXPECT_GT(named.size() - loop->root().size() + (dir / "dst").size(), std::size_t(PATH_MAX) - 8);
    EXPECT_NE(std::string(question.exception.what()).find("too long for the target"),
              std::string::npos);

    EXPECT_EQ(jup_test::read_file(dir / "dst/loop/a.txt"), "alpha");
    // The folders that fit arrived, the deepest one within the limit.
    std::string deepest = dir / "dst/loop";
    // The last probe goes one level past the deepest folder and may exceed the path limit. With an
    // error code is_directory returns false there, where the other overload would throw.
    std::error_code no_throw;
    while (std::filesystem::is_directory(deepest + "/loop", no_throw)) deepest += "/loop";
    // PATH_MAX counts the terminating null, so a usable path has to be strictly shorter.
    EXPECT_LT(deepest.size(), std::size_t(PATH_MAX));
    EXPECT_GT(deepest.size(), std::size_t(PATH_MAX) - 16);
    // At five characters a level, the walk can list about PATH_MAX / 5 folders. With a PATH_MAX of
    // 4096 the count must stay below 821, which rules out listing the levels twice.
    EXPECT_LT(loop->listings, PATH_MAX / 5 + 2);
}

// Same endless source as above, but the one question is answered with abort, which must leave the
// target untouched, including the levels that would have fitted.
TEST_F(copy_walk_limit, AbortAtTheLimitEndsTheCopy)
{
    auto loop = std::make_shared<looping_filesystem>("loop");
    reg.filesystem_man.add_filesystem(loop);
    loop->add_file(loop->path("loop/a.txt"), "alpha");
    std::filesystem::create_directories(dir / "dst");

    answer({wyn::action_abort});
    auto ctx = context(loop->root(), {"loop"}, dir / "dst", loop);
    ASSERT_TRUE(run(std::make_shared<wyn::command::wyn_copy_move_command>(
        ctx, wyn::wyn_action::copy_files, false)));
    EXPECT_EQ(asked().size(), 1u);
    // The walk comes before any copy: nothing was written.
    EXPECT_FALSE(std::filesystem::exists(dir / "dst/loop"));
}

}  // namespace
