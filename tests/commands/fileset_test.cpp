// Walking a selection's subtrees, and the paths of change notices.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "core/commands/wyn_fileset.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::command::fill_files_subtree;
using wyn::command::fill_notify_fileset;

// Cuts the length of `base` off the front and keeps the slash, so results look like "/sel/a". The
// base must not be longer than a path, or substr throws.
std::vector<std::string> relative_paths(const wyn::wyn_file_list& files, const std::string& base)
{
    std::vector<std::string> out;
    for (const auto& file : files)
        out.push_back(file->path.substr(base.size()));
    return out;
}

// The local file system, counting the directories it reads. With `hide_links` it reports
// links to directories as plain directories, as a file system that cannot tell them apart.
class counting_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    void read_directory(const std::string& path, wyn::wyn_file_list& out,
                        wyn::wyn_call_type call_type, wyn::wyn_error_handler& handler,
                        wyn::wyn_shell_face* shell) override
    {
        ++reads[path];
        // The entries go into a list of their own first, so that the flags are changed only on
        // what this call added and not on what the caller already had in `out`.
        wyn::wyn_file_list listed;
        wyn_posix_filesystem::read_directory(path, listed, call_type, handler, shell);
        for (const auto& file : listed)
            if (hide_links)
                file->flags &= ~static_cast<std::uint32_t>(wyn::file_flag_link);
        // Moves the list nodes over without copying, leaving `listed` empty.
        out.splice(out.end(), listed);
    }

    std::map<std::string, int> reads;
    bool hide_links = false;
};

class fileset : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log();
        namespace fs = std::filesystem;
        fs::create_directories(dir / "sel/a/b");
        fs::create_directories(dir / "outside");
        jup_test::write_file(dir / "sel/a/one.txt", "1");
        jup_test::write_file(dir / "sel/a/b/two.txt", "2");
        jup_test::write_file(dir / "outside/secret.txt", "s");
        // The relative target ".." is resolved from sel/a/b, so this link leads back to sel/a and
        // following it would never end.
        fs::create_directory_symlink("..", dir / "sel/a/b/loop");
        fs::create_directory_symlink(dir / "outside", dir / "sel/a/elsewhere");
    }

    std::shared_ptr<wyn::wyn_file> top(const std::string& relative)
    {
        return local->create_file_by_path(dir / relative, wyn::throw_error_handler);
    }

    jup_test::test_registry reg;
    jup_test::temp_dir dir;
    std::shared_ptr<counting_filesystem> local = std::make_shared<counting_filesystem>();
};

TEST_F(fileset, NeverEntersALinkNeitherALoopNorAFolderOutside)
{
    wyn::wyn_file_list out;
    // The offset skips the temporary folder and its slash, so the name part of an entry reads
    // "sel/a/one.txt".
    const unsigned long offset = dir.path().size() + 1;
    fill_files_subtree(top("sel"), nullptr, out, offset);

    auto paths = relative_paths(out, dir.path());
    // Parents come before their children; the links are listed but not entered.
    EXPECT_EQ(paths.front(), "/sel");
    for (const char* expected :
         {"/sel/a", "/sel/a/one.txt", "/sel/a/b", "/sel/a/b/two.txt", "/sel/a/b/loop",
          "/sel/a/elsewhere"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), expected), paths.end()) << expected;
    // sel itself and the six paths above; anything reached through a link would raise the number.
    EXPECT_EQ(paths.size(), 7u);
    EXPECT_LT(std::find(paths.begin(), paths.end(), "/sel/a/b"),
              std::find(paths.begin(), paths.end(), "/sel/a/b/two.txt"));
    // Entries found deep in the tree must carry the same offset as the selected one, so that their
    // names stay relative to the same place.
    for (const auto& file : out)
        EXPECT_EQ(file->name_offset, static_cast<std::int32_t>(offset)) << file->path;

    const auto& reads = local->reads;
    // Just sel, sel/a and sel/a/b were read. The links appear in the result, but their paths must
    // not show up among the reads.
    EXPECT_EQ(reads.size(), 3u);
    EXPECT_FALSE(reads.count(dir / "sel/a/b/loop"));
    EXPECT_FALSE(reads.count(dir / "sel/a/elsewhere"));
    EXPECT_FALSE(reads.count(dir / "outside"));
}

TEST_F(fileset, ADirectoryAlreadyEnteredIsNotEnteredAgain)
{
    // A file system that does not tell links apart shows the loop as a plain directory.
    local->hide_links = true;
    wyn::wyn_file_list out;
    fill_files_subtree(top("sel"), nullptr, out, 0);
    // With the flag gone, "loop" looks like a plain folder, yet it leads to sel/a, which the walk
    // has already entered. It must therefore not be read at all, and no other path more than once.
    // "elsewhere" leads to a folder not yet entered, so nothing is demanded of it by name.
    const auto& reads = local->reads;
    EXPECT_FALSE(reads.count(dir / "sel/a/b/loop"));
    for (const auto& [path, count] : reads)
        EXPECT_EQ(count, 1) << path;
}

