// Strings files: their grammar, faulty files, the choice of language and the shipped files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/wyn_localize.h"
#include "core/settings/wyn_string_provider.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using entries_t = std::map<std::string, std::string>;

struct parse_case {
    const char* name;
    std::string text;
    // Empty when the file parses.
    std::string error;
    // On a fault these are the entries completed before it, since the parser keeps what it has
    // already read.
    entries_t expected;
};

// The fault text follows the colon with no space between, so the cases append to this directly.
std::string error_prefix()
{
    return "error parsing localization:";
}

std::vector<parse_case> parse_cases()
{
    const std::string p = error_prefix();
    return {
        {"blanks_and_multiline_text",
         " \tA = \"one\"\r\nB=\"two\"\n\n  C\t=\t\"three\nlines\"\n",
         "",
         {{"A", "one"}, {"B", "two"}, {"C", "three\nlines"}}},
        {"escapes", R"(E = "q\" b\\ n\n t\t r\r")", "", {{"E", "q\" b\\ n\n t\t r\r"}}},
        {"utf8_bytes_unchanged", "R = \"Файлов: 7\"", "", {{"R", "Файлов: 7"}}},
        {"empty_key_and_empty_text", "= \"no key\"\nK = \"\"", "", {{"", "no key"}, {"K", ""}}},
        {"last_of_a_twice_defined_key_wins", "A = \"1\"\nA = \"2\"", "", {{"A", "2"}}},
        {"apostrophe_ends_the_file",
         "A = \"1\"\n' notes for translators\nB = \"2\"",
         "",
         {{"A", "1"}}},
        {"empty_file", "", "", {}},
        {"unknown_escape",
         "A = \"1\"\nB = \"x\\q\"",
         p + "unexpected esc char'q' at the stage 6, line: 2",
         {{"A", "1"}}},
        {"escape_before_line_feed_reports_the_next_line",
         "A = \"1\"\nB = \"x\\\nC = \"3\"",
         p + "unexpected esc char'\n' at the stage 6, line: 3",
         {{"A", "1"}}},
        {"text_without_equals",
         "A = \"1\"\nB \"2\"",
         p + "unexpected symbol '\"' at the stage 7, line: 2",
         {{"A", "1"}}},
        {"apostrophe_inside_a_key",
         "A' = \"1\"",
         p + "unexpected symbol ''' at the stage 7, line: 1",
         {}},
        {"text_without_quote",
         "A = \"1\"\n\nB = 2",
         p + "unexpected symbol '2' at the stage 8, line: 3",
         {{"A", "1"}}},
        {"eof_inside_text",
         "A = \"1\"\nB = \"open\nstill open\n",
         p + "unexpected eof at the stage 5, line: 4",
         {{"A", "1"}}},
        {"eof_in_key", "A = \"1\"\nB", p + "unexpected eof at the stage 4, line: 2", {{"A", "1"}}},
        {"eof_after_key",
         "A = \"1\"\nB ",
         p + "unexpected eof at the stage 1, line: 2",
         {{"A", "1"}}},
        {"eof_after_equals", "A =", p + "unexpected eof at the stage 2, line: 1", {}},
        {"eof_after_backslash", "A = \"x\\", p + "unexpected eof at the stage 6, line: 1", {}},
    };
}

// Runs each case twice, once straight through the parser and once through a provider that reads
// the same text from a file, so both routes must agree on entries and fault.
class strings_file_test : public ::testing::TestWithParam<parse_case> {
protected:
    // The log is shared by the whole program, so lines of an earlier case could satisfy or spoil
    // the checks on it.
    void SetUp() override { jup_test::test_log().clear(); }

    jup_test::temp_dir dir;
};

