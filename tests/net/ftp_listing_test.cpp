// FTP listings as servers send them: Unix and DOS lines in their many forms, mode strings,
// dates, links, names a server may send to lead a copy or a delete outside the listed folder,
// and lines no parser may choke on (control bytes anywhere, a megabyte in one line).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

#include "core/posix/wyn_posix_file.h"
#include "packers/jup_net/wyn_ftp_listing.h"
#include "support/test_support.h"

namespace ftp = wyn::net::ftp;
using namespace std::chrono;

namespace {

wyn::wyn_time at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return sys_days(year_month_day{year(y), month(mo), day(d)}) + hours(h) + minutes(mi);
}

// The listings are read at noon on 15 June 2026 unless a row says otherwise.
const wyn::wyn_time c_now = at(2026, 6, 15, 12, 0);

constexpr std::uint32_t dir = S_IFDIR, reg = S_IFREG, lnk = S_IFLNK;
constexpr std::uint32_t f_dir = wyn::file_flag_directory, f_link = wyn::file_flag_link,
                        f_exec = wyn::file_flag_executable, f_locked = wyn::file_flag_locked;

struct row {
    std::string line;
    std::string name;
    std::uint64_t size;
    wyn::wyn_time time;
    std::uint32_t flags, native;
    std::string target = {};
};

