// Unmounting a FUSE share from the local file system through the desktop's ejector: an
// sshfs mount of the test's sshd is offered for unmounting, a file held open on it makes the
// unmount refused with the tool's reason (busy), and once closed the share is unmounted with
// the volume lines in the log. Skipped where this machine cannot mount FUSE file systems.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/desktop/wyn_udisks_ejector.h"
#include "core/posix/wyn_mounts.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "net/sftp_test_support.h"
#include "support/qt_test_app.h"
#include "support/recording_handler.h"
#include "support/test_support.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

bool mounted_at(const std::string& point)
{
    wyn::posix::wyn_mount mount;
    return wyn::posix::find_mount(point, mount) && mount.mount_point == point;
}

// The served tree of `server` mounted with sshfs at a folder of its own; unmounted (lazily,
// should the test have failed half way) when it goes.
class sshfs_mount {
public:
    explicit sshfs_mount(const jup_test::ssh_test_server& server)
    {
        const std::string ssh = server.home + "/.ssh";
        const std::string command =
            "sshfs -o port=" + std::to_string(server.port) + ",IdentityFile=" + ssh +
            "/id_rsa,UserKnownHostsFile=" + ssh +
            "/known_hosts,StrictHostKeyChecking=yes,BatchMode=yes root@127.0.0.1:" + server.root +
            " '" + point + "' >" + dir_ / "sshfs.log" + " 2>&1";
        const std::string usable =
            "command -v sshfs >/dev/null && test -w /dev/fuse && mkdir '" + point + "' && ";
        ok = std::system((usable + command).c_str()) == 0 && mounted_at(point);
    }
    ~sshfs_mount()
    {
        if (mounted_at(point))
            std::system(("fusermount3 -u -z '" + point + "' >/dev/null 2>&1").c_str());
    }
    std::string log() const { return jup_test::read_file(dir_ / "sshfs.log"); }

private:
    jup_test::temp_dir dir_;

public:
    const std::string point = dir_ / "remote";
    bool ok = false;
};

TEST(share_unmount, a_fuse_share_is_unmounted_and_a_refusal_gives_its_reason)
{
    jup_test::sshd_server server;
    jup_test::write_file(server.root + "/held.txt", "held");
    sshfs_mount share(server);
    if (!share.ok) GTEST_SKIP() << "no FUSE mount here: " << share.log();
    wyn::posix::wyn_mount mount;
    ASSERT_TRUE(wyn::posix::find_mount(share.point, mount));
    EXPECT_EQ(mount.fs_type, "fuse.sshfs");
    EXPECT_TRUE(wyn::posix::is_storage_mount(mount));

    auto fs = std::make_shared<wyn::posix::wyn_posix_filesystem>();
    fs->set_volume_ejector(std::make_shared<wyn::macos::wyn_udisks_ejector>());
    EXPECT_TRUE(fs->can_unmount_volume(share.point, wyn::throw_error_handler));

    jup_test::test_log().clear();
    const int held = ::open((share.point + "/held.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    jup_test::recording_handler refused{wyn::action_skip};
    fs->unmount_volume(share.point, refused);
    ::close(held);
    ASSERT_EQ(refused.questions.size(), 1u);
    EXPECT_EQ(refused.questions[0].status, wyn::status_error_busy);
    EXPECT_EQ(refused.questions[0].path, share.point);
    EXPECT_TRUE(mounted_at(share.point));
    EXPECT_TRUE(jup_test::test_log().contains("... failed to eject volume, ref = " +
                                              std::to_string(mount.id) + ", err = "));

    jup_test::recording_handler none;
    fs->unmount_volume(share.point, none);
    EXPECT_TRUE(none.questions.empty());
    EXPECT_FALSE(mounted_at(share.point));
    EXPECT_TRUE(jup_test::test_log().contains(
        "volume information: " + share.point +
        ": ejectable = no: unmountable = yes: network = yes"));
    EXPECT_TRUE(jup_test::test_log().contains("... volume is unmounted, ref = " +
                                              std::to_string(mount.id)));
}

}  // namespace
