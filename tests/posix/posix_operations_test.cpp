// Changing entries of the local file system: make directory, delete, rename, current
// directory, links and the error-number table.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "posix/posix_test_support.h"
#include "support/test_support.h"

namespace {

using namespace wyn;
using jup_test::recording_handler;

// The answers offered for a failure that overwriting cannot cure. The tests compare `allowed` for
// equality, not for single bits, so an answer added to or dropped from a question shows up as a
// failure.
constexpr unsigned c_abort_retry_skip = action_abort | action_retry | action_skip;
// The set for a rename onto an occupied name. Once overwrite has been answered and the rename
// still fails, the next question falls back to the shorter set above.
constexpr unsigned c_rename_answers = c_abort_retry_skip | action_overwrite | action_overwrite_all;

// lstat looks at the entry itself, so a link whose target is gone still counts as existing. Any
// lstat error reads as absent, a folder that may not be entered included.
bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// gtest builds a new fixture object for each test, so names may repeat between tests. Members are
// destroyed in reverse order: `fs` lets go of its file system before `dir` is destroyed.
class operations : public ::testing::Test {
protected:
    jup_test::temp_dir dir;
    std::shared_ptr<posix::wyn_posix_filesystem> fs = jup_test::make_local_fs();
};

TEST(posix_errno_table, statuses_by_error_number)
{
    // Several error numbers share one status: EPERM and EACCES, for example, both read as access
    // denied. Whoever needs the difference has to take the number from the exception, which is why
    // get_errno is checked too.
    const struct {
        int error;
        wyn_status status;
    } cases[] = {
        {EPERM, status_error_access_denied},     {EACCES, status_error_access_denied},
        {ENOENT, status_error_invalid_path},     {ENOTDIR, status_error_invalid_path},
        {ELOOP, status_error_invalid_path},      {ENAMETOOLONG, status_error_invalid_path},
        {EEXIST, status_error_path_is_exist},    {ENOSPC, status_error_device_full},
        {EROFS, status_error_read_only},         {EBUSY, status_error_busy},
        {ENOTEMPTY, status_error_dir_not_empty}, {EXDEV, status_error_different_filesystems},
        {EIO, status_error_hardware_fault},      {EINVAL, status_error_internal},
    };
    // The number goes into the message because a mismatch in the loop would not otherwise say
    // which row it came from.
    for (const auto& c : cases) EXPECT_EQ(posix::wyn_status_by_errno(c.error), c.status) << c.error;
    // No system call has failed here: the status comes from the number passed in, not from the
    // global errno.
    const posix::wyn_posix_file_exception e(EXDEV, place_rename, "/a", "rename_file");
    EXPECT_EQ(e.get_status(), status_error_different_filesystems);
    EXPECT_EQ(e.get_errno(), EXDEV);
    EXPECT_NE(std::string(e.what()).find("rename_file"), std::string::npos);
}

TEST_F(operations, make_directory)
{
    // throw_error_handler turns a question into an exception, so passing it also asserts that the
    // call succeeds without asking.
    fs->make_directory(dir / "new", throw_error_handler);
    EXPECT_TRUE(fs->create_file_by_path(dir / "new", throw_error_handler)->flags &
                file_flag_directory);

    // An existing directory: asked with overwrite, which accepts it.
    recording_handler overwrite{action_overwrite};
    fs->make_directory(dir / "new", overwrite);
    // ASSERT and not EXPECT: the next lines index questions[0], which would be undefined on an
    // empty vector.
    ASSERT_EQ(overwrite.questions.size(), 1u);
    EXPECT_EQ(overwrite.questions[0].status, status_error_path_is_exist);
    EXPECT_EQ(overwrite.questions[0].place, place_make_directory);
    EXPECT_EQ(overwrite.questions[0].allowed,
              unsigned(action_abort | action_retry | action_overwrite | action_overwrite_all));

    // A plain file of that name is no directory: a failure overwrite cannot answer.
    jup_test::write_file(dir / "file", "x");
    recording_handler asked{action_skip};
    fs->make_directory(dir / "file", asked);
    ASSERT_EQ(asked.questions.size(), 1u);
    // The status is the same as for an existing directory. Only `allowed` tells the two cases
    // apart, so a handler must not pick overwrite from the status alone.
    EXPECT_EQ(asked.questions[0].status, status_error_path_is_exist);
    EXPECT_EQ(asked.questions[0].allowed, c_abort_retry_skip);
    EXPECT_THROW(fs->make_directory(dir / "file", throw_error_handler), wyn_file_exception);
    EXPECT_EQ(jup_test::read_file(dir / "file"), "x");

    recording_handler abort;
    EXPECT_THROW(fs->make_directory(dir / "no/such/parent", abort),
                 posix::wyn_posix_file_exception);
    // The parent is missing too, and make_directory does not create it: the result is an invalid
    // path. `at(0)` throws if nothing was recorded, where an index would read past the end.
    EXPECT_EQ(abort.questions.at(0).status, status_error_invalid_path);
}

TEST_F(operations, delete_file)
{
    jup_test::write_file(dir / "f", "");
    ::mkdir((dir / "empty").c_str(), 0755);
    ::mkdir((dir / "full").c_str(), 0755);
    jup_test::write_file(dir / "full/x", "");
    jup_test::write_file(dir / "target", "kept");
    ::symlink("target", (dir / "link").c_str());

    // One call serves a plain file, an empty directory and a link; the caller does not say which
    // kind it removes.
    for (const char* name : {"f", "empty", "link"})
        fs->delete_file(dir / name, throw_error_handler);
    EXPECT_FALSE(exists(dir / "f"));
    EXPECT_FALSE(exists(dir / "empty"));
    EXPECT_FALSE(exists(dir / "link"));
    // The link pointed here. A delete that followed links would have taken this file and left the
    // link.
    EXPECT_EQ(jup_test::read_file(dir / "target"), "kept");

    // One handler serves both calls, with one answer for each, so questions[0] belongs to "full"
    // and questions[1] to "missing".
    recording_handler skip{action_skip, action_skip};
    fs->delete_file(dir / "full", skip);
    fs->delete_file(dir / "missing", skip);
    ASSERT_EQ(skip.questions.size(), 2u);
    // Deleting is not recursive: a directory with contents is refused as a whole and the file
    // inside stays, as checked at the end.
    EXPECT_EQ(skip.questions[0].status, status_error_dir_not_empty);
    EXPECT_EQ(skip.questions[0].place, place_delete);
    EXPECT_EQ(skip.questions[0].allowed, c_abort_retry_skip);
    EXPECT_EQ(skip.questions[1].status, status_error_invalid_path);
    EXPECT_TRUE(exists(dir / "full/x"));
}

TEST_F(operations, rename_never_replaces_without_overwrite)
{
    jup_test::write_file(dir / "a", "A");
    jup_test::write_file(dir / "b", "B");
    // The three renames build on each other: a becomes c, c onto b is skipped, then c onto b is
    // overwritten. The contents "A" and "B" show which file survived each step.
    fs->rename_file(dir / "a", dir / "c", throw_error_handler);
    EXPECT_EQ(jup_test::read_file(dir / "c"), "A");

    recording_handler skip{action_skip};
    fs->rename_file(dir / "c", dir / "b", skip);
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].status, status_error_path_is_exist);
    EXPECT_EQ(skip.questions[0].place, place_rename);
    // The question names the source of the rename, not the occupied target.
    EXPECT_EQ(skip.questions[0].path, dir / "c");
    EXPECT_EQ(skip.questions[0].allowed, c_rename_answers);
    EXPECT_EQ(jup_test::read_file(dir / "b"), "B");
    EXPECT_EQ(jup_test::read_file(dir / "c"), "A");

    recording_handler overwrite{action_overwrite};
    fs->rename_file(dir / "c", dir / "b", overwrite);
    // The overwrite answer is enough for the one rename; a second question would mean that the
    // replacing attempt had failed as well.
    EXPECT_EQ(overwrite.questions.size(), 1u);
    EXPECT_EQ(jup_test::read_file(dir / "b"), "A");
    EXPECT_FALSE(exists(dir / "c"));
}

