/*
 * Checks where the program keeps its settings file, using a folder tree of its own in place of the
 * real program, data and home folders. The user file goes beside the executable if that folder is
 * writable and on another volume than the root, and otherwise into the home folder, which is then
 * created. The defaults file follows a separate rule that only looks for an existing file.
 * Permission cases fork a child that becomes an unprivileged user, because root passes the
 * permission checks, and the parent judges its answer.
 */
#include "core/settings/wyn_options_location.h"

#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

// False on any failure of stat, also when a folder on the way may not be searched; a symbolic link
// counts by its target.
bool exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A folder on another volume than the temporary folder, to stand in for the root.
std::string other_volume_than(const std::string& path)
{
    struct stat here {};
    stat(path.c_str(), &here);
    // On Linux these are usually mounts of their own. Device numbers decide, so a candidate on the
    // same volume as the path is passed over.
    for (const char* candidate : {"/proc", "/sys", "/dev", "/run"}) {
        struct stat there {};
        if (stat(candidate, &there) == 0 && there.st_dev != here.st_dev)
            return candidate;
    }
    // Empty when no candidate qualifies; the callers then skip their test.
    return {};
}

// Only bin is created. The share and home folders are merely named, so a test can tell whether the
// code under test has made them. Tests about the root volume set root_dir themselves.
class options_location_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
        dirs.exec_dir = dir / "bin";
        dirs.resource_dir = dir / "share/jup";
        dirs.home_dir = dir / "home/.config/jup";
    }

    jup_test::temp_dir dir;
    wyn::wyn_config_dirs dirs;
};

TEST_F(options_location_test, a_writable_local_exec_folder_holds_the_user_file)
{
    dirs.root_dir = other_volume_than(dir.path());
    if (dirs.root_dir.empty())
        GTEST_SKIP() << "no second volume to compare with";
    // True asks for the user file, false for the defaults file.
    EXPECT_EQ(wyn::detect_config_path(true, dirs), dir / "bin/jup.xml");
    EXPECT_TRUE(jup_test::test_log().contains("config path is nearby executable"));
    EXPECT_TRUE(jup_test::test_log().contains("config path: " + (dir / "bin/jup.xml")));
    // The home folder is made only when it is needed.
    EXPECT_FALSE(exists(dir / "home"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "bin")) << "the write probe is removed";
}

