// The places provider over a fixture mount table and a fake host browser, the batches of the
// host browser, and the Avahi browser without a daemon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/desktop/jq_net_service_browser.h"
#include "core/desktop/wyn_macos_shortcut_provider.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::macos::wyn_volume;

class fake_browser : public wyn::macos::wyn_host_browser {
public:
    explicit fake_browser(std::vector<std::string>& hosts) : hosts_(hosts) {}
    std::vector<std::string> get_hosts() override { return hosts_; }

private:
    std::vector<std::string>& hosts_;
};

wyn_volume volume(const std::string& mount_point, const std::string& source,
                  const std::string& type, const std::string& label = {})
{
    return {{mount_point, source, type, false}, label};
}

struct entry {
    std::string path;
    std::string caption;
    unsigned flags;
    bool operator==(const entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const entry& e)
{
    return out << e.path << " | " << e.caption << " | " << e.flags;
}

class places : public ::testing::Test {
protected:
    places()
    {
        jup_test::test_log().clear();
        old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", "/home/tester", 1);
    }
    ~places() override { setenv("HOME", old_home_.c_str(), 1); }

    std::vector<entry> list()
    {
        wyn::wyn_shortcut_list shortcuts;
        provider.add_shortcuts(shortcuts);
        std::vector<entry> out;
        for (const auto& s : shortcuts)
            out.push_back({s->get_path(), s->get_caption(), s->get_flags()});
        return out;
    }

    jup_test::test_registry reg;
    std::string old_home_;
    // Folders where the fixture's disk and loop device are mounted.
    jup_test::temp_dir data;
    jup_test::temp_dir iso;
    std::vector<std::string> hosts;
    std::vector<wyn_volume> mounts = {
        volume("/", "/dev/sda1", "ext4"),
        volume("/proc", "proc", "proc"),
        volume("/run/user/0", "tmpfs", "tmpfs"),
        volume("/media/tester/STICK", "/dev/sdb1", "vfat", "LABEL"),
        volume("/media/tester/disk", "/dev/sdc1", "ext4"),
        volume("/mnt/share", "server:/export", "nfs4"),
        volume("/run/media/tester/vfat", "/dev/sdd1", "vfat"),
        volume("/boot", "/dev/sda2", "ext4"),
        volume("/boot/efi", "/dev/sda3", "vfat"),
        volume("/snap/core22/864", "/dev/loop0", "squashfs"),
        volume(iso.path(), "/dev/loop1", "iso9660"),
        volume(data.path(), "/dev/sde1", "ext4"),
        volume(data.path() + "/hosts", "/dev/sda1", "ext4"),
        volume("/home/tester/remote", "tester@host:", "fuse.sshfs"),
        volume("/run/user/1000/gvfs", "gvfsd-fuse", "fuse.gvfsd-fuse"),
        volume("/mnt/ram", "none", "tmpfs"),
        volume(data.path() + "/pool", "jup-pool", "zfs"),
    };
    wyn::macos::wyn_macos_shortcut_provider provider{std::make_unique<fake_browser>(hosts),
                                                     [this] { return mounts; }};
};

TEST_F(places, home_root_hosts_then_every_volume_a_user_keeps_files_on)
{
    jup_test::write_file(data.path() + "/hosts", "127.0.0.1 localhost\n");
    std::filesystem::create_directory(data.path() + "/pool");
    hosts = {"alpha.local", "beta.local"};
    const std::vector<entry> expected = {
        {"/home/tester", "Home", 0},
        {"/", "Root Folder", 0},
        {"alpha.local", "alpha.local", 0},
        {"beta.local", "beta.local", 0},
        {"/media/tester/STICK", "LABEL, vfat", 1},
        {"/media/tester/disk", "disk, ext4", 1},
        {"/mnt/share", "share, nfs4", 1},
        // The caption is the type once when the name is the type.
        {"/run/media/tester/vfat", "vfat", 1},
        // A second disk, and a FUSE share; not the boot, snap, loop, bound file, memory
        // and desktop-internal mounts. A mount that is neither a disk, a share nor FUSE is
        // listed without the eject mark.
        {data.path(), std::filesystem::path(data.path()).filename().string() + ", ext4", 1},
        {"/home/tester/remote", "remote, fuse.sshfs", 1},
        {data.path() + "/pool", "pool, zfs", 0},
    };
    EXPECT_EQ(list(), expected);
    EXPECT_EQ(list(), expected);
    EXPECT_EQ(provider.get_type(), wyn::provider_local);
    EXPECT_EQ(provider.get_rank(), 500);
    EXPECT_EQ(provider.get_name(), "Devices");
}

TEST_F(places, without_hosts_the_list_holds_home_root_and_volumes)
{
    mounts.resize(4);
    const auto shown = list();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2], (entry{"/media/tester/STICK", "LABEL, vfat", 1}));
}

TEST(host_batch, hosts_are_handed_out_once_both_browsers_are_done)
{
    wyn::macos::wyn_host_batch batch(2);
    std::vector<std::string> hosts;
    batch.resolving();
    batch.resolving();
    batch.resolving();
    batch.resolved("alpha.local");
    batch.resolved("alpha.local");
    batch.all_for_now(0);
    EXPECT_FALSE(batch.take_completed(hosts));
    batch.all_for_now(1);
    // A resolution still under way keeps the batch open.
    EXPECT_FALSE(batch.take_completed(hosts));
    batch.resolved("");
    ASSERT_TRUE(batch.take_completed(hosts));
    EXPECT_EQ(hosts, std::vector<std::string>{"alpha.local"});
    EXPECT_FALSE(batch.take_completed(hosts));

    // A later batch replaces the list as a whole.
    batch.resolving();
    batch.resolved("beta.local");
    batch.all_for_now(1);
    batch.all_for_now(0);
    ASSERT_TRUE(batch.take_completed(hosts));
    EXPECT_EQ(hosts, std::vector<std::string>{"beta.local"});
}

TEST(host_browser, without_a_daemon_there_are_no_hosts_and_one_log_line)
{
    jup_test::test_registry reg;
    jup_test::test_log().clear();
    // No system bus here: point the client at a socket that does not exist.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/jup-test-bus", 1);
    {
        wyn::macos::JQNetServiceBrowser browser;
        EXPECT_TRUE(browser.get_hosts().empty());
        reg.traverse_queue.process_idle();
        EXPECT_TRUE(browser.get_hosts().empty());
    }
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    int lines = 0;
    for (const auto& line : jup_test::test_log().messages())
        lines += line.find("macos net enumerator:") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(jup_test::test_log().contains("macos net enumerator: no network host browsing"));
}

}  // namespace