// One line of every form the parser reads.
const std::vector<row>& lines_read()
{
    static const std::vector<row> rows = {
        // Unix: link count, owner and group present or not, and how they are written.
        {"drwxr-xr-x 2 user group 4096 Jan 12 10:30 docs", "docs", 4096,
         at(2026, 1, 12, 10, 30), f_dir, dir | 0755},
        {"-rw-r--r-- 1 user group 123 Mar  3  2011 file.txt", "file.txt", 123, at(2011, 3, 3), 0,
         reg | 0644},
        {"-rw-r--r-- user group 123 Mar 3 2011 nolinks", "nolinks", 123, at(2011, 3, 3), 0,
         reg | 0644},
        {"-rw-r--r--   1 ftp      1024 Jan  1 12:00 owneronly", "owneronly", 1024,
         at(2026, 1, 1, 12, 0), 0, reg | 0644},
        {"-rw-r--r--   1      1024 Jan  1 12:00 noowner", "noowner", 1024, at(2026, 1, 1, 12, 0),
         0, reg | 0644},
        {"-rw-r--r-- 1024 Jan 1 2020 bare", "bare", 1024, at(2020, 1, 1), 0, reg | 0644},
        {"-rw-r--r-- 1 1000 1000 7 Feb 2 2024 ids", "ids", 7, at(2024, 2, 2), 0, reg | 0644},
        {"-rw-r--r-- 1 www-data john.doe 7 Feb 29 2024 web", "web", 7, at(2024, 2, 29), 0,
         reg | 0644},
        {"-rw-r--r--   1 John Doe Domain Users    2048 Feb  2  2024 blanks", "blanks", 2048,
         at(2024, 2, 2), 0, reg | 0644},
        // Access bits, set-id and sticky letters, ACL and attribute marks.
        {"-r--r--r-- 1 u g 1 Mar 3 2011 ro", "ro", 1, at(2011, 3, 3), f_locked, reg | 0444},
        {"-rwxr-xr-x 1 u g 1 Mar 3 2011 run", "run", 1, at(2011, 3, 3), f_exec, reg | 0755},
        {"dr-xr-xr-x 1 u g 1 Mar 3 2011 rodir", "rodir", 1, at(2011, 3, 3), f_dir | f_locked,
         dir | 0555},
        {"drwxrwxrwt 9 root root 4096 Feb 2 2024 tmp", "tmp", 4096, at(2024, 2, 2), f_dir,
         dir | S_ISVTX | 0777},
        {"drwxrwxrwT 9 root root 4096 Feb 2 2024 up", "up", 4096, at(2024, 2, 2), f_dir,
         dir | S_ISVTX | 0776},
        {"-rwsr-Sr-x 1 root root 9 Feb 2 2024 suid", "suid", 9, at(2024, 2, 2), f_exec,
         reg | S_ISUID | S_ISGID | 0745},
        {"drwxr-sr-x 2 u g 4096 Feb 2 2024 sgid", "sgid", 4096, at(2024, 2, 2), f_dir,
         dir | S_ISGID | 0755},
        {"-rw-r--r--+ 1 u g 3 Feb 2 2024 acl", "acl", 3, at(2024, 2, 2), 0, reg | 0644},
        {"-rw-r--r--@ 1 u g 3 Feb 2 2024 xattr", "xattr", 3, at(2024, 2, 2), 0, reg | 0644},
        {"-rw-r--r--. 1 u g 3 Feb 2 2024 selinux", "selinux", 3, at(2024, 2, 2), 0, reg | 0644},
        // Links: the name without the arrow, the target kept; a folder until it is known.
        {"lrwxrwxrwx 1 u g 11 Feb 2 2024 latest -> release/1.0", "latest", 11, at(2024, 2, 2),
         f_dir | f_link, lnk | 0777, "release/1.0"},
        {"lrwxrwxrwx 1 u g 11 Feb 2 2024 a b -> c d ", "a b", 11, at(2024, 2, 2), f_dir | f_link,
         lnk | 0777, "c d "},
        // Dates: month names in any case and in other languages, numbered months, numeric
        // dates, a time of day dated back into the previous year.
        {"-rw-r--r-- 1 u g 1 JAN 2 2024 upper", "upper", 1, at(2024, 1, 2), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 1 dec 2 2024 lower", "lower", 1, at(2024, 12, 2), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 1 M\xc3\xa4r 2 2024 german", "german", 1, at(2024, 3, 2), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 1 okt. 2 2024 dotted", "dotted", 1, at(2024, 10, 2), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 1 3\xe6\x9c\x88  2\xe6\x97\xa5 10:30 zh", "zh", 1,
         at(2026, 3, 2, 10, 30), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 1 11\xe6\x9c\x88 12\xe6\x97\xa5  2011 zhyear", "zhyear", 1,
         at(2011, 11, 12), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 1 3\xec\x9b\x94 2\xec\x9d\xbc 2011 ko", "ko", 1, at(2011, 3, 2), 0,
         reg | 0644},
        {"-rw-r--r-- 1 u g 1 2011-03-04 10:30 iso", "iso", 1, at(2011, 3, 4, 10, 30), 0,
         reg | 0644},
        {"-rw-r--r-- 1 u g 1 2011-03-04 10:30:59.123456789 +0100 fulliso", "fulliso", 1,
         at(2011, 3, 4, 10, 30), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 1 03-04-11 10:30 us", "us", 1, at(2011, 3, 4, 10, 30), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 1 04.03.2011 10:30 eu", "eu", 1, at(2011, 3, 4, 10, 30), 0,
         reg | 0644},
        {"-rw-r--r-- 1 u g 1 2011.03.04 dateonly", "dateonly", 1, at(2011, 3, 4), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 1 Dec 30 10:00 lastyear", "lastyear", 1, at(2025, 12, 30, 10, 0), 0,
         reg | 0644},
        {"-rw-r--r-- 1 u g 1 Jun 16 11:00 tomorrow", "tomorrow", 1, at(2026, 6, 16, 11, 0), 0,
         reg | 0644},
        {"-rw-r--r-- 1 u g 1 Jun 16 13:00 beyond", "beyond", 1, at(2025, 6, 16, 13, 0), 0,
         reg | 0644},
        {"-rw-r--r-- 1 u g 1 Feb 29 10:00 leap", "leap", 1, at(2024, 2, 29, 10, 0), 0,
         reg | 0644},
        // Sizes to the last 64-bit value; names with every blank kept.
        {"-rw-r--r-- 1 u g 18446744073709551615 Feb 2 2024 huge", "huge",
         18446744073709551615ull, at(2024, 2, 2), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 5 Mar 3 2011   foo bar ", "  foo bar ", 5, at(2011, 3, 3), 0,
         reg | 0644},
        {"-rw-r--r-- 1 u g 5 Mar 3 2011  leading space.txt", " leading space.txt", 5,
         at(2011, 3, 3), 0, reg | 0644},
        {"-rw-r--r-- 1 u g 5 Mar 3 2011\tafter a tab", "after a tab", 5, at(2011, 3, 3), 0,
         reg | 0644},
        {"-rw-r--r-- 1 u g 5 Mar 3 2011 with  two blanks\r", "with  two blanks", 5,
         at(2011, 3, 3), 0, reg | 0644},
        // DOS and IIS: 12- and 24-hour clocks, two- and four-digit years, sizes with
        // separators of thousands.
        {"01-15-11  03:45PM       <DIR>          Folder", "Folder", 0, at(2011, 1, 15, 15, 45),
         f_dir, dir},
        {"12-31-99  09:05AM                 1234 a.txt", "a.txt", 1234, at(1999, 12, 31, 9, 5),
         0, reg},
        {"06-01-24  12:10AM                    1 midnight", "midnight", 1, at(2024, 6, 1, 0, 10),
         0, reg},
        {"06-01-24  12:10PM                    1 noon", "noon", 1, at(2024, 6, 1, 12, 10), 0,
         reg},
        {"06-01-24  15:45                  1,234,567 h24", "h24", 1234567,
         at(2024, 6, 1, 15, 45), 0, reg},
        {"06-01-2024  03:45pm       <DIR>          y4", "y4", 0, at(2024, 6, 1, 15, 45), f_dir,
         dir},
        {"06-01-49  03:45 AM  1.024  y49", " y49", 1024, at(2049, 6, 1, 3, 45), 0, reg},
        {"06-01-50  03:45AM  99 y50", "y50", 99, at(1950, 6, 1, 3, 45), 0, reg},
        {"06-01-24  03:45PM  18446744073709551615 dosbig", "dosbig", 18446744073709551615ull,
         at(2024, 6, 1, 15, 45), 0, reg},
    };
    return rows;
}

