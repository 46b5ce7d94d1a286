// A local copy of many small files, made by several workers at once: questions one at a time
// with answers for all shared, old targets kept on a failure in the middle of the tree, and
// nothing partial left by a cancel.
//
// This program interposes copy_file_range: the core library calls it through its link table,
// so the definition below takes its place. Every call notes its thread; a call that copies
// from the armed source fails with the armed error, or cancels the command first.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_copy_pool.h"
#include "core/posix/wyn_posix_exception.h"
#include "support/command_runner.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using wyn::command::wyn_copy_move_command;

struct copy_watch {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // The source whose copy fails (with `error`) or cancels `cancelled`.
    std::string armed_source;
    int error = 0;
    wyn_copy_move_command* cancelled = nullptr;
    // Calls begun after the cancel.
    bool cancel_done = false;
    int calls_after_cancel = 0;

    void reset()
    {
        std::lock_guard lock(mutex);
        threads.clear();
        armed_source.clear();
        error = 0;
        cancelled = nullptr;
        cancel_done = false;
        calls_after_cancel = 0;
    }
};

copy_watch watch;

// Gives `folder` the default ACL owner rwx, group and others nothing: what is made below it
// gets no group or other bits, whatever the mode asked. False where ACLs are not kept.
bool set_private_default_acl(const std::string& folder)
{
    struct acl_entry {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    };
    struct {
        std::uint32_t version = 2;
        acl_entry entries[3] = {{0x01, 7, ~0u}, {0x04, 0, ~0u}, {0x20, 0, ~0u}};
    } acl;
    return ::setxattr(folder.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) == 0;
}