TEST_F(operations, case_only_rename_of_two_different_files_asks)
{
    // This needs a volume that tells case apart, where these are two files. Treating a change of
    // case alone as harmless would destroy "other" without a question.
    jup_test::write_file(dir / "Readme", "mine");
    jup_test::write_file(dir / "README", "other");
    recording_handler skip{action_skip};
    fs->rename_file(dir / "Readme", dir / "README", skip);
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].status, status_error_path_is_exist);
    EXPECT_EQ(jup_test::read_file(dir / "Readme"), "mine");
    EXPECT_EQ(jup_test::read_file(dir / "README"), "other");
    EXPECT_THROW(fs->rename_file(dir / "Readme", dir / "README", throw_error_handler),
                 wyn_file_exception);
    EXPECT_EQ(jup_test::read_file(dir / "README"), "other");
}

TEST_F(operations, case_only_rename_of_one_file_asks_nothing)
{
    // One inode under both spellings, as a volume that ignores case shows it.
    jup_test::write_file(dir / "Readme", "same");
    // Both names now lead to the same inode, so comparing inodes, unlike comparing names, shows
    // that nothing can be lost.
    ASSERT_EQ(::link((dir / "Readme").c_str(), (dir / "README").c_str()), 0);
    recording_handler none;
    fs->rename_file(dir / "Readme", dir / "README", none);
    EXPECT_TRUE(none.questions.empty());
    // Only the new spelling is checked. POSIX rename does nothing when both names are links to one
    // file, so the old name may well remain here.
    EXPECT_EQ(jup_test::read_file(dir / "README"), "same");
}

