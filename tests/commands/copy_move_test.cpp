// Copy, move and pack over the local file system: what arrives, what stays, and what is
// never lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_copy_support.h"
#include "support/command_runner.h"
#include "support/recording_handler.h"
#include "support/tree_snapshot.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace {

namespace fs = std::filesystem;
using jup_test::read_file;
using jup_test::snapshot_tree;
using jup_test::write_file;
using wyn::command::wyn_copy_move_command;
using wyn::command::wyn_copy_move_files_arg;

class copy_move : public ::testing::Test, public jup_test::command_runner {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "dst");
    }

    std::shared_ptr<wyn_copy_move_command> command(wyn::wyn_action action,
                                                   const std::vector<std::string>& names,
                                                   const std::string& target = {},
                                                   const std::string& current = {})
    {
        auto ctx = context(current.empty() ? dir / "src" : current, names,
                           target.empty() ? dir / "dst" : target);
        return std::make_shared<wyn_copy_move_command>(ctx, action, false);
    }

    // Confirms the copy/move dialog with `target` typed in.
    void type_target(const std::string& target)
    {
        reg.dialogs.controller.answer_dialog<wyn_copy_move_files_arg>(
            0, [target](wyn_copy_move_files_arg& arg) { arg.target_path = target; });
    }

    std::shared_ptr<wyn_copy_move_command> typed(wyn::wyn_action action,
                                                 const std::vector<std::string>& names,
                                                 const std::string& target)
    {
        type_target(target);
        auto ctx = context(dir / "src", names, dir / "dst");
        return std::make_shared<wyn_copy_move_command>(ctx, action, true);
    }
};

constexpr auto copy = wyn::wyn_action::copy_files;
constexpr auto move = wyn::wyn_action::move_files;

TEST_F(copy_move, CopiesContentsModesAndTimesAndTracesEachFile)
{
    fs::create_directories(dir / "src/tree/sub");
    write_file(dir / "src/tree/sub/a.sh", "#!/bin/sh\n");
    ::chmod((dir / "src/tree/sub/a.sh").c_str(), 0751);
    write_file(dir / "src/tree/b.txt", std::string(200000, 'b'));
    const timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
    ::utimensat(AT_FDCWD, (dir / "src/tree/b.txt").c_str(), times, 0);
    ::chmod((dir / "src/tree/sub").c_str(), 0700);
    const auto before = snapshot_tree(dir / "src/tree");

    ASSERT_TRUE(run(command(copy, {"tree"})));

    EXPECT_EQ(snapshot_tree(dir / "dst/tree"), before);
    EXPECT_EQ(snapshot_tree(dir / "src/tree"), before);
    struct stat status {};
    ::stat((dir / "dst/tree/b.txt").c_str(), &status);
    EXPECT_EQ(status.st_mtime, 1500000000);
    const std::string trace = "copy: " + wyn::print::print_path(dir / "src/tree/b.txt") + " -> " +
                              wyn::print::print_path(dir / "dst/tree/b.txt");
    EXPECT_TRUE(jup_test::test_log().contains(trace)) << trace;
    EXPECT_TRUE(reg.dialogs.reported.empty());
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back()->kind, wyn::notify::notify_changed);
}

TEST_F(copy_move, NewNamesAndMissingFoldersAreMade)
{
    fs::create_directories(dir / "src/d/e");
    write_file(dir / "src/d/e/f", "deep");
    write_file(dir / "src/one", "1");
    write_file(dir / "src/two", "2");

    // A directory to a new name takes its subtree along.
    ASSERT_TRUE(run(typed(copy, {"d"}, dir / "dst/renamed")));
    EXPECT_EQ(read_file(dir / "dst/renamed/e/f"), "deep");
    // Several files to a folder that does not exist yet.
    ASSERT_TRUE(run(typed(copy, {"one", "two"}, dir / "dst/fresh")));
    EXPECT_EQ(read_file(dir / "dst/fresh/one"), "1");
    EXPECT_EQ(read_file(dir / "dst/fresh/two"), "2");
    // Found files with sub-paths: each keeps its path below the listing.
    auto ctx = context(dir / "src", {}, dir / "dst/found");
    for (const char* path : {"d/e/f", "one"}) {
        auto found = local->create_file_by_path(dir / (std::string("src/") + path),
                                                wyn::throw_error_handler);
        found->name_offset = static_cast<std::int32_t>((dir / "src").size());
        ctx->files.push_back(found);
    }
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(ctx, copy, false)));
    EXPECT_EQ(read_file(dir / "dst/found/d/e/f"), "deep");
    EXPECT_EQ(read_file(dir / "dst/found/one"), "1");
    EXPECT_TRUE(asked().empty());
}

