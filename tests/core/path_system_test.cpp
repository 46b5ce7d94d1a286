// The path functions that read process state: own folders, volumes, shared libraries.
#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/test_support.h"
#include "wyn_path_api.h"

namespace pa = wyn::path_api;

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class scoped_env {
public:
    void set(const char* name, const char* value)
    {
        remember(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scoped_env()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    void remember(const char* name)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PathSystem, ExecutableAndResourceFolders)
{
    const std::string exec_dir = pa::get_exec_dir();
    ASSERT_FALSE(exec_dir.empty());
    EXPECT_EQ(exec_dir, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_EQ(pa::get_resource_dir(), exec_dir + "/../share/jup");
}

TEST(PathSystem, SettingsAndStateFoldersFollowXdg)
{
    const struct {
        const char* variable;
        const char* value;  // null: unset
        std::string (*query)();
        std::string expected;
    } rows[] = {
        {"XDG_CONFIG_HOME", "/tmp/cfg", pa::get_jup_home_dir, "/tmp/cfg/jup"},
        {"XDG_CONFIG_HOME", nullptr, pa::get_jup_home_dir, "/home/tester/.config/jup"},
        {"XDG_CONFIG_HOME", "", pa::get_jup_home_dir, "/home/tester/.config/jup"},
        // Relative values are to be ignored by the base-directory rules.
        {"XDG_CONFIG_HOME", "rel/cfg", pa::get_jup_home_dir, "/home/tester/.config/jup"},
        {"XDG_STATE_HOME", "/tmp/state", pa::get_jup_state_dir, "/tmp/state/jup"},
        {"XDG_STATE_HOME", nullptr, pa::get_jup_state_dir, "/home/tester/.local/state/jup"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.variable) + "=" + (row.value ? row.value : "(unset)"));
        scoped_env env;
        env.set("HOME", "/home/tester");
        env.set(row.variable, row.value);
        EXPECT_EQ(row.query(), row.expected);
    }
}

TEST(PathSystem, VolumeOfTheRootAndOfATemporaryFolder)
{
    std::string out;
    ASSERT_TRUE(pa::get_volume_path("/", out));
    EXPECT_EQ(out, "/");

    jup_test::temp_dir dir;
    out.clear();
    ASSERT_TRUE(pa::get_volume_path(dir.path(), out));
    const std::string real = std::filesystem::canonical(dir.path()).string();
    EXPECT_TRUE(out == "/" || real.starts_with(out + "/")) << out << " for " << real;
    struct stat volume_stat {}, dir_stat {};
    ASSERT_EQ(::stat(out.c_str(), &volume_stat), 0);
    ASSERT_EQ(::lstat(dir.path().c_str(), &dir_stat), 0);
    EXPECT_EQ(volume_stat.st_dev, dir_stat.st_dev);
}

TEST(PathSystem, VolumeOfAMissingPathLeavesTheOutput)
{
    std::string out = "untouched";
    EXPECT_FALSE(pa::get_volume_path("/no/such/path/anywhere", out));
    EXPECT_EQ(out, "untouched");
}

// A mount point with a space is written "\040" in mountinfo, and a folder beside it whose
// name merely begins the same must not be taken for it. Mounting needs a private mount
// namespace, so the check runs in a child process.
TEST(PathSystem, VolumeOfAMountPointWithASpace)
{
    jup_test::temp_dir dir;
    const std::string mount_point = dir / "vol one";
    const std::string lookalike = dir / "vol one2";
    ASSERT_EQ(::mkdir(mount_point.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(lookalike.c_str(), 0700), 0);
    const std::string real_dir = std::filesystem::canonical(dir.path()).string();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, nullptr) != 0)
            ::_exit(77);
        ::mkdir((mount_point + "/inner").c_str(), 0700);
        std::string inside, beside;
        const bool ok = pa::get_volume_path(mount_point + "/inner", inside) &&
                        pa::get_volume_path(lookalike, beside);
        if (!ok)
            ::_exit(1);
        if (inside != real_dir + "/vol one")
            ::_exit(2);
        if (beside == inside)
            ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class ProcAddress : public ::testing::Test {
protected:
    void SetUp() override { jup_test::test_log().clear(); }
};

TEST_F(ProcAddress, MissingLibraryIsLoggedWithTheLoadersMessage)
{
    const std::string library = "/no/such/dir/libjup_missing.so";
    EXPECT_EQ(pa::get_proc_address(library, "create_plugin"), nullptr);
    EXPECT_TRUE(jup_test::test_log().contains("error loading: " + library + ", err = "));
    EXPECT_TRUE(jup_test::test_log().contains("No such file or directory"));
}

TEST_F(ProcAddress, BareNamesAreNeverSearched)
{
    // libc is loaded already and would be found by a search.
    EXPECT_EQ(pa::get_proc_address("libc.so.6", "strlen"), nullptr);
    EXPECT_EQ(pa::get_proc_address("./libc.so.6", "strlen"), nullptr);
    EXPECT_TRUE(jup_test::test_log().contains("error loading: libc.so.6"));
}

TEST_F(ProcAddress, FindsAFunctionOfALibraryGivenByPath)
{
    void* strlen_address = ::dlsym(RTLD_DEFAULT, "strlen");
    Dl_info info{};
    ASSERT_NE(::dladdr(strlen_address, &info), 0);
    const std::string library = info.dli_fname;
    ASSERT_TRUE(library.starts_with("/")) << library;

    EXPECT_EQ(pa::get_proc_address(library, "strlen"), strlen_address);
    EXPECT_EQ(pa::get_proc_address(library, "no_such_function_in_libc"), nullptr);
    EXPECT_FALSE(jup_test::test_log().contains("error loading"));
}

}  // namespace
