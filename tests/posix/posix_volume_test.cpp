// Volumes of the local file system: the mount table, statistics and unmounting.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/posix/wyn_mounts.h"
#include "posix/posix_test_support.h"
#include "support/test_support.h"

namespace {

using namespace wyn;
using jup_test::recording_handler;

// Records what it was asked and answers with a fixed error number.
class fake_ejector : public posix::wyn_volume_ejector {
public:
    explicit fake_ejector(int answer) : answer_(answer) {}
    int unmount(const std::string& mount_point) override
    {
        // The prefix keeps the two methods apart in the one list, so a test can tell an eject from
        // a plain unmount.
        calls.push_back("unmount " + mount_point);
        return answer_;
    }
    int eject(const std::string& mount_point) override
    {
        calls.push_back("eject " + mount_point);
        return answer_;
    }
    std::vector<std::string> calls;

private:
    int answer_;
};

// The values are unsigned, so the smaller is taken from the larger: 3 and 5 give 2, where a plain
// 3 - 5 would wrap to a huge number.
std::uint64_t distance(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : b - a;
}

TEST(posix_volumes, mount_table_and_root_volume)
{
    const auto mounts = posix::read_mounts();
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(),
                            [](const auto& m) { return m.mount_point == "/"; }));
    posix::wyn_mount mount;
    ASSERT_TRUE(posix::find_mount("/", mount));
    EXPECT_EQ(mount.mount_point, "/");
    EXPECT_FALSE(posix::is_user_unmountable(mount));
    // A missing path is not answered with the mount that would enclose it, although "/" encloses
    // everything.
    EXPECT_FALSE(posix::find_mount("/no/such/path", mount));

    auto fs = jup_test::make_local_fs();
    // With throw_error_handler a question would end the test with an exception, so these four
    // lines also require that a missing path is answered quietly, with an empty string or false.
    EXPECT_EQ(fs->get_volume_mount_point("/", throw_error_handler), "/");
    EXPECT_EQ(fs->get_volume_mount_point("/no/such/path", throw_error_handler), "");
    EXPECT_FALSE(fs->can_unmount_volume("/", throw_error_handler));
    EXPECT_FALSE(fs->can_unmount_volume("/no/such/path", throw_error_handler));

    // The root volume is never unmounted from here, and asks nothing.
    auto ejector = std::make_shared<fake_ejector>(0);
    // This ejector would report success, so an unwanted call could only be noticed through its
    // list of calls.
    fs->set_volume_ejector(ejector);
    recording_handler none;
    fs->unmount_volume("/", none);
    EXPECT_TRUE(none.questions.empty());
    EXPECT_TRUE(ejector->calls.empty());

    recording_handler skip{action_skip};
    fs->unmount_volume("/no/such/path", skip);
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].status, status_error_invalid_path);
    EXPECT_EQ(skip.questions[0].allowed, unsigned(action_abort | action_retry));
}

