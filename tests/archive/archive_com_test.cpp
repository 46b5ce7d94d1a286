// The conversions at the 7-Zip module's boundary: text, times, item names and link texts.
#include <gtest/gtest.h>

#include "packers/jup7z/wyn_7zip_archive.h"
#include "packers/jup7z/wyn_7zip_callbacks.h"
#include "packers/jup7z/wyn_com.h"

namespace {

TEST(archive_com, utf8_becomes_code_points_and_back)
{
    struct row {
        std::string utf8;
        std::wstring wide;
        std::string back;
    };
    const row rows[] = {
        {"a\xF0\x9F\x98\x80", L"a\U0001F600", "a\xF0\x9F\x98\x80"},
        {"p\xC3\xA4ss", L"p\u00E4ss", "p\xC3\xA4ss"},
        // A stray continuation byte, a cut sequence, an overlong form: one U+FFFD each, and
        // the rest of the name is kept.
        {"\x80" "ab", L"\uFFFDab", "\xEF\xBF\xBD" "ab"},
        {"a\xE2\x82" "b", L"a\uFFFDb", "a\xEF\xBF\xBD" "b"},
        {"\xC0\xAFx", L"\uFFFD\uFFFDx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.back);
        EXPECT_EQ(wyn::wyn_to_unicode(r.utf8), r.wide);
        EXPECT_EQ(wyn::unicode_to_wyn(r.wide), r.back);
    }
    // UTF-16 pairs are accepted on input; a lone surrogate becomes U+FFFD.
    const std::wstring pair{L'a', wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(wyn::unicode_to_wyn(pair), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(wyn::unicode_to_wyn(std::wstring{wchar_t(0xDC00), L'z'}), "\xEF\xBF\xBDz");
    // The module's stand-ins for name bytes that were not UTF-8 become those bytes again.
    const wchar_t raw[] = {L'n', wchar_t(0xEFFF), wchar_t(0xEF80)};
    EXPECT_EQ(wyn::com::wide_to_utf8(raw, 3, true), "n\xFF\x80");
}

TEST(archive_com, file_times)
{
    EXPECT_EQ(wyn::wyn_to_ftime(wyn::wyn_time(std::chrono::seconds(0))), 116444736000000000u);
    EXPECT_EQ(wyn::wyn_time_by_filetime(116444736000000000u + 10000000u),
              wyn::wyn_time(std::chrono::seconds(1)));
    EXPECT_TRUE(wyn::is_not_a_date_time(wyn::wyn_time_by_filetime(0)));
}

TEST(archive_com, item_names_stay_inside_the_archive)
{
    const std::pair<const char*, const char*> rows[] = {
        {"docs/a.txt", "docs/a.txt"}, {"/etc/x", "etc/x"},   {"../../up", "up"},
        {"a/./b//c/", "a/b/c"},       {"a/../b", "a/b"},     {"/", ""},
        {"..", ""},                    {"./docs", "docs"},
    };
    for (const auto& [stored, listed] : rows)
        EXPECT_EQ(wyn::zip::normalise_item_name(stored), listed) << stored;
}

TEST(archive_com, links_are_made_only_inside_the_tree)
{
    struct row {
        const char* text;
        unsigned depth;
        bool inside;
    };
    const row rows[] = {
        {"a.txt", 0, true},    {"../a.txt", 1, true}, {"../a.txt", 0, false},
        {"/etc", 2, false},    {"sub/../../x", 1, true}, {"sub/../../../x", 1, false},
        {"./.", 0, true},      {"", 0, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(wyn::zip::link_stays_inside(r.text, r.depth), r.inside)
            << r.text << " at depth " << r.depth;
}

}  // namespace