std::string path_of(int fd)
{
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

extern "C" ssize_t copy_file_range(int in, loff_t* in_off, int out, loff_t* out_off, size_t len,
                                   unsigned flags)
{
    static const auto next = reinterpret_cast<ssize_t (*)(int, loff_t*, int, loff_t*, size_t,
                                                          unsigned)>(
        ::dlsym(RTLD_NEXT, "copy_file_range"));
    {
        std::lock_guard lock(watch.mutex);
        watch.threads.insert(std::this_thread::get_id());
        if (watch.cancel_done) ++watch.calls_after_cancel;
        if (!watch.armed_source.empty() && path_of(in) == watch.armed_source) {
            if (watch.cancelled) {
                watch.cancelled->cancel();
                watch.cancel_done = true;
            } else {
                errno = watch.error;
                return -1;
            }
        }
    }
    return next(in, in_off, out, out_off, len, flags);
}

namespace {

constexpr int c_folders = 20;
constexpr int c_files = 20;
constexpr auto copy = wyn::wyn_action::copy_files;

class copy_parallel : public ::testing::Test, public jup_test::command_runner {
protected:
    void SetUp() override
    {
        watch.reset();
        if (wyn::command::wyn_copy_pool::worker_count() < 2)
            GTEST_SKIP() << "one processor: the copy stays on one thread";
        make_tree(dir / "src/tree", "new");
        fs::create_directories(dir / "dst");
    }
    void TearDown() override { watch.reset(); }

    static void make_tree(const std::string& root, const std::string& text)
    {
        for (int d = 0; d < c_folders; ++d) {
            const std::string folder = root + "/d" + std::to_string(d);
            fs::create_directories(folder);
            for (int f = 0; f < c_files; ++f)
                jup_test::write_file(folder + "/f" + std::to_string(f),
                                     text + " " + std::to_string(d * c_files + f));
        }
    }

    std::shared_ptr<wyn_copy_move_command> command()
    {
        return std::make_shared<wyn_copy_move_command>(context(dir / "src", {"tree"}, dir / "dst"),
                                                       copy, false);
    }

    // The middle of the tree.
    std::string middle() const { return dir / "src/tree/d10/f10"; }
};

// A write that fails half way through the tree is asked about once, while the other workers
// go on; its old target stays, everything else arrives. Over existing targets the answers for
// all are asked once each, however many workers meet them at once.
TEST_F(copy_parallel, AFailureInTheMiddleIsAskedOnceAndKeepsTheOldTarget)
{
    const wyn::wyn_status full =
        wyn::posix::wyn_posix_file_exception(ENOSPC, wyn::place_write, "", "").get_status();
    struct failure_case {
        const char* name;
        bool old_targets;
        std::vector<wyn::wyn_error_action> answers;
        std::vector<wyn::wyn_status> asked;
    };
    const std::vector<failure_case> cases = {
        {"into an empty folder", false, {wyn::action_skip}, {full}},
        {"over old targets",
         true,
         {wyn::action_overwrite_all, wyn::action_overwrite_all, wyn::action_skip},
         {wyn::status_error_path_is_exist, wyn::status_error_path_is_exist, full}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "dst/tree");
        reg.dialogs.questions.clear();
        if (c.old_targets) make_tree(dir / "dst/tree", "old");
        const auto old = jup_test::snapshot_tree(dir / "dst/tree");
        auto expected = jup_test::snapshot_tree(dir / "src/tree");
        if (c.old_targets)
            expected["d10/f10"] = old.at("d10/f10");
        else
            expected.erase("d10/f10");
        {
            std::lock_guard lock(watch.mutex);
            watch.threads.clear();
            watch.armed_source = middle();
            watch.error = ENOSPC;
        }
        reg.dialogs.answers.assign(c.answers.begin(), c.answers.end());

        ASSERT_TRUE(run(command()));

        EXPECT_EQ(asked(), c.asked);
        EXPECT_EQ(jup_test::snapshot_tree(dir / "dst/tree"), expected);
        std::lock_guard lock(watch.mutex);
        EXPECT_GT(watch.threads.size(), 1u) << "the files were copied on one thread";
    }
}

// A cancel in the middle stops every worker before it begins another file; what arrived is
// whole, and no temporary file is left.
TEST_F(copy_parallel, ACancelLeavesNoPartialOrTemporaryFile)
{
    const auto source = jup_test::snapshot_tree(dir / "src/tree");
    auto cancelled = command();
    {
        std::lock_guard lock(watch.mutex);
        watch.armed_source = middle();
        watch.cancelled = cancelled.get();
    }

    ASSERT_TRUE(run(cancelled));

    const auto arrived = jup_test::snapshot_tree(dir / "dst/tree");
    std::size_t files = 0;
    for (const auto& [path, description] : arrived) {
        EXPECT_EQ(fs::path(path).filename().string().rfind(".jup-", 0), std::string::npos)
            << "left behind: " << path;
        ASSERT_TRUE(source.count(path)) << path;
        if (fs::is_regular_file(dir / ("dst/tree/" + path))) {
            ++files;
            EXPECT_EQ(description, source.at(path)) << path;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "dst/tree/d10/f10"));
    EXPECT_LT(files, std::size_t{c_folders * c_files});
    EXPECT_TRUE(asked().empty());
    std::lock_guard lock(watch.mutex);
    EXPECT_TRUE(watch.cancel_done);
    // At most the file each worker had already opened is tried, and given up.
    EXPECT_LE(watch.calls_after_cancel,
              static_cast<int>(wyn::command::wyn_copy_pool::worker_count()));
}

// Files are made with their modes where that gives exactly them: whatever the umask and a
// default ACL of the target would take away, every copy has its source's permission bits.
TEST_F(copy_parallel, ModesArriveWhateverTheUmaskAndADefaultAclSay)
{
    const mode_t modes[] = {0644, 0600, 0666, 0755, 0777, 0440, 0604};
    std::size_t next = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "src/tree"))
        if (entry.is_regular_file())
            ::chmod(entry.path().c_str(), modes[next++ % std::size(modes)]);
    const auto source = jup_test::snapshot_tree(dir / "src/tree");
    struct mode_case {
        const char* name;
        mode_t umask;
        bool private_acl;
    };
    const mode_case cases[] = {
        {"umask 022", 022, false}, {"umask 077", 077, false}, {"a default ACL", 022, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "dst");
        fs::create_directories(dir / "dst");
        if (c.private_acl && !set_private_default_acl(dir / "dst")) {
            std::printf("no ACLs here: %s not tried\n", c.name);
            continue;
        }
        const mode_t old_mask = ::umask(c.umask);
        const bool ran = run(command());
        ::umask(old_mask);
        ASSERT_TRUE(ran);
        EXPECT_TRUE(asked().empty());
        EXPECT_EQ(jup_test::snapshot_tree(dir / "dst/tree"), source);
    }
}

}  // namespace
