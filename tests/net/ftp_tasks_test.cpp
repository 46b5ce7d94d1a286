// Copy, move and delete between a local folder and pyftpdlib, through the host's copy and
// delete commands and the FTP session's tasks: trees arrive byte-exact, a move deletes only
// what arrived, failures and cancels leave no partial file on either side, an existing target
// is never replaced unasked and only once its replacement is complete, a remote tree is
// deleted contents first and a link as a link.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_delete_command.h"
#include "net/net_test_support.h"
#include "packers/jup_net/wyn_ftp_session.h"
#include "support/command_runner.h"
#include "support/progress_sampler.h"
#include "support/recording_handler.h"
#include "support/tree_snapshot.h"

namespace net = wyn::net;
namespace fs = std::filesystem;
using namespace jup_test;
using wyn::command::wyn_copy_move_command;

namespace {

std::string pattern(std::size_t size, unsigned seed)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 31 + seed + i / 977);
    return data;
}

class FtpTasks : public ::testing::Test, public command_runner {
protected:
    // pyftpdlib with `extra`, and the file system's session logged in to it.
    void start(const std::vector<std::string>& extra = {})
    {
        server = std::make_unique<ftp_server>(extra);
        net_.connect(reg, "ftp://user:pass@127.0.0.1:" + std::to_string(server->port) + "/",
                     handler);
        netfs = net_.netfs;
        session = std::dynamic_pointer_cast<net::ftp::wyn_ftp_session>(net_.session);
        ASSERT_TRUE(session) << server->log();
        // The login lists the start folder; a listing still on its way would store what it
        // read after a test has made its folders and dropped the cached listings.
        ASSERT_TRUE(pump_until(reg, [&] {
            session->on_idle();
            return session->get_command_queue().empty();
        }));
    }
    std::string url(const std::string& path) const
    {
        return "ftp://user@127.0.0.1:" + std::to_string(server->port) + path;
    }
    std::string root() const { return server->root(); }
    // The folders a test makes on the server appear in listings made after it.
    void forget_listings()
    {
        for (const char* folder : {"/", "/src", "/dest", "/five", "/del", "/del/l"})
            session->erase_folder_content(folder);
    }
    bool move(const std::shared_ptr<wyn::command::wyn_command_context>& context, bool copy = false)
    {
        return run(std::make_shared<wyn_copy_move_command>(
            context, copy ? wyn::wyn_action::copy_files : wyn::wyn_action::move_files, false));
    }
    // Runs the command and cancels it once `ready` holds for its progress.
    bool run_cancelling(const std::shared_ptr<wyn_copy_move_command>& command,
                        const std::function<bool(wyn::wyn_progress&)>& ready)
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
            if (!cancelled && progress && ready(*progress)) {
                progress->set_cancelled();
                cancelled = true;
            }
            return !command->is_running();
        });
        reg.traverse_queue.process_idle();
        return finished && cancelled;
    }
    // The place of every question the command asked.
    std::vector<wyn::wyn_error_place> asked_places() const
    {
        std::vector<wyn::wyn_error_place> out;
        std::lock_guard lock(reg.dialogs.mutex);
        for (const auto& question : reg.dialogs.questions)
            out.push_back(question->exception.get_place());
        return out;
    }

    std::unique_ptr<ftp_server> server;
    recording_handler handler;
    std::shared_ptr<net::wyn_net_filesystem> netfs;
    std::shared_ptr<net::ftp::wyn_ftp_session> session;
    // Last: it lets go of the session first.
    registered_session net_;
};

}  // namespace

TEST_F(FtpTasks, MovesBothWaysKeepEveryByte)
{
    start();
    const std::string src = root() + "/src/tree";
    fs::create_directories(src + "/sub/deeper");
    write_file(src + "/a.txt", "alpha");
    write_file(src + "/empty", "");
    write_file(src + "/sub/big.bin", pattern(300000, 7));
    write_file(src + "/sub/deeper/x", "x");
    fs::create_directories(dir / "down");
    const auto remote_before = snapshot_tree(src);
    forget_listings();
    ASSERT_TRUE(move(context(url("/src"), {"tree"}, dir / "down", netfs)));
    EXPECT_EQ(snapshot_tree(dir / "down/tree"), remote_before);
    EXPECT_FALSE(fs::exists(src));

    fs::create_directories(root() + "/up");
    const auto local_before = snapshot_tree(dir / "down/tree");
    forget_listings();
    ASSERT_TRUE(move(context(dir / "down", {"tree"}, url("/up"), local)));
    EXPECT_EQ(snapshot_tree(root() + "/up/tree"), local_before);
    EXPECT_FALSE(fs::exists(dir / "down/tree"));
    EXPECT_TRUE(asked().empty());
}

