// Copy, move and delete between a local folder and Debian's sshd, through the host's copy and
// delete commands and the SFTP session's tasks: trees arrive byte-exact with their modes, a
// move deletes only what arrived, a remote tree is deleted contents first.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "core/posix/wyn_posix_stream.h"
#include "packers/jup_net/wyn_sftp_session.h"
#include "sftp_test_support.h"
#include "support/command_runner.h"
#include "support/recording_handler.h"
#include "support/tree_snapshot.h"

namespace net = wyn::net;
namespace fs = std::filesystem;
using namespace jup_test;
using wyn::command::wyn_copy_move_command;

namespace {

class SftpTasks : public ::testing::Test, public command_runner {
protected:
    SftpTasks()
    {
        net_.connect(reg, url("/"), handler);
        netfs = net_.netfs;
        session = std::dynamic_pointer_cast<net::ssh::wyn_sftp_session>(net_.session);
    }

    std::string url(const std::string& path) const
    {
        return "sftp://root@127.0.0.1:" + std::to_string(server.port) + path;
    }
    // A tree with a nested folder, an empty file, a file over one chunk, odd modes.
    void make_tree(const std::string& root)
    {
        std::string big(300000, '\0');
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i * 31 + i / 977);
        jup_test::make_tree(root, {{"tree/a.txt", "alpha"},
                                   {"tree/empty", ""},
                                   {"tree/sub/big.bin", big},
                                   {"tree/sub/deeper/x", "x"}});
        ::chmod((root + "/tree/a.txt").c_str(), 0600);
        ::chmod((root + "/tree/sub/big.bin").c_str(), 0755);
    }

    sshd_server server;
    recording_handler handler;
    std::shared_ptr<net::wyn_net_filesystem> netfs;
    std::shared_ptr<net::ssh::wyn_sftp_session> session;
    // Last: it lets go of the session first.
    registered_session net_;
};

}  // namespace

TEST_F(SftpTasks, MovesBothWaysKeepEveryByteAndMode)
{
    ASSERT_TRUE(session) << server.log();
    // Down: the remote tree into a local folder, then its source is gone.
    fs::create_directories(server.root + "/src");
    make_tree(server.root + "/src");
    fs::create_directories(dir / "down");
    const auto remote_before = snapshot_tree(server.root + "/src/tree");
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(
        context(url(server.root + "/src"), {"tree"}, dir / "down", netfs),
        wyn::wyn_action::move_files, false)));
    EXPECT_EQ(snapshot_tree(dir / "down/tree"), remote_before);
    EXPECT_FALSE(fs::exists(server.root + "/src/tree"));

    // Up: the local tree into a remote folder, then the local source is gone.
    fs::create_directories(server.root + "/up");
    const auto local_before = snapshot_tree(dir / "down/tree");
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(
        context(dir / "down", {"tree"}, url(server.root + "/up"), local),
        wyn::wyn_action::move_files, false)));
    EXPECT_EQ(snapshot_tree(server.root + "/up/tree"), local_before);
    EXPECT_FALSE(fs::exists(dir / "down/tree"));
    EXPECT_TRUE(asked().empty());
}

// A link arrives as a file with the mode of the file it holds, never the link's 0777, and
// no download gets a bit the umask takes away.
TEST_F(SftpTasks, ADownloadGetsTheModeOfTheFileItHoldsWithinTheUmask)
{
    ASSERT_TRUE(session) << server.log();
    fs::create_directories(server.root + "/modes");
    write_file(server.root + "/modes/secret.txt", "secret");
    ::chmod((server.root + "/modes/secret.txt").c_str(), 0640);
    write_file(server.root + "/modes/wide.sh", "#!/bin/sh");
    ::chmod((server.root + "/modes/wide.sh").c_str(), 0777);
    fs::create_symlink(server.root + "/modes/secret.txt", server.root + "/modes/passwd_link");
    fs::create_directories(dir / "down");
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(
        context(url(server.root + "/modes"), {"passwd_link", "wide.sh"}, dir / "down", netfs),
        wyn::wyn_action::copy_files, false)));
    const mode_t mask = wyn::posix::current_umask();
    const auto mode_of = [](const std::string& path) {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return status.st_mode;
    };
    const mode_t link_copy = mode_of(dir / "down/passwd_link");
    EXPECT_TRUE(S_ISREG(link_copy));
    EXPECT_EQ(link_copy & 07777, 0640u & ~mask);
    EXPECT_EQ(read_file(dir / "down/passwd_link"), "secret");
    EXPECT_EQ(mode_of(dir / "down/wide.sh") & 07777, 0777u & ~mask);
    EXPECT_TRUE(asked().empty());
}

TEST_F(SftpTasks, DeletingATreeRemovesContentsBeforeEachFolderInNameOrder)
{
    ASSERT_TRUE(session) << server.log();
    fs::create_directories(server.root + "/del/d/e");
    write_file(server.root + "/del/d/e/f", "f");
    write_file(server.root + "/del/d/c", "c");
    write_file(server.root + "/del/b", "b");
    test_log().clear();
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    auto task = session->create_task(wyn::verb_delete, url(server.root + "/del"), {}, progress,
                                     handler);
    ASSERT_TRUE(task);
    for (const auto& name : {"b", "d"})
        task->add(netfs->create_file_by_path(url(server.root + "/del/" + name), handler), {});
    task->run();
    EXPECT_TRUE(handler.questions.empty());
    EXPECT_TRUE(fs::is_empty(server.root + "/del"));
    EXPECT_EQ(progress->get_percent(), 100u);

    // The requests in the order they were made.
    std::vector<std::string> removed;
    for (const auto& message : test_log().messages()) {
        for (const char* verb : {"SFTP/RM: path = \"", "SFTP/RMDIR: path = \""}) {
            if (message.rfind(verb, 0) != 0)
                continue;
            const auto start = std::strlen(verb) + server.root.size() + 5;
            removed.push_back(message.substr(start, message.size() - start - 1));
        }
    }
    const std::vector<std::string> expected{"b", "d/c", "d/e/f", "d/e", "d"};
    EXPECT_EQ(removed, expected);
}

// The listed size only feeds the progress: a file that grew or shrank after its listing
// arrives as it is now, whole, and the transfer ends.
TEST_F(SftpTasks, ADownloadCopiesToTheEndOfTheFileNotToItsListedSize)
{
    ASSERT_TRUE(session) << server.log();
    fs::create_directories(server.root + "/sizes");
    write_file(server.root + "/sizes/grew", "small");
    write_file(server.root + "/sizes/shrank", std::string(200000, 's'));
    fs::create_directories(dir / "got");
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    auto task = session->create_task(wyn::verb_extract, url(server.root + "/sizes"), {}, progress,
                                     handler);
    ASSERT_TRUE(task);
    for (const auto& name : {"grew", "shrank"})
        task->add(netfs->create_file_by_path(url(server.root + "/sizes/" + name), handler),
                  dir / ("got/" + std::string(name)));
    const std::string grown(300000, 'g');
    write_file(server.root + "/sizes/grew", grown);
    write_file(server.root + "/sizes/shrank", "tiny");
    task->run();
    EXPECT_EQ(read_file(dir / "got/grew"), grown);
    EXPECT_EQ(read_file(dir / "got/shrank"), "tiny");
    EXPECT_EQ(task->transferred().size(), 2u);
    EXPECT_TRUE(handler.questions.empty());
}