TEST(posix_volumes, free_space_is_what_a_user_may_use)
{
    auto fs = jup_test::make_local_fs();
    wyn_volume_stat stat;
    // Set beforehand, since an empty label could not show whether the call left the field alone or
    // cleared it.
    stat.label = "unchanged";
    ASSERT_TRUE(fs->get_volume_stat("/", stat, throw_error_handler));
    struct statvfs volume {};
    ASSERT_EQ(::statvfs("/", &volume), 0);
    // f_bavail leaves out the blocks reserved for privileged users, f_bfree includes them, and
    // both count units of f_frsize. With units of 4096, 900 against 1000 blocks are 3686400
    // against 4096000 bytes.
    const std::uint64_t available = std::uint64_t(volume.f_bavail) * volume.f_frsize;
    const std::uint64_t all_free = std::uint64_t(volume.f_bfree) * volume.f_frsize;
    EXPECT_EQ(stat.total_bytes, std::uint64_t(volume.f_blocks) * volume.f_frsize);
    // Other programs may write meanwhile: the value must lie nearer to the user's share.
    if (available != all_free) {
        // With 900 available and 1000 free in all, a reported 910 passes as 10 < 90, while a
        // reported 1000 fails as 100 < 0.
        EXPECT_LT(distance(stat.free_bytes, available), distance(stat.free_bytes, all_free));
    }
    EXPECT_EQ(stat.label, "unchanged");
    EXPECT_FALSE(stat.filesystem_name.empty());
    EXPECT_EQ(stat.filesystem_name.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    EXPECT_EQ(stat.description, "Local disk");
    EXPECT_FALSE(fs->get_volume_stat("/no/such/path", stat, throw_error_handler));
}

// In a mount namespace of its own, a child mounts removable media under /media and checks
// what the local file system does with it. Result 0: all held; 77: could not mount.
int check_removable_media()
{
    // The order matters: the child first gets its own mount namespace, then makes every mount in
    // it private, as otherwise the later mounts could propagate back to the parent's namespace.
    // The tmpfs on /media gives a writable place for the mount point. Nothing is unmounted at the
    // end, because the namespace goes away with the child.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("jup-test", "/media", "tmpfs", 0, "size=1m") != 0)
        return 77;
    // The dot matters: the label expected below is only "Backup", the part before it.
    const std::string point = "/media/Backup.2010";
    // The size differs from the 1m of /media, so figures taken from the enclosing volume would not
    // match. The docs folder is made after this mount, which would otherwise hide it.
    if (::mkdir(point.c_str(), 0755) != 0 ||
        ::mount("jup-usb", point.c_str(), "tmpfs", 0, "size=4m") != 0)
        return 77;
    ::mkdir((point + "/docs").c_str(), 0755);
    auto fs = jup_test::make_local_fs();

    // The volume's statistics, exactly as the system counts them.
    wyn_volume_stat stat;
    struct statvfs volume {};
    // Asks about a folder inside the volume but compares with the mount point itself. Exact
    // equality can be demanded, unlike for the root volume, because the mount is visible only in
    // this child's namespace.
    if (!fs->get_volume_stat(point + "/docs", stat, throw_error_handler) ||
        ::statvfs(point.c_str(), &volume) != 0)
        return 1;
    if (stat.free_bytes != std::uint64_t(volume.f_bavail) * volume.f_frsize ||
        stat.label != "Backup" || stat.filesystem_name != "TMPFS" ||
        stat.description != "Removable disk")
        return 2;
    if (!fs->can_unmount_volume(point + "/docs", throw_error_handler) ||
        fs->get_volume_mount_point(point + "/docs", throw_error_handler) != point)
        return 3;

    // Without an ejector: not implemented, asked.
    recording_handler first{action_skip};
    fs->unmount_volume(point + "/docs", first);
    if (first.questions.size() != 1 || first.questions[0].status != status_error_not_implemented)
        return 4;

    // A refused eject is reported with the ejector's reason; retry asks the ejector again.
    auto busy = std::make_shared<fake_ejector>(EBUSY);
    // The ejector's EBUSY has to come back as status_error_busy. The answers retry and skip should
    // give two questions and two eject calls, the skip ending the operation.
    fs->set_volume_ejector(busy);
    recording_handler refused{action_retry, action_skip};
    fs->unmount_volume(point + "/docs", refused);
    // The question names the mount point, not the docs folder that was passed in.
    if (refused.questions.size() != 2 || refused.questions[0].status != status_error_busy ||
        refused.questions[0].path != point ||
        refused.questions[0].allowed != (action_abort | action_retry | action_skip))
        return 5;
    if (busy->calls != std::vector<std::string>{"eject " + point, "eject " + point}) return 6;
    // Reaching the return means the refusal was swallowed. An exception of an unrelated type
    // leaves this function and becomes 254 in run_in_child.
    try {
        fs->unmount_volume(point, throw_error_handler);
        return 7;
    } catch (const wyn_file_exception& e) {
        if (e.get_status() != status_error_busy) return 8;
    }

    auto willing = std::make_shared<fake_ejector>(0);
    fs->set_volume_ejector(willing);
    recording_handler none;
    fs->unmount_volume(point, none);
    return none.questions.empty() && willing->calls.size() == 1 ? 0 : 9;
}

TEST(posix_volumes, removable_media_are_ejected_and_refusals_reported)
{
    struct stat media {};
    if (::stat("/media", &media) != 0 || !S_ISDIR(media.st_mode))
        GTEST_SKIP() << "no /media folder";
    // Run in a child because unshare changes the whole process, which would affect the tests that
    // follow.
    const auto result = jup_test::run_in_child(check_removable_media);
    // Empty when the pipe or the fork failed, or when the child ended before it sent its result.
    ASSERT_TRUE(result);
    // 77 lies outside the failure codes 1 to 9, so a system that forbids the mounts is not taken
    // for a failed check.
    if (*result == 77) GTEST_SKIP() << "cannot mount in a namespace of its own";
    EXPECT_EQ(*result, 0);
}

}  // namespace