TEST_F(copy_move, AReadOnlyTreeCopiesAsAnOrdinaryUser)
{
    fs::create_directories(dir / "src/ro/inner");
    write_file(dir / "src/ro/inner/x", "x");
    ::chmod((dir / "src/ro/inner").c_str(), 0555);
    ::chmod((dir / "src/ro").c_str(), 0555);
    ::chown(dir.path().c_str(), 65534, 65534);
    ::chown((dir / "dst").c_str(), 65534, 65534);
    const auto before = snapshot_tree(dir / "src/ro");
    const int code = jup_test::run_as_nobody([&] {
        if (!run(command(copy, {"ro"}))) return 3;
        if (!asked().empty()) return 4;
        return snapshot_tree(dir / "dst/ro") == before ? 0 : 5;
    });
    ::chmod((dir / "src/ro/inner").c_str(), 0755);
    ::chmod((dir / "src/ro").c_str(), 0755);
    ::chmod((dir / "dst/ro/inner").c_str(), 0755);
    ::chmod((dir / "dst/ro").c_str(), 0755);
    if (code == -1) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(code, 0);
}

TEST_F(copy_move, AnUnreadableFileIsAskedAboutAndSkipped)
{
    fs::create_directories(dir / "src/box");
    write_file(dir / "src/box/open", "o");
    write_file(dir / "src/box/secret", "s");
    ::chmod((dir / "src/box/secret").c_str(), 0200);
    for (const char* path : {"", "/src", "/src/box", "/src/box/open", "/dst"})
        ::chown((dir.path() + path).c_str(), 65534, 65534);
    const int code = jup_test::run_as_nobody([&] {
        answer({wyn::action_skip});
        if (!run(command(copy, {"box"}, dir / "dst"))) return 3;
        if (asked() != std::vector<wyn::wyn_status>{wyn::status_error_access_denied}) return 4;
        if (read_file(dir / "dst/box/open") != "o") return 5;
        if (fs::exists(dir / "dst/box/secret") || !fs::exists(dir / "src/box/secret")) return 6;
        return 0;
    });
    if (code == -1) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(code, 0);
}

// A folder the user may enter but not list: asked about, never taken for an empty one.
TEST_F(copy_move, AFolderThatCannotBeListedIsAskedAboutNotCopiedAsEmpty)
{
    fs::create_directories(dir / "src/box/hidden");
    write_file(dir / "src/box/hidden/file", "h");
    write_file(dir / "src/box/open", "o");
    for (const char* path : {"", "/src", "/src/box", "/src/box/open", "/src/box/hidden",
                             "/src/box/hidden/file", "/dst"})
        ::chown((dir.path() + path).c_str(), 65534, 65534);
    ::chmod((dir / "src/box/hidden").c_str(), 0300);
    const int code = jup_test::run_as_nobody([&] {
        answer({wyn::action_skip});
        if (!run(command(copy, {"box"}))) return 3;
        if (asked() != std::vector<wyn::wyn_status>{wyn::status_error_access_denied}) return 4;
        if (reg.dialogs.questions[0]->exception.get_place() != wyn::place_read_directory) return 5;
        if (read_file(dir / "dst/box/open") != "o") return 6;
        // A move to another file system keeps the folder and says why, once.
        mem->offers_pack = false;
        mem->add_dir(mem->path("dst"));
        answer({wyn::action_skip});
        auto ctx = context(dir / "src", {"box"}, mem->path("dst"));
        if (!run(std::make_shared<wyn_copy_move_command>(ctx, move, false))) return 7;
        if (asked().size() != 2 || asked()[1] != wyn::status_error_access_denied) return 8;
        if (!fs::exists(dir / "src/box/hidden") || mem->data(mem->path("dst/box/open")) != "o")
            return 9;
        return 0;
    });
    ::chmod((dir / "src/box/hidden").c_str(), 0755);
    if (code == -1) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(dir / "src/box/hidden/file"), "h");
}

