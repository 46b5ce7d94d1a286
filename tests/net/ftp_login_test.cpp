// The FTP login against pyftpdlib: password and anonymous logins, a wrong password, optional
// commands refused, a multi-line greeting, and the lines the login writes to the log.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "net/net_test_support.h"
#include "packers/jup_net/wyn_ftp_login.h"
#include "support/recording_handler.h"

namespace ftp = wyn::net::ftp;
namespace net = wyn::net;
using namespace jup_test;

namespace {

struct login_outcome {
    std::atomic<bool> done{false};
    std::atomic<int> status{1};
    std::string directory;
    bool utf8 = false;
};

void run_login(net_fixture& fixture, int port, const std::string& user,
               const std::string& password, login_outcome& outcome)
{
    auto connection = fixture.make_connection();
    std::atomic<bool> up{false};
    connection->connect("127.0.0.1", static_cast<std::uint16_t>(port), false,
                        [&up] { up = true; });
    ASSERT_TRUE(wait_until([&] { return up.load(); }));
    auto login = std::make_shared<ftp::wyn_ftp_command_login>(connection, wyn::call_async,
                                                              nullptr);
    login->set_user(user);
    login->set_password(password);
    login->set_callback(
        [&outcome, login] {
            outcome.directory = login->directory();
            outcome.utf8 = login->utf8();
            outcome.status = 0;
            outcome.done = true;
        },
        [&outcome](const net::wyn_net_result& result) {
            outcome.status = result.status;
            outcome.done = true;
        });
    login->invoke("test");
    EXPECT_TRUE(wait_until([&] { return outcome.done.load(); }));
    login->reset_callbacks();
    connection->disconnect();
}

TEST(FtpLogin, AgainstPyftpdlib)
{
    const struct {
        std::vector<std::string> server_args;
        std::string user, password;
        int status;
        std::vector<std::string> not_sent;
    } rows[] = {
        {{}, "user", "pass", 0, {}},
        {{"--banner", "multi"}, "user", "pass", 0, {}},
        {{}, "anonymous", "x@y", 0, {}},
        // SYST and FEAT are optional; OPTS may be refused.
        {{"--refuse", "FEAT", "--refuse", "SYST", "--refuse", "OPTS"}, "user", "pass", 0, {}},
        {{}, "user", "wrong", net::net_login_error, {"SYST", "FEAT", "OPTS", "PWD"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.user + "/" + row.password);
        ftp_server server(row.server_args);
        net_fixture fixture;
        test_log().clear();
        login_outcome outcome;
        run_login(fixture, server.port, row.user, row.password, outcome);
        EXPECT_EQ(outcome.status.load(), row.status);
        const std::string wire = server.log();
        if (row.status == 0) {
            EXPECT_EQ(outcome.directory, "/");
            EXPECT_NE(wire.find("OPTS UTF8 ON"), std::string::npos) << wire;
            EXPECT_TRUE(test_log().contains("FTP: password complete"));
            EXPECT_TRUE(test_log().contains("FTP: pwd complete"));
        }
        for (const auto& verb : row.not_sent)
            EXPECT_EQ(wire.find("<- " + verb), std::string::npos) << verb;
    }
}

}  // namespace

// Over TLS the login asks for protected data connections ("PBSZ 0", "PROT P"); a server that
// refuses PROT P fails the login, since files and listings would travel in the clear. Like
// any failed login it is shown by the session, not offered to the caller's handler.
TEST(FtpLogin, OverTlsARefusedProtFailsTheLogin)
{
    temp_dir dir;
    test_ca ca(dir.path());
    trusted_ca trust(ca.cert_path());
    const auto cert = ca.issue("server", "IP:127.0.0.1");
    net_fixture fixture;
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        std::vector<std::string> extra{"--implicit-tls", cert.cert, cert.key};
        if (refuse) {
            extra.push_back("--refuse");
            extra.push_back("PROT");
        }
        ftp_server server(extra);
        test_log().clear();
        recording_handler handler;
        auto session = fixture.filesystem->connect_session(
            "ftps://user:pass@127.0.0.1:" + std::to_string(server.port), wyn::call_sync,
            std::make_shared<net::wyn_net_progress>(), handler);
        EXPECT_EQ(static_cast<bool>(session), !refuse);
        EXPECT_NE(server.log().find("<- PBSZ 0"), std::string::npos) << server.log();
        EXPECT_NE(server.log().find("<- PROT P"), std::string::npos) << server.log();
        EXPECT_TRUE(handler.questions.empty());
        if (refuse) {
            EXPECT_TRUE(test_log().contains("the server refuses PROT"));
            EXPECT_EQ(server.log().find("<- LIST"), std::string::npos);
        } else {
            session->disconnect();
        }
    }
    fixture.filesystem->on_idle();
}