// A file that fails (a folder without write permission: STOR refused; the data connection
// dropped in the middle of STOR or RETR, answered 426) is offered at the task's place and
// skipped; the move deletes every other source and keeps this one, and its target holds no
// part of it.
struct fault_case {
    const char* name;
    bool upload;
    std::vector<std::string> server;
    std::string failing;
};

class FtpTaskFaults : public FtpTasks, public ::testing::WithParamInterface<fault_case> {};

TEST_P(FtpTaskFaults, AMoveKeepsTheFailedSourceAndLeavesNoPartialTarget)
{
    const auto& c = GetParam();
    start(c.server);
    const std::string source = (c.upload ? dir.path() : root()) + "/src";
    const std::string target = (c.upload ? root() : dir.path()) + "/dest";
    fs::create_directories(source + "/tree/sub");
    fs::create_directories(target);
    write_file(source + "/tree/a", "alpha");
    write_file(source + "/tree/b", "");
    write_file(source + "/tree/sub/c", "c");
    write_file(source + "/tree/drop.bin", pattern(200000, 3));
    auto expected = snapshot_tree(source + "/tree");
    answer({wyn::action_skip});
    forget_listings();
    ASSERT_TRUE(move(c.upload ? context(source, {"tree"}, url("/dest"), local)
                              : context(url("/src"), {"tree"}, target, netfs)));
    EXPECT_EQ(asked_places(), std::vector<wyn::wyn_error_place>{wyn::place_network_task});
    // The failed file and the folders above it stay; everything else moved.
    const auto kept = snapshot_tree(source + "/tree");
    for (const auto& [path, value] : expected) {
        const bool stays =
            path.empty() || path == c.failing || c.failing.rfind(path + "/", 0) == 0;
        EXPECT_EQ(kept.count(path), stays ? 1u : 0u) << path;
        if (stays && kept.count(path)) {
            EXPECT_EQ(kept.at(path), value) << path;
        }
    }
    expected.erase(c.failing);
    EXPECT_EQ(snapshot_tree(target + "/tree"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FtpTaskFaults,
    ::testing::Values(fault_case{"ReadOnlyFolder", true, {"--readonly", "dest/tree/sub"}, "sub/c"},
                      fault_case{"StorDropped", true, {"--drop-after", "60000"}, "drop.bin"},
                      fault_case{"RetrDropped", false, {"--drop-after", "60000"}, "drop.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FtpTasks, ACancelInTheMiddleOfADownloadLeavesNoPartOfIt)
{
    start({"--throttle", "40000"});
    const std::string data = pattern(200000, 5);
    fs::create_directories(root() + "/src");
    fs::create_directories(root() + "/dest");
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "dest");
    write_file(root() + "/src/slow.bin", data);
    write_file(dir / "src/slow.bin", data);
    const auto started = [](wyn::wyn_progress& progress) { return progress.get_percent() > 0; };

    forget_listings();
    ASSERT_TRUE(run_cancelling(std::make_shared<wyn_copy_move_command>(
                                   context(url("/src"), {"slow.bin"}, dir / "dest", netfs),
                                   wyn::wyn_action::move_files, false),
                               started));
    // The reactor lets go of the uncommitted stream, which removes its temporary file, once
    // the data connection is closed: shortly after the command ended.
    EXPECT_TRUE(pump_until(reg, [&] { return names_in(dir / "dest").empty(); }))
        << names_in(dir / "dest").size();
    EXPECT_TRUE(read_file(root() + "/src/slow.bin") == data);
}

// A cancel in the middle of an upload stops it at once: the data connection closes, ABOR is
// sent, the partial (staged) file on the server is deleted and the source stays. A server that has
// read part of the file answers ABOR with 426 and 226; one that has read nothing yet answers
// 225 alone (pyftpdlib), and the next command must not wait for a reply that never comes.
class FtpUploadCancel : public FtpTasks,
                        public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(FtpUploadCancel, LeavesNoPartOfTheFileAndKeepsTheSource)
{
    start(GetParam());
    const std::string data = pattern(200000, 5);
    fs::create_directories(root() + "/dest");
    fs::create_directories(dir / "src");
    write_file(dir / "src/slow.bin", data);
    const auto started = [](wyn::wyn_progress& progress) { return progress.get_percent() > 0; };
    forget_listings();
    ASSERT_TRUE(run_cancelling(std::make_shared<wyn_copy_move_command>(
                                   context(dir / "src", {"slow.bin"}, url("/dest"), local),
                                   wyn::wyn_action::move_files, false),
                               started));
    EXPECT_TRUE(names_in(root() + "/dest").empty()) << server->log();
    EXPECT_TRUE(read_file(dir / "src/slow.bin") == data);
    const std::string log = server->log();
    EXPECT_NE(log.find("<- ABOR"), std::string::npos) << log;
    // The new file went to a temporary name of its own, which is deleted.
    EXPECT_NE(log.find("<- DELE .slow.bin.jup-"), std::string::npos) << log;
    EXPECT_EQ(session->get_session_state(), net::session_connected);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpUploadCancel,
                         ::testing::Values(std::vector<std::string>{"--throttle", "40000"},
                                           std::vector<std::string>{"--stall-store"}),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "ReadingSlowly" : "NotReading");
                         });

// Both ways an existing target is asked about at the place of a new file; skip keeps both
// files, overwrite replaces, and "overwrite all" is asked once for every file.
TEST_F(FtpTasks, ExistingTargetsAreAskedAboutAndReplacedWhole)
{
    start();
    fs::create_directories(root() + "/dest");
    fs::create_directories(dir / "src");
    for (const char* name : {"f1", "f2", "f3"}) {
        write_file(root() + "/dest/" + name, std::string("old ") + name);
        write_file(dir / ("src/" + std::string(name)), std::string("new ") + name);
    }
    answer({wyn::action_skip});
    forget_listings();
    ASSERT_TRUE(move(context(dir / "src", {"f1"}, url("/dest"), local), true));
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
    EXPECT_EQ(asked_places(), std::vector<wyn::wyn_error_place>{wyn::place_create});
    EXPECT_EQ(read_file(root() + "/dest/f1"), "old f1");

    reg.dialogs.questions.clear();
    answer({wyn::action_overwrite_all});
    forget_listings();
    ASSERT_TRUE(move(context(dir / "src", {"f1", "f2", "f3"}, url("/dest"), local)));
    EXPECT_EQ(asked().size(), 1u);
    for (const char* name : {"f1", "f2", "f3"})
        EXPECT_EQ(read_file(root() + "/dest/" + name), std::string("new ") + name);
    EXPECT_EQ(names_in(root() + "/dest"), (std::vector<std::string>{"f1", "f2", "f3"}));
    EXPECT_TRUE(names_in(dir / "src").empty());

    // Down onto an existing local file.
    reg.dialogs.questions.clear();
    write_file(dir / "src/f1", "local");
    answer({wyn::action_skip});
    forget_listings();
    ASSERT_TRUE(move(context(url("/dest"), {"f1"}, dir / "src", netfs)));
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
    EXPECT_EQ(read_file(dir / "src/f1"), "local");
    EXPECT_EQ(read_file(root() + "/dest/f1"), "new f1");
}

// An overwrite whose STOR breaks off keeps the old file whole and leaves no temporary file.
TEST_F(FtpTasks, AFailedOverwriteKeepsTheOldFile)
{
    start({"--drop-after", "60000"});
    fs::create_directories(root() + "/dest");
    fs::create_directories(dir / "src");
    write_file(root() + "/dest/drop.bin", "old");
    write_file(dir / "src/drop.bin", pattern(200000, 9));
    answer({wyn::action_overwrite, wyn::action_skip});
    forget_listings();
    ASSERT_TRUE(move(context(dir / "src", {"drop.bin"}, url("/dest"), local)));
    EXPECT_EQ(asked_places(),
              (std::vector<wyn::wyn_error_place>{wyn::place_create, wyn::place_network_task}));
    EXPECT_EQ(read_file(root() + "/dest/drop.bin"), "old");
    EXPECT_EQ(names_in(root() + "/dest"), std::vector<std::string>{"drop.bin"});
    EXPECT_TRUE(fs::exists(dir / "src/drop.bin"));
}

// A cancel in the middle of an overwrite, both ways: the old file stays whole and no
// temporary file is left beside it; the source stays too.
TEST_F(FtpTasks, ACancelledOverwriteKeepsTheOldFile)
{
    start({"--throttle", "40000"});
    const std::string data = pattern(200000, 11);
    fs::create_directories(root() + "/dest");
    fs::create_directories(root() + "/src");
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "dest");
    write_file(root() + "/dest/slow.bin", "old remote");
    write_file(root() + "/src/slow.bin", data);
    write_file(dir / "src/slow.bin", data);
    write_file(dir / "dest/slow.bin", "old local");
    const auto started = [](wyn::wyn_progress& progress) { return progress.get_percent() > 0; };
    struct way {
        const char* name;
        std::string source_folder;
        std::string target_folder;
        std::string old_text;
    };
    for (const way& w : {way{"up", dir / "src", root() + "/dest", "old remote"},
                         way{"down", root() + "/src", dir / "dest", "old local"}}) {
        SCOPED_TRACE(w.name);
        const bool up = std::string(w.name) == "up";
        reg.dialogs.questions.clear();
        {
            // The cancel goes to this run's progress, not to the one before.
            std::lock_guard lock(reg.dialogs.controller.mutex);
            reg.dialogs.controller.progresses.clear();
        }
        answer({wyn::action_overwrite});
        forget_listings();
        auto context_ = up ? context(dir / "src", {"slow.bin"}, url("/dest"), local)
                           : context(url("/src"), {"slow.bin"}, dir / "dest", netfs);
        ASSERT_TRUE(run_cancelling(std::make_shared<wyn_copy_move_command>(
                                       context_, wyn::wyn_action::move_files, false),
                                   started));
        EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
        EXPECT_TRUE(pump_until(reg, [&] {
            return names_in(w.target_folder) == std::vector<std::string>{"slow.bin"};
        })) << names_in(w.target_folder).size();
        EXPECT_EQ(read_file(w.target_folder + "/slow.bin"), w.old_text);
        EXPECT_TRUE(read_file(w.source_folder + "/slow.bin") == data);
    }
}

// The local disk fills up in the middle of a download (a small tmpfs): the failure is
// offered, the other file arrives, the failed one leaves no part of it behind, and the move
// keeps its source.
TEST_F(FtpTasks, AFullLocalDiskFailsTheDownloadAndKeepsItsSource)
{
    const std::string small_disk = dir / "small";
    fs::create_directories(small_disk);
    if (::mount("tmpfs", small_disk.c_str(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct unmount {
        std::string path;
        ~unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount_later{small_disk};
    start();
    const std::string big = pattern(400000, 13);
    fs::create_directories(root() + "/src");
    write_file(root() + "/src/a.txt", "alpha");
    write_file(root() + "/src/big.bin", big);
    answer({wyn::action_skip});
    forget_listings();
    ASSERT_TRUE(move(context(url("/src"), {"a.txt", "big.bin"}, small_disk, netfs)));
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_device_full});
    EXPECT_EQ(names_in(small_disk), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(read_file(small_disk + "/a.txt"), "alpha");
    EXPECT_EQ(names_in(root() + "/src"), std::vector<std::string>{"big.bin"});
    EXPECT_TRUE(read_file(root() + "/src/big.bin") == big);
}

// A server that refuses to rename onto an existing name: the old file is deleted once the new
// one is complete, then the new one takes its name.
TEST_F(FtpTasks, AnOverwriteWhereRenamingOntoANameIsRefused)
{
    start({"--no-rename-over"});
    fs::create_directories(root() + "/dest");
    fs::create_directories(dir / "src");
    write_file(root() + "/dest/f", "old");
    write_file(dir / "src/f", "new");
    answer({wyn::action_overwrite});
    forget_listings();
    ASSERT_TRUE(move(context(dir / "src", {"f"}, url("/dest"), local), true));
    EXPECT_EQ(read_file(root() + "/dest/f"), "new");
    EXPECT_EQ(names_in(root() + "/dest"), std::vector<std::string>{"f"});
    const std::string log = server->log();
    const auto stor = log.find("<- STOR /dest/.f.jup-");
    const auto refused = log.find("<- RNTO /dest/f", stor);
    const auto dele = log.find("<- DELE f", refused);
    const auto renamed = log.find("<- RNTO /dest/f", dele);
    EXPECT_NE(stor, std::string::npos) << log;
    EXPECT_NE(refused, std::string::npos) << log;
    EXPECT_NE(dele, std::string::npos) << log;
    EXPECT_NE(renamed, std::string::npos) << log;
}

// Contents first, in listing order, the folder last; the percentage after each step; a link
// to a folder outside the tree is removed as a link, with DELE, and its target stays whole.
TEST_F(FtpTasks, DeleteRemovesContentsFirstAndLinksAsLinks)
{
    start({"--delay", "DELE=0.2", "--delay", "RMD=0.2"});
    fs::create_directories(root() + "/del/d/e");
    write_file(root() + "/del/d/a", "a");
    fs::create_directories(root() + "/outside/keep");
    write_file(root() + "/outside/keep/k", "k");
    const auto outside = snapshot_tree(root() + "/outside");
    forget_listings();
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    auto task = session->create_task(wyn::verb_delete, url("/del"), {}, progress, handler);
    ASSERT_TRUE(task);
    task->add(netfs->create_file_by_path(url("/del/d"), handler), {});
    {
        progress_sampler sampler(progress);
        task->run();
        sampler.finish();
        EXPECT_EQ(sampler.percents, (std::vector<unsigned>{0, 33, 66, 100}));
    }
    EXPECT_TRUE(handler.questions.empty());
    EXPECT_TRUE(fs::is_empty(root() + "/del"));
    const std::string log = server->log();
    const auto dele = log.find("<- DELE a");
    const auto rmd_e = log.find("<- RMD e", dele);
    const auto rmd_d = log.find("<- RMD d", rmd_e);
    EXPECT_NE(rmd_d, std::string::npos) << log;

    fs::create_directories(root() + "/del/l");
    fs::create_directory_symlink(root() + "/outside", root() + "/del/l/link");
    forget_listings();
    task = session->create_task(wyn::verb_delete, url("/del"), {}, progress, handler);
    task->add(netfs->create_file_by_path(url("/del/l"), handler), {});
    task->run();
    EXPECT_TRUE(handler.questions.empty());
    EXPECT_FALSE(fs::exists(root() + "/del/l"));
    EXPECT_EQ(snapshot_tree(root() + "/outside"), outside);
    EXPECT_NE(server->log().find("<- DELE link"), std::string::npos);
}

// Five files: the caption counts 5, 4, 3, 2, then names the last file; an upload drops the
// cached listings of its folders.
TEST_F(FtpTasks, CaptionsCountDownAndUploadsDropCachedListings)
{
    start({"--delay", "RETR=0.1"});
    fs::create_directories(root() + "/five");
    fs::create_directories(dir / "got");
    for (int i = 1; i <= 5; ++i)
        write_file(root() + "/five/f" + std::to_string(i), "x");
    forget_listings();
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    auto task = session->create_task(wyn::verb_extract, url("/five"), {}, progress, handler);
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "f" + std::to_string(i);
        task->add(netfs->create_file_by_path(url("/five/" + name), handler), dir / ("got/" + name));
    }
    progress_sampler sampler(progress);
    task->run();
    sampler.finish();
    std::vector<std::string> captions;
    for (const auto& caption : sampler.captions)
        if (!caption.empty())
            captions.push_back(caption);
    const std::vector<std::string> expected{"Downloading 5 files", "Downloading 4 files",
                                            "Downloading 3 files", "Downloading 2 files",
                                            "Downloading \"f5\""};
    ASSERT_EQ(captions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(captions[i].rfind(expected[i] + " from ", 0), 0u) << captions[i];
    EXPECT_EQ(task->transferred().size(), 5u);

    wyn::wyn_file_list cached;
    ASSERT_TRUE(session->get_folder_content("/five", cached));
    auto up = session->create_task(wyn::verb_pack, url("/five"), {}, progress, handler);
    up->add(local->create_file_by_path(dir / "got/f1", handler), url("/five/new"));
    up->run();
    EXPECT_FALSE(session->get_folder_content("/five", cached));
    EXPECT_EQ(read_file(root() + "/five/new"), "x");
}

// The control connection is silent while a file moves: a transfer longer than the read
// time-out still completes.
TEST_F(FtpTasks, ATransferOutlastsTheReadTimeOut)
{
    // 20 pieces 0.1 s apart: 2 s, beyond the time-out of 1.5 s.
    start({"--slow-send", "0.1"});
    reg.options.set_value_int(net::c_read_timeout_key, 1500);
    fs::create_directories(root() + "/src");
    fs::create_directories(dir / "got");
    write_file(root() + "/src/long.bin", pattern(80000, 1));
    forget_listings();
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    auto task = session->create_task(wyn::verb_extract, url("/src"), {}, progress, handler);
    task->add(netfs->create_file_by_path(url("/src/long.bin"), handler), dir / "got/long.bin");
    task->run();
    EXPECT_TRUE(handler.questions.empty());
    EXPECT_TRUE(read_file(dir / "got/long.bin") == pattern(80000, 1));
}

// A link lists as what its target is (from the listing, else by trying CWD): a link to a file
// is copied as the file it names, a link to a folder is not entered; a name with a leading
// blank keeps it up to RETR.
TEST_F(FtpTasks, LinksToFilesCopyAsFilesAndNamesKeepTheirBlanks)
{
    start();
    fs::create_directories(root() + "/links/sub/inner");
    write_file(root() + "/links/sub/data.txt", "data");
    write_file(root() + "/links/ leading space.txt", "lead");
    fs::create_symlink("sub/data.txt", root() + "/links/to_file");
    fs::create_symlink("sub/inner", root() + "/links/to_dir");
    fs::create_symlink(" leading space.txt", root() + "/links/to_sibling");
    fs::create_symlink("sub", root() + "/links/to_sub");
    fs::create_symlink("missing", root() + "/links/dangling");
    fs::create_directories(dir / "got");
    forget_listings();
    wyn::wyn_file_list list;
    netfs->read_directory(url("/links"), list, wyn::call_sync, handler, nullptr);
    std::map<std::string, std::uint32_t> flags;
    for (const auto& file : list)
        flags[file->path.substr(file->path.rfind('/') + 1)] = file->flags;
    const std::uint32_t link = wyn::file_flag_link, folder = wyn::file_flag_directory;
    const std::uint32_t parent = wyn::file_flag_parent | wyn::file_flag_directory;
    EXPECT_EQ(flags, (std::map<std::string, std::uint32_t>{{" leading space.txt", 0},
                                                          {"..", parent},
                                                          {"dangling", link},
                                                          {"sub", folder},
                                                          {"to_dir", folder | link},
                                                          {"to_file", link},
                                                          {"to_sibling", link},
                                                          {"to_sub", folder | link}}));
    // Only the links the listing leaves open are tried.
    const std::string log = server->log();
    EXPECT_NE(log.find("<- CWD /links/to_file"), std::string::npos) << log;
    EXPECT_EQ(log.find("<- CWD /links/to_sub"), std::string::npos) << log;

    ASSERT_TRUE(move(context(url("/links"), {"to_file", " leading space.txt", "to_sibling"},
                             dir / "got", netfs),
                     true));
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(read_file(dir / "got/to_file"), "data");
    EXPECT_EQ(read_file(dir / "got/ leading space.txt"), "lead");
    EXPECT_EQ(read_file(dir / "got/to_sibling"), "lead");
    EXPECT_EQ(server->log().find("RETR /links/leading space.txt"), std::string::npos);
}
