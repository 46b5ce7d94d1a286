// Copies, moves and deletes through the host's commands and the SFTP session's tasks against
// an asyncssh server that fails reads and writes part-way and answers slowly where it is
// told to: a failed or cancelled overwrite keeps the old file whole and leaves nothing beside
// it, a move keeps every source that did not arrive whole, the captions of transfers and the
// delete's percentages.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "packers/jup_net/wyn_sftp_session.h"
#include "sftp_test_support.h"
#include "support/command_runner.h"
#include "support/progress_sampler.h"
#include "support/recording_handler.h"
#include "support/tree_snapshot.h"
#include "wyn_print.h"

namespace net = wyn::net;
namespace fs = std::filesystem;
using namespace jup_test;
using wyn::command::wyn_copy_move_command;

namespace {

std::string pattern(std::size_t size, unsigned seed)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * seed + i / 251);
    return data;
}

class SftpFaults : public ::testing::Test, public command_runner {
protected:
    SftpFaults()
    {
        // The served folders exist before the login lists "/": the session keeps that listing.
        for (const char* folder : {"fullfolder", "slowfolder", "down", "fullup", "slowdel"})
            fs::create_directories(root() + "/" + folder);
        net_.connect(reg, "sftp://tester:secret@127.0.0.1:" + std::to_string(server.port) + "/",
                     handler);
        netfs = net_.netfs;
        session = net_.session;
    }

    std::string url(const std::string& path) const
    {
        return "sftp://tester@127.0.0.1:" + std::to_string(server.port) + path;
    }
    std::string root() const { return server.root; }
    bool transfer(const std::shared_ptr<wyn::command::wyn_command_context>& context, bool copy)
    {
        return run(std::make_shared<wyn_copy_move_command>(
            context, copy ? wyn::wyn_action::copy_files : wyn::wyn_action::move_files, false));
    }
    // Runs the command and cancels it once its progress shows a percentage.
    bool run_cancelling(const std::shared_ptr<wyn_copy_move_command>& command)
    {
        command->invoke();
        bool cancelled = false;
        const bool finished = pump_until(reg, [&] {
            std::shared_ptr<wyn::wyn_progress> progress;
            {
                std::lock_guard lock(reg.dialogs.controller.mutex);
                for (const auto& shown : reg.dialogs.controller.progresses)
                    if (shown->get_type() == wyn::progress_command)
                        progress = shown;
            }
            if (!cancelled && progress && progress->get_percent() > 0) {
                progress->set_cancelled();
                cancelled = true;
            }
            return !command->is_running();
        });
        reg.traverse_queue.process_idle();
        return finished && cancelled;
    }
    std::vector<wyn::wyn_error_place> asked_places() const
    {
        std::vector<wyn::wyn_error_place> out;
        std::lock_guard lock(reg.dialogs.mutex);
        for (const auto& question : reg.dialogs.questions)
            out.push_back(question->exception.get_place());
        return out;
    }

    asyncssh_server server{"password"};
    recording_handler handler;
    std::shared_ptr<net::wyn_net_filesystem> netfs;
    std::shared_ptr<net::wyn_net_session> session;
    // Last: it lets go of the session first.
    registered_session net_;
};

}  // namespace

// The write of the new contents fails after 100000 bytes (a full disk): the item fails, the
// old file is whole and no temporary file is left beside it.
TEST_F(SftpFaults, AnOverwriteThatFailsMidWriteKeepsTheOldFile)
{
    ASSERT_TRUE(session) << server.log();
    const std::string old_data = pattern(50000, 3);
    write_file(root() + "/fullfolder/target.bin", old_data);
    fs::create_directories(dir / "src");
    const std::string new_data = pattern(300000, 7);
    write_file(dir / "src/target.bin", new_data);

    answer({wyn::action_overwrite, wyn::action_skip});
    ASSERT_TRUE(transfer(context(dir / "src", {"target.bin"}, url("/fullfolder"), local), false));
    EXPECT_EQ(asked(), (std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist,
                                                      wyn::status_error_remote_server_error}));
    EXPECT_EQ(asked_places().back(), wyn::place_write);
    EXPECT_TRUE(read_file(root() + "/fullfolder/target.bin") == old_data);
    EXPECT_EQ(names_in(root() + "/fullfolder"), std::vector<std::string>{"target.bin"});
    // A move keeps the source of a file that did not arrive.
    EXPECT_TRUE(read_file(dir / "src/target.bin") == new_data);
}

// Cancelled while the new contents are on their way: the old file is whole, nothing is left
// beside it, the source stays.
TEST_F(SftpFaults, ACancelledOverwriteKeepsTheOldFile)
{
    ASSERT_TRUE(session) << server.log();
    const std::string old_data = pattern(50000, 3);
    write_file(root() + "/slowfolder/target.bin", old_data);
    fs::create_directories(dir / "src");
    const std::string new_data = pattern(16 << 20, 7);
    write_file(dir / "src/target.bin", new_data);

    answer({wyn::action_overwrite});
    ASSERT_TRUE(run_cancelling(std::make_shared<wyn_copy_move_command>(
        context(dir / "src", {"target.bin"}, url("/slowfolder"), local),
        wyn::wyn_action::move_files, false)));
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
    EXPECT_TRUE(read_file(root() + "/slowfolder/target.bin") == old_data);
    EXPECT_EQ(names_in(root() + "/slowfolder"), std::vector<std::string>{"target.bin"});
    EXPECT_TRUE(read_file(dir / "src/target.bin") == new_data);
}