TEST_F(operations, second_failure_after_overwrite_is_reported)
{
    jup_test::write_file(dir / "file", "data");
    ::mkdir((dir / "folder").c_str(), 0755);
    jup_test::write_file(dir / "folder/inside", "");
    // A plain file cannot take the place of a directory, so the attempt after overwrite fails too.
    // That second question offers no overwrite, which keeps a handler that repeats its answer from
    // going round in circles.
    recording_handler handler{action_overwrite, action_skip};
    fs->rename_file(dir / "file", dir / "folder", handler);
    ASSERT_EQ(handler.questions.size(), 2u);
    EXPECT_EQ(handler.questions[0].allowed, c_rename_answers);
    EXPECT_EQ(handler.questions[1].allowed, c_abort_retry_skip);
    EXPECT_EQ(jup_test::read_file(dir / "file"), "data");

    // The script covers the first question only; the second one ends in the exception.
    recording_handler abort{action_overwrite};
    EXPECT_THROW(fs->rename_file(dir / "file", dir / "folder", abort),
                 posix::wyn_posix_file_exception);
}

TEST_F(operations, rename_across_file_systems_is_different_file_systems)
{
    struct stat here {
    }, shm{};
    // rename reports EXDEV only between different devices, so the test needs /dev/shm to exist and
    // to have another device number than the temporary directory.
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    jup_test::write_file(dir / "f", "x");
    // /dev/shm is shared by all processes; the process id keeps test programs running side by side
    // from using the same name.
    const std::string target = "/dev/shm/jup-posix-" + std::to_string(::getpid());
    recording_handler skip{action_skip};
    fs->rename_file(dir / "f", target, skip);
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].status, status_error_different_filesystems);
    // Nothing is copied as a substitute for the rename: the target is absent and the source is
    // still in its place.
    EXPECT_FALSE(exists(target));
    EXPECT_TRUE(exists(dir / "f"));
}

TEST_F(operations, unprivileged_failures_are_access_denied)
{
    // Other users may enter and list the directory but not change its entries, so delete, make and
    // rename fail on the directory's permissions. The 0600 below makes opening the file fail on
    // its own.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    jup_test::write_file(dir / "owned_by_root", "secret");
    ::chmod((dir / "owned_by_root").c_str(), 0600);
    // The lambda reports by number: 1 for a stream that opened or a wrong count of questions, 2
    // for another status, 0 for success. An empty result means that it could not be run as that
    // user.
    const auto result = jup_test::run_as_nobody([&] {
        recording_handler handler{action_skip, action_skip, action_skip, action_skip};
        fs->delete_file(dir / "owned_by_root", handler);
        fs->make_directory(dir / "new", handler);
        fs->rename_file(dir / "owned_by_root", dir / "moved", handler);
        auto stream =
            fs->create_stream(dir / "owned_by_root", mode_read, disposition_open_existing, handler);
        // The count comes before the loop, which would pass without checking anything if no
        // question had been recorded.
        if (stream->is_valid() || handler.questions.size() != 4) return 1;
        for (const auto& q : handler.questions)
            if (q.status != status_error_access_denied) return 2;
        return 0;
    });
    if (!result) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(jup_test::read_file(dir / "owned_by_root"), "secret");
    EXPECT_FALSE(exists(dir / "new"));
}