TEST_F(fileset, CancelStopsTheWalkWithEnumerateFiles)
{
    // Cancels as the progress window's button would, once the walk is under way.
    class cancelling_notifier : public wyn::command::wyn_file_notifier {
    public:
        explicit cancelling_notifier(std::shared_ptr<wyn::wyn_progress> progress)
            : progress_(std::move(progress))
        {
        }
        void notify_file(std::shared_ptr<wyn::wyn_file>) override
        {
            // The second notice sets the cancel, so the walk has to see it before it takes a third
            // entry.
            if (++seen == 2)
                progress_->set_cancelled();
        }
        int seen = 0;

    private:
        std::shared_ptr<wyn::wyn_progress> progress_;
    };
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    auto notifier = std::make_shared<cancelling_notifier>(progress);
    // No pattern and no files-only rule: every entry passes, so the cancel is the only thing that
    // can cut the result short.
    wyn::command::wyn_file_matcher matcher(nullptr, false);
    wyn::wyn_file_list out;
    try {
        fill_files_subtree(top("sel"), false, progress, out, matcher, notifier, 0);
        FAIL() << "the walk went on after the cancel";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_break_by_user);
        EXPECT_STREQ(e.what(), "enumerate files");
    }
    // The entries found before the cancel stay in the list, and both were also passed to the
    // notifier.
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(notifier->seen, 2);
}

// Every directory holds one directory, down to `depth`.
class chain_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    explicit chain_filesystem(int depth) : depth_(depth) {}
    void read_directory(const std::string& path, wyn::wyn_file_list& out, wyn::wyn_call_type,
                        wyn::wyn_error_handler&, wyn::wyn_shell_face*) override
    {
        // The level is read from the path itself: listing "chain:12" yields "chain:13", and the
        // level equal to the depth yields nothing, which ends the chain. A path without a number
        // after the colon would make stoi throw.
        const int level = std::stoi(path.substr(path.rfind(':') + 1));
        if (level < depth_)
            out.push_back(std::make_shared<wyn::wyn_file>(
                shared_from_this(), "chain:" + std::to_string(level + 1), 0,
                wyn::c_not_a_date_time, wyn::file_flag_directory, 0));
    }

private:
    int depth_;
};

TEST_F(fileset, ADeepTreeDoesNotExhaustTheWorkersStack)
{
    // On a stack of 8 MiB, the usual size on Linux, 200000 nested calls would have about 42 bytes
    // each, so a walk that called itself for each level would overflow.
    constexpr int depth = 200000;
    auto chain = std::make_shared<chain_filesystem>(depth);
    auto root = std::make_shared<wyn::wyn_file>(chain, "chain:0", 0, wyn::c_not_a_date_time,
                                                wyn::file_flag_directory, 0);
    std::size_t found = 0;
    // Commands walk on their worker threads, whose stacks are the ordinary size.
    std::thread worker([&] {
        wyn::wyn_file_list out;
        fill_files_subtree(root, nullptr, out, 0);
        // Written by the worker and read only after join(), so it needs no lock.
        found = out.size();
    });
    worker.join();
    // Levels 0 to depth make depth + 1 entries, since the root is part of the result.
    EXPECT_EQ(found, static_cast<std::size_t>(depth) + 1);
}

// What is compared is the folder that holds the path. A change or a creation is shown to a target
// that is this very folder, while a removal also concerns targets below it.
TEST(notify_fileset, RecordsAPathForTheTargetsThatShowIt)
{
    struct notice_case {
        const char* path;
        wyn::notify::wyn_notify_kind kind;
        std::list<std::string> targets;
        std::list<std::string> recorded;
    };
    // For "/a/f" the folder is "/a": the target "/a/x" lies below it, so a removal is recorded and
    // a change is not. "/ab" only shares its first letters. For "/f" the folder is the root, which
    // lies above "/x/y". Two equal targets still record the path once.
    const notice_case cases[] = {
        {"/a/f", wyn::notify::notify_removed, {"/a/x"}, {"/a/f"}},
        {"/a/f", wyn::notify::notify_changed, {"/a/x"}, {}},
        {"/a/f", wyn::notify::notify_changed, {"/b", "/a"}, {"/a/f"}},
        {"/a/f", wyn::notify::notify_created, {"/a", "/a"}, {"/a/f"}},
        // Beginning with the same letters is not lying below.
        {"/a/f", wyn::notify::notify_removed, {"/ab"}, {}},
        {"/f", wyn::notify::notify_removed, {"/x/y"}, {"/f"}},
    };
    for (const auto& c : cases) {
        auto info = std::make_shared<wyn::notify::wyn_notify_info>();
        info->kind = c.kind;
        fill_notify_fileset(c.path, c.targets, info);
        EXPECT_EQ(info->paths, c.recorded) << c.path << " kind " << c.kind;
    }
    // A null notice must be accepted and do nothing; the test passes if the call returns.
    fill_notify_fileset("/a/f", {"/a"}, nullptr);
}

}  // namespace
