// The walk of a search, which lists local folders by names and reads files side by side,
// finds exactly what a walk through full listings finds, in the same order.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "core/commands/wyn_fileset.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wyn::command::wyn_file_matcher;
using wyn::command::wyn_search_pattern;

// The local file system seen through full listings only, one file at a time: the walk every
// other file system gets.
class full_listing_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    void list_names(const std::string& path, std::vector<wyn::wyn_listed_name>& out,
                    wyn::wyn_error_handler& handler) override
    {
        // The qualified call skips the posix override and takes the base class's listing, which
        // the comparison needs as its reference.
        wyn::wyn_filesystem::list_names(path, out, handler);
    }
    unsigned parallel_reads(const std::string&) override { return 1; }
};

// The local file system, counting the entries it examines one by one and the full listings
// it makes; it reads four files at once.
class counting_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    std::shared_ptr<wyn::wyn_file> create_file_by_path(const std::string& path,
                                                       wyn::wyn_error_handler& handler) override
    {
        // Counted before the call, so a lookup that fails counts too.
        ++examined;
        return wyn_posix_filesystem::create_file_by_path(path, handler);
    }
    void read_directory(const std::string& path, wyn::wyn_file_list& out,
                        wyn::wyn_call_type call_type, wyn::wyn_error_handler& handler,
                        wyn::wyn_shell_face* shell) override
    {
        ++full_listings;
        wyn_posix_filesystem::read_directory(path, out, call_type, handler, shell);
    }
    unsigned parallel_reads(const std::string&) override { return 4; }

    // Atomic because four reads may run at once and the counts may be raised from more than one
    // thread.
    std::atomic<int> examined{0};
    std::atomic<int> full_listings{0};
};

class search_walk : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log();
        fs::create_directories(dir / "top/a/deep/er");
        fs::create_directories(dir / "top/b");
        fs::create_directories(dir / "top/.hidden_dir");
        fs::create_directories(dir / "elsewhere");
        jup_test::write_file(dir / "top/readme.txt", "see the MARKER here");
        jup_test::write_file(dir / "top/a/readme_old.md", "an old marker");
        jup_test::write_file(dir / "top/a/notes.txt", "a word, and words");
        // The text starts at byte 307200, so a content search that stopped after a first block
        // would miss it.
        jup_test::write_file(dir / "top/a/deep/er/big.bin",
                             std::string(300 * 1024, 'x') + "marker at the end");
        jup_test::write_file(dir / "top/a/deep/er/empty.txt", "");
        jup_test::write_file(dir / "top/b/.hidden.txt", "hidden marker");
        jup_test::write_file(dir / "top/.hidden_dir/inside.txt", "marker");
        jup_test::write_file(dir / "elsewhere/outside.txt", "marker outside");
        // n % 7 == 3 holds for 3, 10, 17, 24, 31 and 38: six files carry the marker and 34 do not,
        // numbers the tests below rely on.
        for (int n = 0; n < 40; ++n)
            jup_test::write_file(dir / ("top/b/file" + std::to_string(n) + ".dat"),
                                 n % 7 == 3 ? "a marker word" : "nothing to see");
        fs::create_symlink("readme.txt", dir / "top/link_to_file");
        // Neither directory link may be followed: this one leads to outside.txt beyond top, and
        // link_loop leads from top/a back to top, which would make the walk endless.
        fs::create_directory_symlink(dir / "elsewhere", dir / "top/link_to_dir");
        fs::create_directory_symlink("..", dir / "top/a/link_loop");
        // Opening a pipe for reading blocks while nothing writes to it, so a content search that
        // tried to read this one would hang.
        ASSERT_EQ(::mkfifo((dir / "top/pipe").c_str(), 0600), 0);
    }

    // What a search walk finds below top/, as the find command runs it.
    wyn::wyn_file_list find(const std::shared_ptr<wyn::wyn_filesystem>& local,
                            const std::string& mask, const std::string& text, unsigned options)
    {
        auto pattern = std::make_shared<wyn_search_pattern>(mask);
        // An empty text makes it a search by name alone.
        pattern->enable_content = !text.empty();
        pattern->text = text;
        pattern->content_options = options;
        wyn_file_matcher matcher(pattern, true);
        auto top = local->create_file_by_path(dir / "top", wyn::throw_error_handler);
        wyn::wyn_file_list out;
        // The last argument skips the temporary folder's path and its slash, so names begin with
        // top/.
        wyn::command::fill_files_subtree(top, false, nullptr, out, matcher, nullptr,
                                         dir.path().size() + 1);
        return out;
    }

    jup_test::test_registry reg;
    jup_test::temp_dir dir;
};