TEST_F(copy_move, AMoveWithinOneFileSystemIsARename)
{
    fs::create_directories(dir / "src/d");
    write_file(dir / "src/d/f", "f");
    struct stat before {
    }, after{};
    ::stat((dir / "src/d").c_str(), &before);
    ASSERT_TRUE(run(command(move, {"d"})));
    ::stat((dir / "dst/d").c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(fs::exists(dir / "src/d"));
    EXPECT_TRUE(jup_test::test_log().contains("rename:"));
}

TEST_F(copy_move, AMoveToAnotherMountCopiesAndDeletes)
{
    struct stat tmp {
    }, shm{};
    if (::stat(dir.path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        tmp.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system at /dev/shm";
    char pattern[] = "/dev/shm/jup-move-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string other = pattern;
    fs::create_directories(dir / "src/tree/sub");
    write_file(dir / "src/tree/sub/a", std::string(100000, 'a'));
    write_file(dir / "src/tree/b", "b");
    fs::create_directories(dir / "outside");
    write_file(dir / "outside/kept", "kept");
    // Links go as links: neither followed nor left behind.
    fs::create_directory_symlink(dir / "outside", dir / "src/tree/to-folder");
    fs::create_symlink("b", dir / "src/tree/to-file");
    const auto before = snapshot_tree(dir / "src/tree");
    const auto outside = snapshot_tree(dir / "outside");
    const bool finished = run(command(move, {"tree"}, other));
    const auto arrived = snapshot_tree(other + "/tree");
    fs::remove_all(other);
    ASSERT_TRUE(finished);
    EXPECT_EQ(arrived, before);
    EXPECT_FALSE(fs::exists(dir / "src/tree"));
    EXPECT_EQ(snapshot_tree(dir / "outside"), outside);
    EXPECT_TRUE(asked().empty());
}

// The progress of a copy counts what the files hold: a folder's own entry (a directory block
// on most file systems) adds nothing to the total.
TEST_F(copy_move, ProgressTotalsCountFoldersAsNothing)
{
    struct watched_copy : wyn_copy_move_command {
        using wyn_copy_move_command::wyn_copy_move_command;
        using wyn_copy_move_command::progress;
    };
    for (const char* folder : {"tree/d0", "tree/d1", "tree/d1/d2"}) {
        const std::string path = dir / ("src/" + std::string(folder));
        fs::create_directories(path);
        write_file(path + "/f", std::string(100, 'f'));
        write_file(path + "/g", std::string(200, 'g'));
    }
    auto watched = std::make_shared<watched_copy>(context(dir / "src", {"tree"}, dir / "dst"),
                                                  copy, false);
    ASSERT_TRUE(run(watched));
    ASSERT_TRUE(watched->progress());
    const std::string of = " " + reg.localize.load_string("IDS_OF") + " ";
    const std::string total = reg.localize.format_size(900);
    EXPECT_EQ(watched->progress()->get_details().rfind(total + of + total + " ", 0), 0u)
        << watched->progress()->get_details();
    EXPECT_EQ(watched->progress()->get_percent(), 100u);
}

TEST_F(copy_move, NothingIsCopiedOntoItself)
{
    fs::create_directories(dir / "src/real");
    write_file(dir / "src/real/f", "precious");
    fs::create_directory_symlink(dir / "src/real", dir / "src/alias");
    fs::create_directories(dir / "src/d/sub");
    write_file(dir / "src/d/sub/g", "g");
    const auto before = snapshot_tree(dir / "src");

    // The same file through a link to its folder.
    answer({wyn::action_skip});
    ASSERT_TRUE(run(command(copy, {"f"}, dir / "src/alias", dir / "src/real")));
    // Moved onto itself the same way.
    answer({wyn::action_skip});
    ASSERT_TRUE(run(command(move, {"f"}, dir / "src/alias", dir / "src/real")));
    // A folder into its own subtree, for a copy and for a move.
    answer({wyn::action_skip, wyn::action_skip});
    ASSERT_TRUE(run(command(copy, {"d"}, dir / "src/d/sub")));
    ASSERT_TRUE(run(command(move, {"d"}, dir / "src/d/sub")));
    // The file system itself, told to rename a file over its other path, keeps it.
    jup_test::recording_handler overwrite;
    overwrite.otherwise = wyn::action_overwrite;
    local->rename_file(dir / "src/real/f", dir / "src/alias/f", overwrite);

    EXPECT_EQ(snapshot_tree(dir / "src"), before);
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>(4, wyn::status_error_source_equal_destination));
}

TEST_F(copy_move, FilesIntoTheirOwnFolderGetOneAbortOnlyQuestion)
{
    for (const char* name : {"a", "b", "c"}) write_file(dir / (std::string("src/") + name), name);
    const auto before = snapshot_tree(dir / "src");
    ASSERT_TRUE(run(command(copy, {"a", "b", "c"}, dir / "src")));
    ASSERT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_source_equal_destination});
    EXPECT_EQ(reg.dialogs.questions[0]->allowed_actions, wyn::action_abort);
    EXPECT_EQ(snapshot_tree(dir / "src"), before);
}