TEST(FtpListing, LinesOfEveryForm)
{
    for (const auto& r : lines_read()) {
        SCOPED_TRACE(r.line);
        const auto entries = ftp::parse_listing(r.line, c_now);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, r.name);
        EXPECT_EQ(entries[0].size, r.size);
        EXPECT_EQ(entries[0].time, r.time);
        EXPECT_EQ(entries[0].flags, r.flags);
        EXPECT_EQ(entries[0].native, r.native);
        EXPECT_EQ(entries[0].link_target, r.target);
        // The attributes column shows the mode as the server wrote it: a folder is no
        // sticky file, set-id and sticky letters come back.
        if (!std::isdigit(static_cast<unsigned char>(r.line[0])))
            EXPECT_EQ(wyn::print_posix_attributes(entries[0].native), r.line.substr(0, 10));
    }
}

TEST(FtpListing, SkippedLines)
{
    jup_test::test_log().clear();
    const std::string lines[] = {
        "total 48",
        "",
        "   ",
        "not a listing line",
        "-rw-r--r-- 1 u g 1 Foo 2 2024 badmonth",
        "-rw-r--r-- 1 u g 1 Feb 30 2024 badday",
        "-rw-r--r-- 1 u g 1 Feb 2 1399 tooearly",
        "-rw-r--r-- 1 u g 18446744073709551616 Feb 2 2024 toohuge",
        "-rw-r--r-- 1 u g 1 Feb 2 24:00 badhour",
        "-rw-r--r-- 1 u g 1 13\xe6\x9c\x88 2\xe6\x97\xa5 2011 badmonth",
        "-rw-r--r-- 1 u g 1 Feb 2 2024",
        "-rw-r--r-- 1 u g 1 Feb 2 2024 ",
        "-rwxrwxrwz 1 u g 1 Feb 2 2024 badmode",
        "13-01-11  03:45PM  1 badmonth",
        "01-01-11  13:45PM  1 badhour",
        "01-01-11  00:45AM  1 zerohour",
        "01-01-11  03:45PM  1,23 badgroups",
        "01-01-11  03:45PM  <DIR>",
        // "." and ".." and names that leave the folder.
        "drwxr-xr-x 2 u g 4096 Feb 2 2024 .",
        "drwxr-xr-x 2 u g 4096 Feb 2 2024 ..",
        "-rw-r--r-- 1 u g 1 Feb 2 2024 ../escape",
        "-rw-r--r-- 1 u g 1 Feb 2 2024 a/b",
        "-rw-r--r-- 1 u g 1 Feb 2 2024 /etc/passwd",
        "lrwxrwxrwx 1 u g 1 Feb 2 2024 .. -> /",
        "lrwxrwxrwx 1 u g 1 Feb 2 2024 a/b -> x",
        "01-01-11  03:45PM  <DIR>  ..",
        std::string("-rw-r--r-- 1 u g 1 Feb 2 2024 a") + '\0' + "b",
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(ftp::parse_listing(line, c_now).empty());
    }
    EXPECT_TRUE(jup_test::test_log().contains(
        "ftp: listing entry with an unusable name is skipped: \"a\\x00b\""));
}

