// Password logins and permissions against Debian's sshd, as a user made for the test (root
// only; skipped otherwise): an upload the server refuses fails, and a move keeps its sources.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "packers/jup_net/wyn_sftp_session.h"
#include "sftp_test_support.h"
#include "support/command_runner.h"
#include "support/recording_handler.h"
#include "support/tree_snapshot.h"

namespace net = wyn::net;
namespace fs = std::filesystem;
using namespace jup_test;

namespace {

class SftpUser : public ::testing::Test, public command_runner {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once and the test body is not run, so without a test
        // user no connection is tried.
        if (!user.made)
            GTEST_SKIP() << "a test user can be made by root only";
        net_.connect(reg,
                     "sftp://" + user.name + ":" + user.password + "@127.0.0.1:" +
                         std::to_string(server.port) + "/",
                     handler);
        session = net_.session;
    }
    // Unlike the URL that SetUp connects with, this one names the user but carries no password.
    std::string url(const std::string& path) const
    {
        return "sftp://" + user.name + "@127.0.0.1:" + std::to_string(server.port) + path;
    }

    // Declared before the server, so it is destroyed after it: the account is removed once the
    // sshd process has been stopped.
    test_user user;
    // No passphrase on the client key, and password logins offered.
    sshd_server server{{}, true};
    recording_handler handler;
    std::shared_ptr<net::wyn_net_session> session;
    // Last: it lets go of the session first.
    registered_session net_;
};

}  // namespace

TEST_F(SftpUser, APasswordLoginServesTheUser)
{
    ASSERT_TRUE(session) << server.log();
    // Only root has an authorized keys file on this server, so this user can get in by password
    // alone; sshd's own log confirms it.
    EXPECT_NE(server.log().find("Accepted password for " + user.name), std::string::npos);
}

TEST_F(SftpUser, AnUploadTheServerRefusesFailsAndAMoveKeepsItsSources)
{
    ASSERT_TRUE(session) << server.log();
    const std::string locked = server.root + "/locked";
    // The test runs as root and so owns this folder; the logged-in user falls under the last digit
    // of 0555 and may list and enter it but not create anything in it.
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    fs::create_directories(dir / "src/tree/sub");
    write_file(dir / "src/tree/a", "alpha");
    write_file(dir / "src/tree/sub/b", std::string(100000, 'b'));
    const auto before = snapshot_tree(dir / "src");
    // As many skips as the tree has entries: tree, tree/a, tree/sub and tree/sub/b.
    answer({wyn::action_skip, wyn::action_skip, wyn::action_skip, wyn::action_skip});
    // The result is not checked; the snapshot, the empty target and the first question asked
    // decide the test.
    run(std::make_shared<wyn::command::wyn_copy_move_command>(
        context(dir / "src", {"tree"}, url(locked), local), wyn::wyn_action::move_files, false));
    EXPECT_EQ(snapshot_tree(dir / "src"), before);
    EXPECT_TRUE(fs::is_empty(locked));
    ASSERT_FALSE(asked().empty());
    EXPECT_EQ(asked()[0], wyn::status_error_access_denied);
}