TEST_F(copy_move, ACaseOnlyRenameOverAnotherFileAsks)
{
    write_file(dir / "src/Readme", "mixed");
    write_file(dir / "src/README", "upper");
    const auto before = snapshot_tree(dir / "src");
    answer({wyn::action_skip});
    ASSERT_TRUE(run(typed(move, {"Readme"}, dir / "src/README")));
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
    EXPECT_EQ(snapshot_tree(dir / "src"), before);
}

TEST_F(copy_move, OverwriteAllAsksOnceAndReplacesALinkNotItsTarget)
{
    fs::create_directories(dir / "outside");
    write_file(dir / "outside/kept", "outside");
    for (const char* name : {"a", "b", "c"}) {
        write_file(dir / (std::string("src/") + name), std::string("new ") + name);
        write_file(dir / (std::string("dst/") + name), "old");
    }
    fs::remove(dir / "dst/c");
    fs::create_symlink(dir / "outside/kept", dir / "dst/c");
    answer({wyn::action_overwrite_all});
    ASSERT_TRUE(run(command(copy, {"a", "b", "c"})));
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(read_file(dir / (std::string("dst/") + name)), std::string("new ") + name);
    EXPECT_FALSE(fs::is_symlink(dir / "dst/c"));
    EXPECT_EQ(read_file(dir / "outside/kept"), "outside");
}