// Devices, pipes and sockets are not offered as files: reading one could never end.
TEST(FtpListing, SpecialFilesAreSkippedWithALogLine)
{
    const char* lines[] = {
        "crw-rw-rw- 1 root root 1, 3 Feb 2 2024 null",
        "brw-rw---- 1 root disk 8 Feb 2 2024 sda",
        "prw-r--r-- 1 u g 0 Feb 2 2024 fifo",
        "srwxrwxrwx 1 u g 0 Feb 2 2024 socket",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        jup_test::test_log().clear();
        EXPECT_TRUE(ftp::parse_listing(line, c_now).empty());
        const std::string name = std::string(line).substr(std::string(line).rfind(' ') + 1);
        EXPECT_TRUE(jup_test::test_log().contains(
            "ftp: a device, pipe or socket is not listed: \"" + name + "\""));
    }
}

TEST(FtpListing, WholeListingKeepsOrderAndSkipsBadLines)
{
    const std::string text = "total 3\r\n"
                             "-rw-r--r-- 1 u g 1 Feb 2 2024 first\r\n"
                             "-rw-r--r-- 1 u g 1 Feb 2 2024 ../bad\r\n"
                             "garbage\n\n"
                             "drwxr-xr-x 2 u g 4096 Feb 2 2024 second\n"
                             "-rw-r--r-- 1 u g 1 Feb 2 2024 third";
    const auto entries = ftp::parse_listing(text, c_now);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "first");
    EXPECT_EQ(entries[1].name, "second");
    EXPECT_EQ(entries[2].name, "third");
    EXPECT_TRUE(ftp::parse_listing("", c_now).empty());
    // A dot name is hidden, as on every other file system.
    const auto dotted = ftp::parse_listing("drwxr-xr-x 2 u g 4096 Feb 2 2024 .config\r\n"
                                           "-rw-r--r-- 1 u g 1 Feb 2 2024 a.b\r\n", c_now);
    ASSERT_EQ(dotted.size(), 2u);
    EXPECT_EQ(dotted[0].flags, unsigned(wyn::file_flag_directory | wyn::file_flag_hidden));
    EXPECT_EQ(dotted[1].flags, 0u);
}

