// The SSH connection against Debian's sshd: the host key checked against known_hosts before
// any authentication, login by the user's key, the login's progress lines.
#include <gtest/gtest.h>

#include "sftp_test_support.h"

using namespace jup_test;
using wyn::net::net_error_connecting;

namespace {

// sshd writes this for every authentication request it receives.
bool saw_authentication(const sshd_server& server)
{
    return server.log().find("userauth-request") != std::string::npos;
}

}  // namespace

TEST(sftp_connection, key_login_opens_the_channel_and_shows_its_steps)
{
    sshd_server server;
    net_fixture fixture(5000);
    // libssh2 and the OpenSSL under it are opened by the first SSH connection.
    EXPECT_FALSE(maps_file("libssh2.so"));
    auto login = sftp_login(fixture, server.port, "root", "");
    ASSERT_TRUE(login.connect_errors.empty());
    ASSERT_EQ(login.login_status, 0) << server.log();
    EXPECT_TRUE(maps_file("libssh2.so"));
    EXPECT_TRUE(maps_file("libcrypto.so"));
    std::vector<std::string> lines;
    for (const auto& entry : login.progress->entries)
        lines.push_back(entry.first);
    const std::vector<std::string> expected{"SSH Authorization", "User: root", "Password: ******",
                                            "Opening SFTP channel"};
    EXPECT_EQ(lines, expected);
    EXPECT_NE(server.log().find("Accepted publickey for root"), std::string::npos);
}

TEST(sftp_connection, a_key_with_a_pass_phrase_takes_the_password)
{
    sshd_server server("secret phrase");
    net_fixture fixture(5000);
    EXPECT_EQ(sftp_login(fixture, server.port, "root", "secret phrase").login_status, 0);
}

// No entry, another key, an unreadable file: the start fails before any authentication.
TEST(sftp_connection, an_unknown_host_key_ends_the_connection_before_authentication)
{
    struct host_case {
        const char* name;
        int known;  // 0 missing entry, 1 other key, 2 no file, 3 hashed entry of the right key
        bool passes;
    };
    const host_case cases[] = {
        {"no entry", 0, false}, {"other key", 1, false}, {"no file", 2, false},
        {"hashed entry", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sshd_server server;
        net_fixture fixture(5000);
        if (c.known == 0)
            server.write_known_hosts("[127.0.0.1]:1 " + server.other_host_key());
        else if (c.known == 1)
            server.write_known_hosts(server.known_line(server.other_host_key()));
        else if (c.known == 2)
            ::unlink((server.home + "/.ssh/known_hosts").c_str());
        else
            run_checked("ssh-keygen -q -H -f " + server.home + "/.ssh/known_hosts >/dev/null 2>&1");
        auto login = sftp_login(fixture, server.port, "root", "");
        if (c.passes) {
            EXPECT_EQ(login.login_status, 0);
            EXPECT_EQ(read_file(server.home + "/.ssh/known_hosts").rfind("|1|", 0), 0u);
            continue;
        }
        EXPECT_EQ(login.connect_errors, std::vector<int>{net_error_connecting});
        EXPECT_FALSE(saw_authentication(server)) << server.log();
    }
}

// A server that offers passwords as well: a user whose only credential is the key gets in
// after the password is refused; a refused key after a refused password shows the password's
// refusal.
TEST(sftp_connection, a_refused_password_passes_on_to_the_key)
{
    sshd_server server({}, true);
    net_fixture fixture(5000);
    const auto login = sftp_login(fixture, server.port, "root", "not the password");
    ASSERT_EQ(login.login_status, 0) << server.log();
    const std::string log = server.log();
    const auto refused = log.find("Failed password for root");
    const auto accepted = log.find("Accepted publickey for root");
    ASSERT_NE(refused, std::string::npos) << log;
    ASSERT_NE(accepted, std::string::npos) << log;
    EXPECT_LT(refused, accepted);
    EXPECT_FALSE(test_log().contains("not the password"));

    ::unlink((server.home + "/.ssh/id_rsa").c_str());
    EXPECT_EQ(sftp_login(fixture, server.port, "root", "not the password").login_status,
              wyn::net::net_login_error);
}
