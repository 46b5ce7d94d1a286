// The session keyring against a real Secret Service (gnome-keyring on a private session bus),
// against a bus without one, and without a bus at all.
//
// Every case runs its checks in a child copy of this program (support/secret_service_session.h).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/settings/wyn_secret_service_keyring.h"
#include "support/secret_service_session.h"
#include "support/test_support.h"

namespace {

using jup_test::in_bus_child;
using jup_test::private_session;
using jup_test::run_child;

const std::string c_secret = "Tr0ub4dor&3 \xff\x01";

void expect_no_secret_in_log()
{
    for (const auto& line : jup_test::test_log().lines())
        EXPECT_EQ(line.find(c_secret), std::string::npos) << line;
}

// A keyring that answers nothing: every operation fails at once and stores nothing.
void expect_unavailable_keyring()
{
    wyn::wyn_secret_service_keyring keyring;
    EXPECT_FALSE(keyring.available());
    EXPECT_FALSE(keyring.store("ftp://example.net", "ann", c_secret));
    std::string secret = "left over";
    EXPECT_FALSE(keyring.lookup("ftp://example.net", "ann", secret));
    EXPECT_TRUE(secret.empty());
    EXPECT_FALSE(keyring.erase("ftp://example.net", "ann"));

    int reports = 0;
    for (const auto& line : jup_test::test_log().lines())
        reports += line.find("no Secret Service") != std::string::npos;
    EXPECT_EQ(reports, 1);
    expect_no_secret_in_log();
}

class secret_service_keyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!in_bus_child() && !jup_test::secret_service_tools_installed())
            GTEST_SKIP() << "dbus-daemon, gnome-keyring-daemon or gdbus is not installed";
        jup_test::test_log().clear();
    }
};

TEST_F(secret_service_keyring, keeps_replaces_and_erases_secrets)
{
    if (!in_bus_child()) {
        private_session session(true);
        ASSERT_TRUE(session.ready()) << "the private Secret Service did not start:\n"
                                     << session.daemon_messages();
        EXPECT_EQ(run_child(session.address()), 0);
        return;
    }
    wyn::wyn_secret_service_keyring keyring;
    ASSERT_TRUE(keyring.available());

    const std::string service = "sftp://files.example.net:22";
    std::string secret = "left over";
    EXPECT_FALSE(keyring.lookup(service, "ann", secret));
    EXPECT_TRUE(secret.empty());

    const std::string long_secret = c_secret + std::string(200, '\0') + "\xff";
    ASSERT_TRUE(keyring.store(service, "ann", long_secret));
    ASSERT_TRUE(keyring.lookup(service, "ann", secret));
    EXPECT_EQ(secret, long_secret);

    ASSERT_TRUE(keyring.store(service, "ann", c_secret));
    ASSERT_TRUE(keyring.lookup(service, "ann", secret));
    EXPECT_EQ(secret, c_secret);

    // Pairs are kept apart by both names.
    EXPECT_FALSE(keyring.lookup(service, "bob", secret));
    EXPECT_FALSE(keyring.lookup("ftp://files.example.net", "ann", secret));
    ASSERT_TRUE(keyring.store(service, "bob", "bob's"));
    ASSERT_TRUE(keyring.lookup(service, "bob", secret));
    EXPECT_EQ(secret, "bob's");

    EXPECT_TRUE(keyring.erase(service, "ann"));
    EXPECT_FALSE(keyring.lookup(service, "ann", secret));
    EXPECT_TRUE(secret.empty());
    EXPECT_FALSE(keyring.erase(service, "ann"));
    ASSERT_TRUE(keyring.lookup(service, "bob", secret));
    EXPECT_EQ(secret, "bob's");

    // Names travel as UTF-8 text: other bytes are refused, not sent.
    EXPECT_FALSE(keyring.store(service, "\xff\xfe", c_secret));

    expect_no_secret_in_log();
}

TEST_F(secret_service_keyring, bus_without_secret_service_keeps_nothing)
{
    if (!in_bus_child()) {
        private_session session(false);
        ASSERT_TRUE(session.ready()) << "the private session bus did not start:\n"
                                     << session.daemon_messages();
        EXPECT_EQ(run_child(session.address()), 0);
        return;
    }
    expect_unavailable_keyring();
}

TEST_F(secret_service_keyring, dead_session_bus_keeps_nothing)
{
    if (!in_bus_child()) {
        // A socket file that nobody listens on any more, as a crashed bus leaves behind.
        jup_test::temp_dir dir;
        const std::string path = dir / "bus";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
        EXPECT_EQ(run_child("unix:path=" + path), 0);
        return;
    }
    expect_unavailable_keyring();
}

}  // namespace