// A read failing part-way (down) and a write failing part-way (up), each answered skip: the
// failed file stays at its source and leaves nothing at the target; the other file moves.
// Both directions log the transfer line the same way.
TEST_F(SftpFaults, AMoveKeepsTheSourcesThatFailedToArrive)
{
    ASSERT_TRUE(session) << server.log();
    write_file(root() + "/down/failread.bin", pattern(300000, 5));
    write_file(root() + "/down/ok.txt", "fine");
    const auto failing_before = snapshot_tree(root() + "/down");
    fs::create_directories(dir / "got");
    test_log().clear();

    answer({wyn::action_skip});
    ASSERT_TRUE(transfer(context(url("/down"), {"failread.bin", "ok.txt"}, dir / "got", netfs),
                         false));
    EXPECT_EQ(asked_places(), std::vector<wyn::wyn_error_place>{wyn::place_read});
    EXPECT_EQ(names_in(dir / "got"), std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(read_file(dir / "got/ok.txt"), "fine");
    EXPECT_EQ(names_in(root() + "/down"), std::vector<std::string>{"failread.bin"});
    EXPECT_EQ(snapshot_tree(root() + "/down").at("failread.bin"),
              failing_before.at("failread.bin"));
    EXPECT_TRUE(test_log().contains("FTP_DOWNLOAD: " + wyn::print::print_path(url("/down/ok.txt")) +
                                    " -> " + wyn::print::print_path(dir / "got/ok.txt")));

    fs::create_directories(dir / "src");
    write_file(dir / "src/full.bin", pattern(300000, 9));
    write_file(dir / "src/ok.txt", "fine");
    const auto local_before = snapshot_tree(dir / "src");
    reg.dialogs.questions.clear();
    test_log().clear();
    answer({wyn::action_skip});
    // New files are written under a temporary name too: the server's fault is the folder's.
    ASSERT_TRUE(
        transfer(context(dir / "src", {"full.bin", "ok.txt"}, url("/fullup"), local), false));
    EXPECT_EQ(asked_places(), std::vector<wyn::wyn_error_place>{wyn::place_write});
    EXPECT_EQ(names_in(root() + "/fullup"), std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(names_in(dir / "src"), std::vector<std::string>{"full.bin"});
    EXPECT_EQ(snapshot_tree(dir / "src").at("full.bin"), local_before.at("full.bin"));
    // Uploads log the same line as downloads.
    EXPECT_TRUE(test_log().contains("FTP_DOWNLOAD: " + wyn::print::print_path(dir / "src/ok.txt") +
                                    " -> " + wyn::print::print_path(url("/fullup/ok.txt"))));
}

// Three files: the percentage after each removal is 33, 66, then 100.
TEST_F(SftpFaults, DeletingThreeFilesShowsAThirdAfterEach)
{
    ASSERT_TRUE(session) << server.log();
    for (const char* name : {"a", "b", "c"})
        write_file(root() + "/slowdel/" + name, name);
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    auto task = netfs->create_task(wyn::verb_delete, url("/slowdel"), {}, progress, handler);
    ASSERT_TRUE(task);
    for (const char* name : {"a", "b", "c"})
        task->add(netfs->create_file_by_path(url("/slowdel/") + name, handler), {});

    // Each removal waits for the sampler's look at the progress: every step is seen.
    progress_sampler sampler(progress, server.handshake());
    task->run();
    sampler.finish();
    EXPECT_EQ(sampler.percents, (std::vector<unsigned>{0, 33, 66, 100}));
    EXPECT_TRUE(fs::is_empty(root() + "/slowdel"));
}

// The caption counts the files still to go and names the server as the destination of an
// upload and as the source of a download. Every read and write in the folder waits for the
// sampler's look at the progress: every caption is seen.
TEST_F(SftpFaults, TransferCaptionsCountDownAndNameTheServer)
{
    ASSERT_TRUE(session) << server.log();
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "got");
    const std::vector<std::string> names{"f1", "f2", "f3"};
    for (const auto& name : names)
        write_file(dir / ("src/" + name), name);
    struct direction {
        wyn::wyn_verb verb;
        const char* action;
        const char* side;
    };
    for (const direction d : {direction{wyn::verb_pack, "Uploading", " to "},
                              direction{wyn::verb_extract, "Downloading", " from "}}) {
        SCOPED_TRACE(d.action);
        auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
        auto task = netfs->create_task(d.verb, url("/slowfolder"), {}, progress, handler);
        ASSERT_TRUE(task);
        for (const auto& name : names) {
            if (d.verb == wyn::verb_pack)
                task->add(local->create_file_by_path(dir / ("src/" + name), handler),
                          url("/slowfolder/" + name));
            else
                task->add(netfs->create_file_by_path(url("/slowfolder/" + name), handler),
                          dir / ("got/" + name));
        }
        progress_sampler sampler(progress, server.handshake());
        task->run();
        sampler.finish();
        std::vector<std::string> captions;
        for (const auto& caption : sampler.captions)
            if (!caption.empty())
                captions.push_back(caption);
        const std::string action = d.action;
        const std::vector<std::string> expected{action + " 3 files", action + " 2 files",
                                                action + " \"f3\""};
        ASSERT_EQ(captions.size(), expected.size()) << ::testing::PrintToString(captions);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(captions[i].rfind(expected[i] + d.side + "\"", 0), 0u) << captions[i];
        EXPECT_EQ(task->transferred().size(), 3u);
    }
    for (const auto& name : names)
        EXPECT_EQ(read_file(dir / ("got/" + name)), name);
}