TEST_F(search_walk, FindsWhatFullListingsFindInTheSameOrder)
{
    constexpr unsigned sensitive = wyn::command::content_case_sensitive;
    constexpr unsigned words = wyn::command::content_whole_words;
    struct search_case {
        const char* mask;
        const char* text;
        unsigned options;
        std::size_t found;
    };
    // Without a mask 49 entries come back: 47 regular files, hidden ones included, the pipe and
    // link_to_file; folders and the two links to folders are left out. The text marker is found in
    // 12: five named files, the six numbered ones and link_to_file, read through to readme.txt. A
    // case-sensitive search loses readme.txt and that link, since the text there is MARKER, which
    // leaves 10.
    const search_case cases[] = {
        {"", "", 0, 49},           {"readme", "", 0, 2},          {"link*", "", 0, 1},
        {"pipe", "", 0, 1},        {"pipe", "x", 0, 0},           {"*.txt", "marker", 0, 3},
        {"", "marker", 0, 12},     {"", "marker", sensitive, 10}, {"", "word", words, 7},
        {"link*", "marker", 0, 1}, {"nothing matches", "", 0, 0},
    };
    // One system reads four files at a time and the other one, so equal order also shows that
    // parallel reads do not reorder the results.
    auto light = std::make_shared<counting_filesystem>();
    auto full = std::make_shared<full_listing_filesystem>();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mask \"") + c.mask + "\" text \"" + c.text + "\"");
        const auto expected = find(full, c.mask, c.text, c.options);
        const auto found = find(light, c.mask, c.text, c.options);
        EXPECT_EQ(found.size(), c.found);
        // The loop below tests e alone against its end, so unequal sizes have to stop the test
        // here.
        ASSERT_EQ(found.size(), expected.size());
        for (auto e = expected.begin(), f = found.begin(); e != expected.end(); ++e, ++f) {
            const wyn::wyn_file& want = **e;
            const wyn::wyn_file& got = **f;
            EXPECT_EQ(got.path, want.path);
            EXPECT_EQ(got.size, want.size) << got.path;
            EXPECT_EQ(got.modification_time, want.modification_time) << got.path;
            EXPECT_EQ(got.flags, want.flags) << got.path;
            EXPECT_EQ(got.native_attributes, want.native_attributes) << got.path;
            EXPECT_EQ(got.name_offset, want.name_offset) << got.path;
            EXPECT_EQ(got.filesystem, light) << got.path;
        }
    }
    EXPECT_EQ(light->full_listings, 0);
}

TEST_F(search_walk, OnlyTheEntriesWhoseNamesPassAreExamined)
{
    auto light = std::make_shared<counting_filesystem>();
    const auto found = find(light, "readme", "", 0);
    EXPECT_EQ(found.size(), 2u);
    // The start, then the two files the mask takes.
    EXPECT_EQ(light->examined, 3);
    EXPECT_EQ(light->full_listings, 0);

    // A content search examines the files that hold the text, and the three links.
    light->examined = 0;
    EXPECT_EQ(find(light, "", "nothing to see", wyn::command::content_case_sensitive).size(), 34u);
    // The 1 is the start folder. A link is examined to learn whether it leads to a file or a
    // folder, so the three count although none of them holds the text.
    EXPECT_EQ(light->examined, 1 + 34 + 3);
}

TEST_F(search_walk, ACancelStopsTheContentSearchWithEnumerateFiles)
{
    auto light = std::make_shared<counting_filesystem>();
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    // Cancelled before the walk begins, so no result may be added.
    progress->set_cancelled();
    auto pattern = std::make_shared<wyn_search_pattern>("");
    pattern->enable_content = true;
    pattern->text = "marker";
    wyn_file_matcher matcher(pattern, true, progress);
    wyn::wyn_file_list out;
    // A try block instead of EXPECT_THROW because both the status and the text of the exception
    // are checked. FAIL() returns from the test and does not throw, so the handler below is not
    // reached by it.
    try {
        wyn::command::fill_files_subtree(
            light->create_file_by_path(dir / "top", wyn::throw_error_handler), false, progress, out,
            matcher, nullptr, 0);
        FAIL() << "the search went on after the cancel";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_break_by_user);
        EXPECT_STREQ(e.what(), "enumerate files");
    }
    EXPECT_TRUE(out.empty());
}

}  // namespace
