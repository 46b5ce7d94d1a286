// The conversions at the 7-Zip module's boundary: text, times, item names and link texts.
#include <gtest/gtest.h>

#include "packers/jup7z/wyn_7zip_archive.h"
#include "packers/jup7z/wyn_7zip_callbacks.h"
#include "packers/jup7z/wyn_com.h"

namespace {

TEST(archive_com, names_from_the_module_become_utf8)
{
    // Code points (what this module sends), and UTF-16 pairs (what older ones sent).
    const std::wstring point = L"a\U0001F600";
    EXPECT_EQ(wyn::com::wide_to_utf8(point.data(), point.size(), true), "a\xF0\x9F\x98\x80");
    const wchar_t pair[] = {L'a', wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(wyn::com::wide_to_utf8(pair, 3, true), "a\xF0\x9F\x98\x80");
    // A lone surrogate becomes U+FFFD and the rest of the name is kept.
    const wchar_t lone[] = {wchar_t(0xDC00), L'z', wchar_t(0xD800)};
    EXPECT_EQ(wyn::com::wide_to_utf8(lone, 3, true), "\xEF\xBF\xBDz\xEF\xBF\xBD");
    // The module's stand-ins for name bytes that were not UTF-8 become those bytes again.
    const wchar_t raw[] = {L'n', wchar_t(0xEFFF), wchar_t(0xEF80)};
    EXPECT_EQ(wyn::com::wide_to_utf8(raw, 3, true), "n\xFF\x80");
    EXPECT_EQ(wyn::com::wide_to_utf8(raw, 3, false), "n\xEE\xBF\xBF\xEE\xBE\x80");
    // What the plug-in sends (a password) is code points, not bytes widened one by one.
    EXPECT_EQ(wyn::wyn_to_unicode("p\xC3\xA4ss"), L"p\u00E4ss");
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