// A link's kind comes from its target's entry in the same listing where there is one.
TEST(FtpListing, LinksTakeTheKindOfTheirTarget)
{
    auto entries = ftp::parse_listing("-rw-r--r-- 1 u g 5 Feb 2 2024 notes.txt\n"
                                      "drwxr-xr-x 2 u g 4096 Feb 2 2024 docs\n"
                                      "lrwxrwxrwx 1 u g 9 Feb 2 2024 to_file -> notes.txt\n"
                                      "lrwxrwxrwx 1 u g 4 Feb 2 2024 to_dir -> ./docs\n"
                                      "lrwxrwxrwx 1 u g 7 Feb 2 2024 chain -> to_file\n"
                                      "lrwxrwxrwx 1 u g 2 Feb 2 2024 up -> ..\n"
                                      "lrwxrwxrwx 1 u g 1 Feb 2 2024 root -> /\n"
                                      "lrwxrwxrwx 1 u g 4 Feb 2 2024 slash -> /srv/\n"
                                      "lrwxrwxrwx 1 u g 8 Feb 2 2024 outside -> /etc/motd\n"
                                      "lrwxrwxrwx 1 u g 7 Feb 2 2024 dangling -> missing\n"
                                      "lrwxrwxrwx 1 u g 4 Feb 2 2024 loop_a -> loop_b\n"
                                      "lrwxrwxrwx 1 u g 4 Feb 2 2024 loop_b -> loop_a\n",
                                      c_now);
    const auto unknown = ftp::resolve_links(entries);
    std::map<std::string, std::uint32_t> flags;
    for (const auto& entry : entries)
        flags[entry.name] = entry.flags;
    EXPECT_EQ(flags["to_file"], f_link);
    EXPECT_EQ(flags["chain"], f_link);
    EXPECT_EQ(flags["to_dir"], f_dir | f_link);
    EXPECT_EQ(flags["up"], f_dir | f_link);
    EXPECT_EQ(flags["root"], f_dir | f_link);
    EXPECT_EQ(flags["slash"], f_dir | f_link);
    std::vector<std::string> left;
    for (std::size_t index : unknown) {
        left.push_back(entries[index].name);
        EXPECT_EQ(entries[index].flags, f_dir | f_link);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"outside", "dangling", "loop_a", "loop_b"}));
    ftp::set_link_kind(entries[unknown[0]], false);
    EXPECT_EQ(entries[unknown[0]].flags, f_link);
}

// Every line of the table with one to five CR, LF, blank, tab or NUL bytes put in at every
// place: no crash, no hang, and whatever is read is a usable name.
TEST(FtpListing, ControlBytesAnywhere)
{
    const char inserts[] = {'\r', '\n', ' ', '\t', '\0'};
    std::size_t parsed = 0;
    for (const auto& r : lines_read()) {
        for (char c : inserts) {
            for (std::size_t count = 1; count <= 5; ++count) {
                for (std::size_t pos = 0; pos <= r.line.size(); ++pos) {
                    std::string line = r.line;
                    line.insert(pos, count, c);
                    for (const auto& entry : ftp::parse_listing(line, c_now)) {
                        ASSERT_FALSE(entry.name.empty()) << line;
                        ASSERT_EQ(entry.name.find_first_of(std::string("\r\n/\0", 4)),
                                  std::string::npos);
                        ++parsed;
                    }
                }
            }
        }
    }
    EXPECT_GT(parsed, 0u);
}