TEST_F(copy_move, AFullDiskKeepsTheOldTargetAndTheSource)
{
    write_file(dir / "src/big", std::string(300000, 'n'));
    write_file(dir / "dst/big", "old contents");
    const auto source_before = snapshot_tree(dir / "src");
    const auto target_before = snapshot_tree(dir / "dst");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Writes past 64 KiB fail with EFBIG, as on a full volume.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        answer({wyn::action_overwrite, wyn::action_skip});
        const bool finished = run(command(copy, {"big"}));
        ::_exit(finished && asked().size() == 2 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(snapshot_tree(dir / "src"), source_before);
    EXPECT_EQ(snapshot_tree(dir / "dst"), target_before);
}

// An abort part way still gives the folders already made their modes.
TEST_F(copy_move, FoldersMadeBeforeAnAbortGetTheirModes)
{
    fs::create_directories(dir / "src/tree/ro");
    write_file(dir / "src/tree/ro/small", "s");
    write_file(dir / "src/tree/ro/big", std::string(300000, 'n'));
    ::chmod((dir / "src/tree/ro").c_str(), 0555);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        answer({wyn::action_abort});
        ::_exit(run(command(copy, {"tree"})) && asked().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod((dir / "src/tree/ro").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat made {};
    ASSERT_EQ(::stat((dir / "dst/tree/ro").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0555u);
    EXPECT_FALSE(fs::exists(dir / "dst/tree/ro/big"));
    ::chmod((dir / "dst/tree/ro").c_str(), 0755);
}

// Pipes and devices are made again at a local target and never opened for their data; a
// socket, or any of them for another file system, is asked about by name.
TEST_F(copy_move, SpecialFilesAreMadeAgainOrAskedAboutNeverRead)
{
    fs::create_directories(dir / "src/box");
    write_file(dir / "src/box/after", "arrives");
    ASSERT_EQ(::mkfifo((dir / "src/box/pipe").c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((dir / "src/box/zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
    }
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir / "src/box/socket";
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    answer({wyn::action_skip});
    ASSERT_TRUE(run(command(copy, {"box"})));
    EXPECT_EQ(asked(), std::vector{wyn::status_error_not_implemented});
    EXPECT_NE(
        std::string(reg.dialogs.questions[0]->exception.what()).find("a socket cannot be copied"),
        std::string::npos);
    EXPECT_EQ(read_file(dir / "dst/box/after"), "arrives");
    struct stat made {};
    ASSERT_EQ(::lstat((dir / "dst/box/pipe").c_str(), &made), 0);
    EXPECT_TRUE(S_ISFIFO(made.st_mode));
    if (root) {
        ASSERT_EQ(::lstat((dir / "dst/box/zero").c_str(), &made), 0);
        EXPECT_TRUE(S_ISCHR(made.st_mode));
        EXPECT_EQ(made.st_rdev, makedev(1, 5));
    }
    EXPECT_FALSE(fs::exists(dir / "dst/box/socket"));

    // To another file system: each is asked about, nothing waits on the pipe.
    mem->offers_pack = false;
    mem->add_dir(mem->path("dst"));
    reg.dialogs.questions.clear();
    answer({wyn::action_skip_all});
    auto ctx = context(dir / "src", {"box"}, mem->path("dst"));
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(ctx, copy, false)));
    EXPECT_EQ(asked(), std::vector{wyn::status_error_not_implemented});
    EXPECT_EQ(mem->data(mem->path("dst/box/after")), "arrives");
    EXPECT_FALSE(mem->exists(mem->path("dst/box/pipe")));
    ::close(sock);
}

TEST_F(copy_move, PackNamesTheArchiveAfterTheSelection)
{
    write_file(dir / "src/a.txt", "a");
    write_file(dir / "src/b.txt", "b");
    fs::create_directories(dir / "docs");
    write_file(dir / "docs/x", "x");
    write_file(dir / "docs/y", "y");
    const auto zip_target = [&](const std::string& name) {
        return wyn::path_api::append_path(dir / "dst", name, "zip");
    };
    struct pack_case {
        std::string current;
        std::vector<std::string> names;
        std::string archive;
    };
    const pack_case cases[] = {
        {dir / "src", {"a.txt"}, "a.zip"},
        {dir / "docs", {"x", "y"}, "docs.zip"},
    };
    for (const auto& c : cases) {
        auto ctx = context(c.current, c.names, dir / "dst");
        auto pack =
            std::make_shared<wyn_copy_move_command>(ctx, wyn::wyn_action::pack_files, false);
        ASSERT_TRUE(run(pack));
        EXPECT_EQ(pack->arg().target_path, zip_target(c.archive));
        EXPECT_EQ(pack->arg().pack_info.packer_type, wyn::packer_zip);
        for (const auto& name : c.names)
            EXPECT_TRUE(zip->exists(zip_target(c.archive) + "/" + name)) << name;
    }
    // Several files in a folder without a name.
    const auto a = std::make_shared<wyn::wyn_file>(nullptr, "/a", 0, wyn::c_not_a_date_time, 0, 0);
    const auto b = std::make_shared<wyn::wyn_file>(nullptr, "/b", 0, wyn::c_not_a_date_time, 0, 0);
    EXPECT_EQ(wyn::command::pack_target({a, b}, "/", dir / "dst", wyn::packer_zip),
              zip_target("pack.zip"));
}

}  // namespace

namespace {

TEST(local_rename, OverwritingAHardLinkOfTheSameFileDropsOnlyTheOldName)
{
    jup_test::temp_dir dir;
    jup_test::write_file(dir / "a", "data");
    ASSERT_EQ(::link((dir / "a").c_str(), (dir / "b").c_str()), 0);
    jup_test::recording_handler overwrite;
    overwrite.otherwise = wyn::action_overwrite;
    wyn::posix::wyn_posix_filesystem local;
    local.rename_file(dir / "a", dir / "b", overwrite);
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_EQ(jup_test::read_file(dir / "b"), "data");
}

}  // namespace