TEST_P(strings_file_test, parses_or_logs_the_fault_and_keeps_earlier_entries)
{
    const parse_case& c = GetParam();
    entries_t entries;
    const auto error = wyn::wyn_string_provider::parse(c.text, entries);
    // The parser returns an optional error; a missing one becomes the empty string that marks a
    // case without a fault.
    EXPECT_EQ(error.value_or(""), c.error);
    EXPECT_EQ(entries, c.expected);

    // Through the file: a fault never leaves the lookup, it is logged with its exact text.
    jup_test::write_file(dir / "strings.en", c.text);
    wyn::wyn_string_provider provider(dir / "strings.en");
    for (const auto& [key, text] : c.expected)
        EXPECT_EQ(provider.get_string(key.c_str()), text) << key;
    // For cases that expect no entries this is the only lookup, so it must come before the log is
    // examined. An unknown key gives an empty text, not an error.
    EXPECT_EQ(provider.get_string("NOT_THERE"), "");
    if (c.error.empty()) {
        // The number is that of distinct keys, not of definitions: the file that defines A twice
        // logs "read 1 strings", and the empty file logs "read 0 strings".
        EXPECT_TRUE(jup_test::test_log().contains("localization ready, read " +
                                                  std::to_string(c.expected.size()) + " strings"));
    } else {
        // The line feed pins the end of the message, so "line: 2" cannot pass for "line: 21".
        EXPECT_TRUE(jup_test::test_log().contains(c.error + "\n"));
        EXPECT_FALSE(jup_test::test_log().contains("localization ready"));
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, strings_file_test, ::testing::ValuesIn(parse_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class localize_test : public ::testing::Test {
protected:
    void SetUp() override { jup_test::test_log().clear(); }

    // Counts matching lines, not occurrences, over everything logged since SetUp. A test with two
    // localize objects therefore sees the lines of both added up.
    std::size_t log_count(const std::string& text) const
    {
        const auto lines = jup_test::test_log().lines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // Supplies the system service whose language picks the strings file; a test must set it before
    // the first lookup of the object it wants to influence.
    jup_test::test_registry registry;
    jup_test::temp_dir dir;
};

TEST_F(localize_test, broken_file_at_start_up_runs_with_the_keys_before_the_fault)
{
    jup_test::write_file(dir / "strings.en", "GOOD = \"kept\"\nBAD = \"x\\q\"\nLATER = \"lost\"");
    wyn::wyn_localize localize(dir.path());

    std::string text;
    ASSERT_NO_THROW(text = localize.load_string("GOOD"));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(localize.load_string("LATER"), "");
    // Two lookups have run by now, yet the fault is logged once: a failed parse is not tried again
    // for the next key.
    EXPECT_EQ(log_count("error parsing localization:unexpected esc char'q' at the stage 6, "
                        "line: 2"),
              1u);

    // The file is read once: a repaired file counts only at the next start.
    jup_test::write_file(dir / "strings.en", "GOOD = \"new\"\nLATER = \"found\"");
    EXPECT_EQ(localize.load_string("GOOD"), "kept");
    EXPECT_EQ(localize.load_string("LATER"), "");
    EXPECT_EQ(log_count("error parsing localization"), 1u);
}

TEST_F(localize_test, missing_file_or_key_gives_empty_texts)
{
    wyn::wyn_localize localize(dir / "absent");
    EXPECT_EQ(localize.load_string("IDS_FILES"), "");
    EXPECT_EQ(localize.load_string("IDS_FILE"), "");
    EXPECT_EQ(localize.load_string(nullptr), "");
    // Three lookups, one of them with a null key, leave a single line, so a failed read is
    // remembered just as a successful one is.
    EXPECT_EQ(log_count("error reading localization file"), 1u);

    // A folder where the file should be cannot be read either.
    jup_test::temp_dir other;
    // Unlike a missing file, a folder can be opened for reading on Linux and fails only when its
    // bytes are asked for, so this takes another path to the same result.
    ASSERT_EQ(mkdir((other / "strings.en").c_str(), 0755), 0);
    wyn::wyn_localize folder(other.path());
    EXPECT_EQ(folder.load_string("IDS_FILES"), "");
    // The count includes the line of the first object; the folder adds just one.
    EXPECT_EQ(log_count("error reading localization file"), 2u);
}

TEST_F(localize_test, first_lookups_from_several_threads_read_the_file_once)
{
    jup_test::write_file(dir / "strings.en", "WORD = \"file\"");
    wyn::wyn_localize localize(dir.path());
    // Sized before any thread starts, because the threads hold references to the elements. Each
    // thread writes its own element, so the vector needs no lock.
    std::vector<std::string> texts(8);
    std::vector<std::thread> threads;
    for (auto& text : texts)
        threads.emplace_back([&localize, &text] { text = localize.load_string("WORD"); });
    // Joining comes before the texts are read; without it the checks would race with the writes.
    for (auto& thread : threads) thread.join();
    for (const auto& text : texts) EXPECT_EQ(text, "file");
    // Eight lookups may arrive while nothing is loaded yet, and still one load is logged: the late
    // ones wait for it or reuse its result.
    EXPECT_EQ(log_count("localization ready, read 1 strings"), 1u);
}

TEST_F(localize_test, language_of_the_system_service_chooses_the_file)
{
    jup_test::write_file(dir / "strings.en", "WORD = \"file\"");
    jup_test::write_file(dir / "strings.ru", "WORD = \"файл\"");

    wyn::wyn_localize english(dir.path());
    EXPECT_EQ(english.load_string("WORD"), "file");

    registry.system.language = "ru";
    // A fresh object is needed to see the new language, since the one above has already settled on
    // its file.
    wyn::wyn_localize russian(dir.path());
    EXPECT_EQ(russian.load_string("WORD"), "файл");
    // The language is taken once, at the first lookup.
    registry.system.language = "en";
    EXPECT_EQ(russian.load_string("WORD"), "файл");
}

TEST_F(localize_test, registry_service_reads_the_files_copied_beside_the_program)
{
    registry.system.language = "ru";
    EXPECT_EQ(registry.localize.load_string("IDS_FILES"), "файлов");
    // 1536 bytes are 1536 / 1024 = 1.5 units, shown with two decimals.
    EXPECT_EQ(registry.localize.format_size(1536), "1.50 КБ");
    // Catches a missing or faulty file that the two checks above would not explain.
    EXPECT_EQ(log_count("error"), 0u);
}

// Gives an empty string when the variable is unset, which the test below takes as the sign to
// skip.
std::string source_dir()
{
    const char* dir = std::getenv("JUP_SOURCE_DIR");
    return dir ? dir : "";
}

// A parse fault fails the test with the path and the message but does not stop it; the entries
// read before the fault are still returned and compared.
entries_t shipped(const std::string& language)
{
    const std::string path = wyn::wyn_localize::strings_path(source_dir() + "/resources", language);
    entries_t entries;
    const auto error = wyn::wyn_string_provider::parse(jup_test::read_file(path), entries);
    EXPECT_FALSE(error) << path << ": " << error.value_or("");
    return entries;
}

TEST(shipped_strings_test, both_languages_parse_and_translate_the_same_keys)
{
    if (source_dir().empty()) GTEST_SKIP() << "JUP_SOURCE_DIR is not set";
    const entries_t en = shipped("en");
    const entries_t ru = shipped("ru");
    // The loops below would pass on two empty files, so a minimum size is demanded first.
    EXPECT_GT(en.size(), 100u);
    // This loop finds keys missing from the Russian file and the next one those missing from the
    // English file; only together do they show that the key sets are equal.
    for (const auto& [key, text] : en) {
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_TRUE(ru.count(key)) << key << " has no Russian text";
    }
    for (const auto& [key, text] : ru) {
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_TRUE(en.count(key)) << key << " has no English text";
    }
    // The base texts of the copy dialog's title run straight into the count.
    for (const char* key : {"IDS_COPY_TEXT", "IDS_MOVE_TEXT", "IDS_PACK_TEXT"}) {
        // A key absent from the file makes at() throw, which fails the test instead of adding an
        // empty entry.
        EXPECT_EQ(en.at(key).back(), ' ') << key;
        EXPECT_EQ(ru.at(key).back(), ' ') << key;
    }
}

}  // namespace