// One line of a megabyte (a name, blanks, digits) is skipped and logged; a long name below
// the limit is read whole; the lines around are listed.
TEST(FtpListing, LongLines)
{
    const std::string before = "-rw-r--r-- 1 u g 1 Feb 2 2024 before\r\n";
    const std::string after = "\r\n-rw-r--r-- 1 u g 1 Feb 2 2024 after\r\n";
    const std::string mb(1024 * 1024, 'n');
    const std::string blanks(1024 * 1024, ' '), digits(1024 * 1024, '7');
    const std::string long_lines[] = {
        "-rw-r--r-- 1 u g 1 Feb 2 2024 " + mb,
        "-rw-r--r-- 1 u g 1 Feb 2 2024" + blanks + "x",
        "-rw-r--r--" + blanks + "1 u g 1 Feb 2 2024 x",
        "-rw-r--r-- 1 u g " + digits + " Feb 2 2024 x",
        "01-01-11  03:45PM  " + digits + " x",
        mb,
    };
    for (const auto& line : long_lines) {
        SCOPED_TRACE(line.substr(0, 40));
        jup_test::test_log().clear();
        const auto entries = ftp::parse_listing(before + line + after, c_now);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].name, "before");
        EXPECT_EQ(entries[1].name, "after");
        EXPECT_TRUE(jup_test::test_log().contains(
            "ftp: a listing line of " + std::to_string(line.size()) +
            " bytes is longer than the reply limit and is skipped"));
    }
    const std::string name(ftp::c_ftp_listing_line_limit - 40, 'k');
    const std::string line = "-rw-r--r-- 1 u g 1 Feb 2 2024 " + name;
    ASSERT_LE(line.size(), ftp::c_ftp_listing_line_limit);
    const auto entries = ftp::parse_listing(line, c_now);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, name);
}

// 100 MB of listing, below the listing limit, is read in one pass: every entry, no more
// memory than the entries themselves (the test's time bound catches a parser that is not
// linear).
TEST(FtpListing, HundredMegabytes)
{
    const std::string line = "-rw-r--r--   1 user     group        1234 Feb  2  2024 " +
                             std::string(943, 'x') + "\r\n";
    ASSERT_EQ(line.size(), 1000u);
    std::string text;
    const std::size_t count = 100 * 1000;
    text.reserve(count * line.size());
    for (std::size_t i = 0; i < count; ++i)
        text += line;
    ASSERT_LT(text.size(), ftp::c_ftp_listing_limit);
    const auto entries = ftp::parse_listing(text, c_now);
    ASSERT_EQ(entries.size(), count);
    EXPECT_EQ(entries.back().name.size(), 943u);
}

TEST(FtpListing, AttrAndDates)
{
    std::uint32_t flags = 0, native = 0;
    EXPECT_THROW(ftp::parse_attr("-rw-r--r", flags, native), std::runtime_error);
    ftp::parse_attr("-rw-rw-rw-", flags, native);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(native, reg | 0666);
    ftp::parse_attr("----------", flags, native);
    EXPECT_EQ(flags, f_locked);
    // A link is no folder by its mode: its target decides.
    ftp::parse_attr("lrwxrwxrwx", flags, native);
    EXPECT_EQ(flags, f_link);
    EXPECT_EQ(native, lnk | 0777);
    // Read on 2 January: a file of 30 December is of the year before.
    const auto december = ftp::parse_listing("-rw-r--r-- 1 u g 1 Dec 30 23:59 x",
                                             at(2026, 1, 2, 9, 0));
    ASSERT_EQ(december.size(), 1u);
    EXPECT_EQ(december[0].time, at(2025, 12, 30, 23, 59));
    EXPECT_EQ(ftp::parse_date(3, "Mar", 2011), at(2011, 3, 3));
    EXPECT_EQ(ftp::parse_date(3, "mar", 2011), at(2011, 3, 3));
    EXPECT_EQ(ftp::parse_date(12, "Jan", 2026, 10, 30), at(2026, 1, 12, 10, 30));
    EXPECT_THROW(ftp::parse_date(3, "Mrch", 2011), std::out_of_range);
    EXPECT_EQ(ftp::parse_date(1, 1, 49, 1, 0, false), at(2049, 1, 1, 1, 0));
    EXPECT_EQ(ftp::parse_date(1, 1, 50, 1, 0, false), at(1950, 1, 1, 1, 0));
    EXPECT_EQ(ftp::parse_date(1, 1, 2011, 12, 0, true), at(2011, 1, 1, 12, 0));
}

}  // namespace
