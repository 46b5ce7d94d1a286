// Authentication and hostile servers against an asyncssh server: the fixed order of methods,
// a refused method passing on to the next offered one, keyboard-interactive answered with the
// password, refusals shown as access denied, the anonymous login, names that no folder can
// hold, a server that never greets.
#include <gtest/gtest.h>

#include <filesystem>

#include "packers/jup_net/wyn_sftp_session.h"
#include "sftp_test_support.h"
#include "support/recording_handler.h"

namespace net = wyn::net;
using namespace jup_test;

TEST(sftp_auth, MethodsAreTriedInTheirFixedOrderAndAnsweredWithThePassword)
{
    struct auth_case {
        const char* auth;
        const char* password;
        int status;
        const char* server_saw;
    };
    const auth_case cases[] = {
        {"password", "secret", 0, "password tester secret"},
        {"password", "nope", net::net_login_error, "password tester nope"},
        {"kbd1", "secret", 0, "kbd tester ['secret']"},
        {"kbd2", "secret", net::net_login_error, "kbd tester ['secret', '']"},
        {"kbd0", "secret", 0, "kbd tester []"},
        // Offered as "publickey,password": the password is used, no key is tried.
        {"pubpass", "secret", 0, "password tester secret"},
        // A refused password passes on to the key, here without a key file: the password's
        // refusal is what is shown.
        {"pubpass", "nope", net::net_login_error, "password tester nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.auth) + " " + c.password);
        asyncssh_server server(c.auth);
        net_fixture fixture(5000);
        const auto login = sftp_login(fixture, server.port, "tester", c.password);
        EXPECT_EQ(login.login_status, c.status) << server.log();
        EXPECT_NE(server.log().find(c.server_saw), std::string::npos) << server.log();
        EXPECT_EQ(server.log().find("publickey"), std::string::npos);
        // A refused login is shown as access denied.
        if (c.status)
            EXPECT_EQ(net::map_net_status(static_cast<net::wyn_net_status>(c.status)),
                      wyn::status_error_access_denied);
    }
}

TEST(sftp_auth, AServerThatNeverGreetsEndsInTheConnectTimeOut)
{
    asyncssh_server server("password", "tester", "secret", "silent");
    net_fixture fixture(1000);
    const auto start = std::chrono::steady_clock::now();
    const auto login = sftp_login(fixture, server.port, "tester", "secret");
    EXPECT_EQ(login.connect_errors, std::vector<int>{net::net_error_connecting});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

namespace {

class SftpHostile : public ::testing::Test {
protected:
    // Anonymous: the record has no login, which goes out as ftp/ftp.
    void connect(bool anonymous)
    {
        session = connect_sftp_session(fixture_, server_.port, anonymous ? "" : "ftp", "ftp",
                                       handler);
    }
    ~SftpHostile() override
    {
        if (session)
            session->disconnect();
    }
    std::string url(const std::string& path) const
    {
        return "sftp://127.0.0.1:" + std::to_string(server_.port) + path;
    }

    asyncssh_server server_{"password", "ftp", "ftp"};
    net_fixture fixture_{5000};
    recording_handler handler;
    std::shared_ptr<net::ssh::wyn_sftp_session> session;
};

}  // namespace

TEST_F(SftpHostile, AnAnonymousLoginIsFtpAndTheRootIsListedFirst)
{
    write_file(server_.root + "/top", "t");
    connect(true);
    ASSERT_EQ(session->get_session_state(), net::session_connected) << server_.log();
    EXPECT_NE(server_.log().find("password ftp ftp"), std::string::npos);
    wyn::wyn_file_list list;
    ASSERT_TRUE(pump_until(fixture_.registry, [&] {
        session->on_idle();
        return session->get_folder_content("/", list);
    }));
    EXPECT_EQ(session->get_current_dir({}, handler), "/");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->path, url("/top"));
}

TEST_F(SftpHostile, NamesNoFolderCanHoldAreDropped)
{
    std::filesystem::create_directories(server_.root + "/hostile");
    write_file(server_.root + "/hostile/fine", "f");
    connect(true);
    ASSERT_EQ(session->get_session_state(), net::session_connected) << server_.log();
    wyn::wyn_file_list list;
    session->read_directory(url("/hostile"), list, wyn::call_sync, handler, nullptr);
    std::vector<std::string> paths;
    for (const auto& file : list)
        paths.push_back(file->path);
    EXPECT_EQ(paths, (std::vector<std::string>{"..", url("/hostile/fine")}));
}

TEST_F(SftpHostile, FailedReadsAndWritesFailTheFileNeverCountedWhole)
{
    write_file(server_.root + "/failread.bin", std::string(300000, 'r'));
    connect(true);
    ASSERT_EQ(session->get_session_state(), net::session_connected) << server_.log();

    // A read that fails part-way is offered at place 6; skip fails the item (it throws the
    // stream failure the copy loop counts as not copied), never an early end of file.
    handler.answers = {wyn::action_skip};
    auto input = session->create_stream(url("/failread.bin"), wyn::mode_read,
                                        wyn::disposition_open_existing, handler);
    ASSERT_TRUE(input && input->is_valid());
    std::string chunk, all;
    EXPECT_ANY_THROW({
        for (input->read(chunk, 0); !chunk.empty(); input->read(chunk, 0))
            all += chunk;
    });
    EXPECT_LT(all.size(), 300000u);
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].place, wyn::place_read);

    // A write refused as a full disk would: offered at place 7 (when the batch goes out, at
    // the latest in commit); the file does not count as written, and the partial file goes.
    // The new file is written under a temporary name: the server's fault is the folder's.
    std::filesystem::create_directories(server_.root + "/fullnew");
    handler.questions.clear();
    handler.answers = {wyn::action_skip};
    {
        auto output = session->create_stream(url("/fullnew/full.bin"), wyn::mode_write,
                                             wyn::disposition_create_new, handler);
        ASSERT_TRUE(output && output->is_valid());
        output->write(std::string(100000, 'w'));
        EXPECT_FALSE(output->commit());
    }
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].place, wyn::place_write);
    EXPECT_TRUE(std::filesystem::is_empty(server_.root + "/fullnew"));
}