TEST_F(options_location_test, the_root_volume_sends_the_user_file_home)
{
    // The temporary folder plays the root: bin lies inside it and so has the same device number.
    dirs.root_dir = dir.path();
    EXPECT_EQ(wyn::detect_config_path(true, dirs), dir / "home/.config/jup/jup.xml");
    EXPECT_TRUE(jup_test::test_log().contains("executable at root volume"));
    struct stat st {};
    ASSERT_EQ(stat(dirs.home_dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The home folder did not exist, nor did its parents, so this mode was chosen at creation.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(options_location_test, an_exec_folder_that_cannot_be_examined_sends_it_home)
{
    dirs.exec_dir = dir / "no-such-folder";
    EXPECT_EQ(wyn::detect_config_path(true, dirs), dir / "home/.config/jup/jup.xml");
    EXPECT_TRUE(jup_test::test_log().contains("unable to detect volume characteristics"));
}

// Runs as `nobody`, for whom the root-owned exec folder is not writable.
TEST_F(options_location_test, a_read_only_exec_folder_sends_the_user_file_home)
{
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || geteuid() != 0)
        GTEST_SKIP() << "needs root and the user nobody";
    dirs.root_dir = other_volume_than(dir.path());
    if (dirs.root_dir.empty())
        GTEST_SKIP() << "no second volume to compare with";
    // The unprivileged user must be able to pass through the temporary folder to reach anything
    // below it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "home").c_str(), 0755), 0);
    // Home belongs to nobody, so creating .config/jup there can succeed while bin remains closed
    // to that user.
    ASSERT_EQ(chown((dir / "home").c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    int pipe_fds[2];
    // Made before the fork so that both processes share it; the exit code alone could not carry
    // the path back.
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        // Root is given up last, since changing the groups needs it.
        if (setgroups(0, nullptr) != 0 ||
            setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            _exit(2);
        std::string path = wyn::detect_config_path(true, dirs);
        bool written = write(pipe_fds[1], path.data(), path.size()) ==
                       static_cast<ssize_t>(path.size());
        _exit(written ? 0 : 3);
    }
    // The parent must close its own writing end, or the read loop would wait forever for an end of
    // file that cannot come.
    close(pipe_fds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(answer, dir / "home/.config/jup/jup.xml");
    struct stat st {};
    ASSERT_EQ(stat(dirs.home_dir.c_str(), &st), 0);
    // The owner shows that the child made the folder, not the test, which runs as root.
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(exists(dir / "bin/jup.xml"));
}

TEST_F(options_location_test, the_defaults_file_is_looked_for_in_the_data_folder_first)
{
    struct place {
        bool in_resources;
        bool beside_exec;
        const char* expected;
    };
    // The last case has neither file, and the answer is still the path in the data folder, so the
    // caller may get the name of a file that does not exist.
    const place cases[] = {
        {true, true, "share/jup/jup_def.xml"},
        {false, true, "bin/jup_def.xml"},
        {false, false, "share/jup/jup_def.xml"},
    };
    ASSERT_EQ(mkdir((dir / "share").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "share/jup").c_str(), 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Both files are removed first so that nothing carries over from the previous case; a
        // failure because the file is absent does not matter.
        unlink((dir / "share/jup/jup_def.xml").c_str());
        unlink((dir / "bin/jup_def.xml").c_str());
        if (c.in_resources)
            jup_test::write_file(dir / "share/jup/jup_def.xml", "");
        if (c.beside_exec)
            jup_test::write_file(dir / "bin/jup_def.xml", "");
        EXPECT_EQ(wyn::detect_config_path(false, dirs), dir / c.expected);
    }
    // Asking for the defaults file does not create the home folder.
    EXPECT_FALSE(exists(dir / "home"));
}

// A home the user cannot write: the window is told what is not kept, and where.
TEST(options_location, a_notice_names_what_cannot_be_kept)
{
    jup_test::temp_dir dir;
    ASSERT_EQ(mkdir((dir / "config").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "logs").c_str(), 0755), 0);
    // Both folders are writable for the current user, so there is nothing to tell.
    EXPECT_EQ(wyn::storage_notice(dir / "config/jup.xml", dir / "logs"), "");
    // The settings sentence comes first and names the folder, not the file: "config/jup.xml" is
    // reported as "config". A line feed separates the two sentences.
    const std::string both = "Settings cannot be kept: the folder \"" + (dir / "config") +
                             "\" cannot be written.\nThe log cannot be kept: the folder \"" +
                             (dir / "logs") + "\" cannot be written.";
    // An empty settings path has a wording of its own, while a log folder that does not exist is
    // reported like one that cannot be written.
    EXPECT_EQ(wyn::storage_notice("", dir / "missing"),
              "Settings cannot be kept: there is no folder for them.\nThe log cannot be "
              "kept: the folder \"" +
                  (dir / "missing") + "\" cannot be written.");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0)
            _exit(2);
        // The comparison happens in the child, where the permissions apply: 0 means the text
        // matched, 1 that it differed, and 2 above that the user could not be changed.
        _exit(wyn::storage_notice(dir / "config/jup.xml", dir / "logs") == both ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(options_location, the_running_program_has_its_folders)
{
    wyn::wyn_config_dirs dirs = wyn::wyn_config_dirs::current();
    EXPECT_FALSE(dirs.exec_dir.empty());
    // The path is joined but not simplified: a program in /opt/x/bin gets /opt/x/bin/../share/jup,
    // so comparing it as text with a shortened form would fail.
    EXPECT_EQ(dirs.resource_dir, dirs.exec_dir + "/../share/jup");
    EXPECT_EQ(dirs.root_dir, "/");
}

}  // namespace
