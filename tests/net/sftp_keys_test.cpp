// The user's own SSH keys, as OpenSSH tries them: the agent's (SSH_AUTH_SOCK) first, then
// ~/.ssh/id_ed25519, id_ecdsa, id_rsa; a key protected by a passphrase asks for it once per
// session and keeps it nowhere but in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "net/net_test_support.h"
#include "sftp_test_support.h"
#include "support/password_handler.h"

namespace net = wyn::net;
using namespace jup_test;

namespace {

// Sets an environment variable while it lives.
class env_guard {
public:
    env_guard(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~env_guard()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool accepted_key(const sshd_server& server, const std::string& type)
{
    const std::string log = server.log();
    return log.find("Accepted publickey for root") != std::string::npos &&
           log.find(type) != std::string::npos;
}

TEST(SftpKeys, AnEd25519KeyInTheHomeFolderLogsIn)
{
    sshd_server server({}, false, "ed25519");
    net_fixture fixture(5000);
    const env_guard no_agent("SSH_AUTH_SOCK", "");
    EXPECT_EQ(sftp_login(fixture, server.port, "root", "").login_status, 0) << server.log();
    EXPECT_TRUE(accepted_key(server, "ED25519")) << server.log();
}

TEST(SftpKeys, AKeyHeldOnlyByTheAgentLogsIn)
{
    sshd_server server({}, false, "ed25519", false);
    temp_dir agent_dir;
    const std::string socket_path = agent_dir / "agent.sock";
    server_process agent({"ssh-agent", "-D", "-a", socket_path}, agent_dir / "agent.log");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket_path); }));
    const env_guard agent_socket("SSH_AUTH_SOCK", socket_path);
    ASSERT_EQ(run_command({"ssh-add", "-q", server.client_key()}), 0);
    ASSERT_FALSE(std::filesystem::exists(server.home + "/.ssh/id_ed25519"));

    net_fixture fixture(5000);
    EXPECT_EQ(sftp_login(fixture, server.port, "root", "").login_status, 0) << server.log();
    EXPECT_TRUE(accepted_key(server, "ED25519")) << server.log();
}

TEST(SftpKeys, AProtectedKeyAsksForItsPassphraseOncePerSession)
{
    const std::string passphrase = "long pass phrase 7";
    sshd_server server(passphrase, false, "ed25519");
    const env_guard no_agent("SSH_AUTH_SOCK", "");
    net_fixture fixture(5000);
    password_handler handler;

    // Cancelled: the login fails, after the one question.
    auto session = connect_sftp_session(fixture, server.port, "root", "", handler);
    EXPECT_NE(session->get_session_state(), net::session_connected);
    ASSERT_EQ(handler.asked.size(), 1u);
    EXPECT_EQ(handler.asked[0].status, wyn::status_need_password);
    EXPECT_EQ(handler.asked[0].place, wyn::place_password);
    EXPECT_EQ(handler.asked[0].path, server.client_key());

    // Answered: the login goes on, and the same session asks no more.
    handler.asked.clear();
    handler.answer = passphrase;
    session = connect_sftp_session(fixture, server.port, "root", "", handler);
    EXPECT_EQ(session->get_session_state(), net::session_connected) << server.log();
    EXPECT_EQ(handler.asked.size(), 1u);
    EXPECT_TRUE(accepted_key(server, "ED25519")) << server.log();
    session->disconnect();
    handler.asked.clear();
    handler.answer.reset();
    session->connect(session->get_server_info(), wyn::call_sync,
                     std::make_shared<net::wyn_net_progress>(), handler);
    EXPECT_EQ(session->get_session_state(), net::session_connected);
    EXPECT_TRUE(handler.asked.empty());
    session->disconnect();
    fixture.filesystem->on_idle();

    // Nothing of it reached the log.
    for (const auto& line : test_log().lines())
        EXPECT_EQ(line.find(passphrase), std::string::npos) << line;
}

}  // namespace