TEST_F(operations, current_directory_belongs_to_the_file_system)
{
    char before[PATH_MAX];
    ASSERT_TRUE(::getcwd(before, sizeof(before)));
    // A path that is given comes back as it is; the empty string asks for the current directory,
    // which starts out as that of the process.
    EXPECT_EQ(fs->get_current_dir("/given", throw_error_handler), "/given");
    EXPECT_EQ(fs->get_current_dir("", throw_error_handler), before);

    fs->set_current_dir(dir.path(), throw_error_handler);
    EXPECT_EQ(fs->get_current_dir("", throw_error_handler), dir.path());
    char after[PATH_MAX];
    ASSERT_TRUE(::getcwd(after, sizeof(after)));
    // set_current_dir changes only what `fs` remembers. Calling chdir would move the directory
    // under every thread of the process.
    EXPECT_STREQ(after, before);

    jup_test::write_file(dir / "file", "");
    // Ignore is not among the offered answers, yet the call returns and keeps the directory set
    // before, as the last line of the test checks.
    recording_handler ignore{action_ignore, action_ignore};
    fs->set_current_dir(dir / "missing", ignore);
    fs->set_current_dir(dir / "file", ignore);
    ASSERT_EQ(ignore.questions.size(), 2u);
    EXPECT_EQ(ignore.questions[0].place, place_set_current_dir);
    EXPECT_EQ(ignore.questions[0].allowed, unsigned(action_abort));
    // The path exists but is no directory. That gives the same status as a missing one, as ENOTDIR
    // and ENOENT do in the table test.
    EXPECT_EQ(ignore.questions[1].status, status_error_invalid_path);
    EXPECT_EQ(fs->get_current_dir("", throw_error_handler), dir.path());
}

TEST_F(operations, links_of_any_length_are_read_whole)
{
    // readlink cuts a target that does not fit its buffer without reporting an error, so a short
    // fixed buffer would yield a wrong target. The target need not exist, since the link is read
    // and not followed.
    const std::string long_target(2000, 'x');
    ::symlink(long_target.c_str(), (dir / "long").c_str());
    jup_test::write_file(dir / "plain", "");
    std::string target;
    EXPECT_TRUE(fs->parse_link(dir / "long", target, throw_error_handler));
    EXPECT_EQ(target, long_target);
    // Being no link is an answer and not a failure: false comes back without an exception, for a
    // missing path as well.
    EXPECT_FALSE(fs->parse_link(dir / "plain", target, throw_error_handler));
    EXPECT_FALSE(fs->parse_link(dir / "missing", target, throw_error_handler));
}

TEST(posix_filesystem, small_answers)
{
    auto fs = jup_test::make_local_fs();
    // Octal permission bits: locked takes the write bit away (0644 to 0444), executable adds all
    // three execute bits (0644 to 0755), and both together give 0555.
    const struct {
        std::uint32_t flags;
        std::uint32_t mode;
    } modes[] = {{0, 0644},
                 {file_flag_locked, 0444},
                 {file_flag_executable, 0755},
                 {file_flag_locked | file_flag_executable, 0555}};
    for (const auto& c : modes) EXPECT_EQ(fs->convert_attributes(c.flags), c.mode) << c.flags;

    EXPECT_TRUE(fs->is_path_accepted("/Volumes/Data"));
    EXPECT_FALSE(fs->is_path_accepted(""));
    EXPECT_FALSE(fs->is_path_accepted("zip:/a"));
    EXPECT_EQ(fs->get_flags(), 16u);
    std::string root;
    EXPECT_FALSE(fs->is_root_path("/tmp", false, root));

    EXPECT_EQ(fs->get_attributes_count(), 9u);
    unsigned keys = 0;
    // The bit runs from 1 to 0400 by doubling, which makes nine steps, the count asserted above;
    // joined they give 0777.
    for (unsigned bit = 1; bit <= 0400; bit <<= 1) {
        wyn_attribute_property row;
        ASSERT_TRUE(fs->get_attribute_property(bit, row)) << bit;
        EXPECT_TRUE(row.flag);
        EXPECT_FALSE(row.caption.empty());
        keys |= bit;
    }
    EXPECT_EQ(keys, 0777u);
    // 01000 is the first bit past the table. The call must return false and leave the caller's row
    // as it was.
    wyn_attribute_property untouched{"keep", false};
    EXPECT_FALSE(fs->get_attribute_property(01000, untouched));
    EXPECT_EQ(untouched.caption, "keep");
}

}  // namespace
