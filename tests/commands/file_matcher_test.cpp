// Which files a search finds: masks, contents, options.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/commands/wyn_file_matcher.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "support/mem_filesystem.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::command::wyn_file_matcher;
using wyn::command::wyn_search_pattern;

// The mask must cover the whole text: "*" stands for any run including an empty one, "?" for
// exactly one character, and case matters.
TEST(file_matcher, WildcardsMatchLikeTheShell)
{
    struct wildcard_case {
        const char* text;
        const char* mask;
        bool matches;
    };
    // The mississippi cases need care about where a star resumes. With "*sis*sip?", "sis" and
    // "sip" are found one after the other and "?" takes the next p, but the final i is left over,
    // so the text does not match.
    const wildcard_case cases[] = {
        {"report_old", "*_old", true},
        {"report", "*_old", false},
        {"old_report", "*_old", false},
        {"abc", "a*", true},
        {"a", "a*", true},
        {"ba", "a*", false},
        {"abx", "a*z", false},
        {"abz", "a*z", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abbc", "a?c", false},
        {"x", "?", true},
        {"xy", "?", false},
        {"", "*", true},
        {"", "", true},
        {"txt", "", false},
        {"aXbXc", "*X*c", true},
        {"mississippi", "*sip*", true},
        {"mississippi", "*sis*p?i", true},
        {"mississippi", "*sis*sip?", false},
        {"Report", "report*", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wyn_file_matcher::match_wildcards(c.text, c.mask), c.matches)
            << '"' << c.text << "\" against \"" << c.mask << '"';
}

// A typed mask is widened before use. One that contains a dot gets a star at its end, one without
// gets "*.*", so "report" also finds report_old.txt.
TEST(file_matcher, TypedMasksArePrepared)
{
    EXPECT_EQ(wyn_search_pattern::prepare_path("report"), "report*.*");
    EXPECT_EQ(wyn_search_pattern::prepare_path("*.txt"), "*.txt*");
    EXPECT_EQ(wyn_search_pattern::prepare_path(""), "*.*");
    EXPECT_EQ(wyn_search_pattern::prepare_path("*_old"), "*_old*.*");
}

class file_matcher_files : public ::testing::Test {
protected:
    void SetUp() override { jup_test::test_log(); }

    // Builds only the entry object and nothing on disk, which is enough when the name and the
    // flags alone decide.
    std::shared_ptr<wyn::wyn_file> entry(const std::string& name, std::uint32_t flags = 0)
    {
        return std::make_shared<wyn::wyn_file>(local, dir / name, 0, wyn::c_not_a_date_time,
                                               flags, 0);
    }

    // Writes a real file and lets the file system describe it, as the content tests have to open
    // and read it.
    std::shared_ptr<wyn::wyn_file> file_with(const std::string& name, const std::string& text)
    {
        jup_test::write_file(dir / name, text);
        return local->create_file_by_path(dir / name, wyn::throw_error_handler);
    }

    // The empty mask lets any name through, so the result of a match depends on the content alone.
    static std::shared_ptr<wyn_search_pattern> content(const std::string& text,
                                                       unsigned options)
    {
        auto pattern = std::make_shared<wyn_search_pattern>("");
        pattern->enable_content = true;
        pattern->text = text;
        pattern->content_options = options;
        return pattern;
    }

    jup_test::test_registry reg;
    jup_test::temp_dir dir;
    std::shared_ptr<wyn::wyn_filesystem> local =
        std::make_shared<wyn::posix::wyn_posix_filesystem>();
};

// The same typed mask can give different results: "*_old" as it stands refuses notes_old.txt, but
// prepared as "*_old*.*" it accepts it. The empty mask becomes "*.*" and still finds Makefile, so
// a name needs no dot to match it.
TEST_F(file_matcher_files, NameAndExtensionMasks)
{
    struct mask_case {
        std::string typed;
        bool prepare;
        const char* name;
        bool matches;
    };
    const mask_case cases[] = {
        {"*_old", false, "notes_old", true},
        {"*_old", false, "notes", false},
        {"*_old", false, "notes_old.txt", false},
        {"*_old", true, "notes_old.txt", true},
        {"*_old", true, "notes.txt", false},
        {"*.txt", false, "a.txt", true},
        {"*.txt", false, "a.md", false},
        {"*.txt", false, "txt", false},
        {"a?c", false, "abc", true},
        {"a?c", false, "abbc", false},
        {"readme", true, "readme.txt", true},
        {"readme", true, "readme_old.md", true},
        {"readme", true, "README.txt", false},
        {"", true, "Makefile", true},
    };
    for (const auto& c : cases) {
        auto pattern = std::make_shared<wyn_search_pattern>(c.typed);
        // The constructor prepares what was typed, so the raw mask has to be put back afterwards
        // for the unprepared cases.
        if (!c.prepare)
            pattern->mask = c.typed;
        wyn_file_matcher matcher(pattern, true);
        EXPECT_EQ(matcher.match(entry(c.name)), c.matches)
            << c.name << " against " << pattern->mask;
    }
}

// A package is a directory by its flags but counts as a file in a files-only search. A matcher
// without a pattern and without that restriction accepts a plain directory.
TEST_F(file_matcher_files, FilesOnlyRefusesPlainDirectoriesButNotPackages)
{
    auto pattern = std::make_shared<wyn_search_pattern>("");
    wyn_file_matcher files_only(pattern, true);
    EXPECT_FALSE(files_only.match(entry("photos", wyn::file_flag_directory)));
    EXPECT_TRUE(files_only.match(
        entry("Tool.app", wyn::file_flag_directory | wyn::file_flag_package)));
    wyn_file_matcher everything(nullptr, false);
    EXPECT_TRUE(everything.match(entry("photos", wyn::file_flag_directory)));
}

TEST_F(file_matcher_files, ContentIsSearchedInTheWholeFile)
{
    // The long cases place their text around multiples of this size. With chunk - 3 bytes of
    // filler, "nee" ends the first block and "dle" begins the next, so the search has to carry a
    // partial match over.
    constexpr std::size_t chunk = 65536;
    constexpr unsigned sensitive = wyn::command::content_case_sensitive;
    constexpr unsigned words = wyn::command::content_whole_words;
    struct content_case {
        const char* what;
        std::string content;
        std::string text;
        unsigned options;
        bool matches;
    };
    // Some cases aim at shortcuts. In "aaab" the third a breaks the match of "aab", yet the last
    // two a's must still count as its start. "@" and "[" differ from "`" and "{" only by the bit
    // that separates capitals from small letters, so folding must be limited to real letters; the
    // bytes \xc1 and \xe1 differ the same way. For whole words, the byte before or after the text
    // may lie across the border, and bytes above ASCII belong to the word.
    const content_case cases[] = {
        {"in the first chunk", "say needle here", "needle", sensitive, true},
        {"absent", "say nothing here", "needle", sensitive, false},
        {"across a chunk border", std::string(chunk - 3, 'x') + "needle", "needle", sensitive,
         true},
        {"past the first 64 KiB", std::string(3 * chunk, 'x') + "needle", "needle", sensitive,
         true},
        {"falls back after a partial match", "aaab", "aab", sensitive, true},
        {"empty text sets no condition", "", "", sensitive, true},
        {"case-insensitive by default", "A NEEDLE", "needle", 0, true},
        {"case-sensitive", "A NEEDLE", "needle", sensitive, false},
        {"capitals anywhere in a long text", "yyyyyyyySoME TeXT iN CAPITALS", "some text in capitals",
         0, true},
        {"the neighbours of the capitals are not letters", "abcdefgh@[@[@[@[", "`{", 0, false},
        {"bytes above ASCII are not folded", "abcdefgh\xc1\xda\xc1\xda\xc1\xda\xc1\xda",
         "\xe1\xfa", 0, false},
        {"whole word inside a word", "concatenate", "cat", words, false},
        {"whole word", "a cat.", "cat", words, true},
        {"whole word at both ends of the file", "cat", "cat", words, true},
        {"whole word after a longer one", "cats cat", "cat", words, true},
        {"whole word followed across a border", std::string(chunk - 3, ' ') + "catx", "cat",
         words, false},
        {"whole word ending at a border", std::string(chunk - 3, ' ') + "cat more", "cat",
         words, true},
        {"whole word beginning after a border", std::string(chunk, 'x') + "cat", "cat", words,
         false},
        {"non-ASCII letters are part of a word", "caf\xc3\xa9", "caf", words, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // The running index gives each case a file of its own.
        auto file = file_with("f" + std::to_string(index++) + ".txt", c.content);
        wyn_file_matcher matcher(content(c.text, c.options), true);
        EXPECT_EQ(matcher.match(file), c.matches) << c.what;
    }
}

// A short read limit puts a border at nearly every position of a short text, which covers what the
// large files above test only around one block size. "needle" with one byte a read has to be put
// together from six reads.
TEST_F(file_matcher_files, TextAcrossEveryReadBorderIsFound)
{
    constexpr unsigned sensitive = wyn::command::content_case_sensitive;
    constexpr unsigned words = wyn::command::content_whole_words;
    struct border_case {
        std::string content;
        std::string text;
        unsigned options;
        bool matches;
    };
    // In "one needl here needle" a partial match fails and the search must start afresh. In "cats,
    // a cat." the first hit is refused because of the s after it, and the search must go on to the
    // second.
    const border_case cases[] = {
        {"one needle here", "needle", sensitive, true},
        {"one needl here needle", "needle", sensitive, true},
        {"one neePle here", "needle", sensitive, false},
        {"ONE NEEDLE", "needle", 0, true},
        {"ONE NEEDLE", "needle", sensitive, false},
        {"aaaab", "aab", sensitive, true},
        {"xyz", "z", sensitive, true},
        {"xyz", "q", sensitive, false},
        {"concatenate", "cat", words, false},
        {"cats, a cat.", "cat", words, true},
        {"a CAT", "cat", words, true},
        {"catx", "cat", words, false},
        {"cat", "cat", words, true},
    };
    auto mem = std::make_shared<jup_test::mem_filesystem>("mem");
    int index = 0;
    // The index keeps running over the limits, so the 5 times 13 cases use 65 different paths.
    for (const std::size_t limit : {1u, 2u, 3u, 5u, 7u}) {
        mem->read_limit = limit;
        for (const auto& c : cases) {
            const std::string path = mem->path("f" + std::to_string(index++));
            mem->add_file(path, c.content);
            wyn_file_matcher matcher(content(c.text, c.options), true);
            EXPECT_EQ(matcher.match(mem->create_file_by_path(path, wyn::throw_error_handler)),
                      c.matches)
                << "\"" << c.text << "\" in \"" << c.content << "\", " << limit
                << " bytes a read";
            // The direct content search must agree with match(), which also looks at the name and
            // the kind of entry.
            EXPECT_EQ(matcher.contains_text(*mem, path), c.matches);
        }
    }
}

// Opening a FIFO for reading blocks until somebody writes, so a content search that tried it would
// hang here. A search by name needs no open and still finds the pipe.
TEST_F(file_matcher_files, AFifoIsNotOpenedForItsContent)
{
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    auto pipe = local->create_file_by_path(dir / "pipe", wyn::throw_error_handler);
    wyn_file_matcher matcher(content("x", 0), true);
    EXPECT_FALSE(matcher.match(pipe));
    wyn_file_matcher by_name(std::make_shared<wyn_search_pattern>("pipe"), true);
    EXPECT_TRUE(by_name.match(pipe));
}

TEST_F(file_matcher_files, CancelIsNoticedWhileReadingContent)
{
    // The four blocks of 65536 bytes do not contain the text, so without the cancel the search
    // would read to the end and return false.
    auto file = file_with("big.bin", std::string(4 * 65536, 'x'));
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    progress->set_cancelled();
    wyn_file_matcher matcher(content("needle", 0), true, progress);
    try {
        matcher.match(file);
        // FAIL() records the failure and returns from the test, so it is reached only when match()
        // comes back without throwing.
        FAIL() << "the search went on after the cancel";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_break_by_user);
        EXPECT_STREQ(e.what(), "enumerate files");
    }
}

}  // namespace
