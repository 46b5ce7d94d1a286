// FTP listings: Unix and DOS lines, mode strings, dates, links and names a server may send
// to lead a copy or a delete outside the listed folder.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "packers/jup_net/wyn_ftp_listing.h"

namespace ftp = wyn::net::ftp;
using namespace std::chrono;

namespace {

constexpr int c_year = 2026;

wyn::wyn_time at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return sys_days(year_month_day{year(y), month(mo), day(d)}) + hours(h) + minutes(mi);
}

TEST(FtpListing, Lines)
{
    const struct {
        std::string line;
        std::string name;
        std::uint64_t size;
        wyn::wyn_time time;
        std::uint32_t flags, native;
    } rows[] = {
        {"drwxr-xr-x 2 user group 4096 Jan 12 10:30 docs", "docs", 4096,
         at(c_year, 1, 12, 10, 30), 1, 0x200 | 0755},
        {"-rw-r--r-- 1 user group 123 Mar  3  2011 file.txt", "file.txt", 123,
         at(2011, 3, 3), 0, 0644},
        {"-r--r--r-- 1 u g 1 Mar 3 2011 ro", "ro", 1, at(2011, 3, 3), 8, 0444},
        {"-rwxr-xr-x 1 u g 1 Mar 3 2011 run", "run", 1, at(2011, 3, 3), 0x40, 0755},
        {"dr-xr-xr-x 1 u g 1 Mar 3 2011 rodir", "rodir", 1, at(2011, 3, 3), 1 | 8, 0x200 | 0555},
        {"-rw-r--r-- 1 u g 5 Mar 3 2011 with  two blanks\r", "with  two blanks", 5,
         at(2011, 3, 3), 0, 0644},
        // Owner and group names as real systems have them; numeric ids.
        {"-rw-r--r-- 1 www-data john.doe 7 Feb 29 2024 web", "web", 7, at(2024, 2, 29), 0, 0644},
        {"-rw-r--r-- 1 1000 1000 7 Feb 2 2024 ids", "ids", 7, at(2024, 2, 2), 0, 0644},
        // Sticky and set-id letters; ACL and attribute marks after the mode.
        {"drwxrwxrwt 9 root root 4096 Feb 2 2024 tmp", "tmp", 4096, at(2024, 2, 2), 1,
         0x200 | 0777},
        {"drwxrwxrwT 9 root root 4096 Feb 2 2024 up", "up", 4096, at(2024, 2, 2), 1,
         0x200 | 0776},
        {"-rwsr-Sr-x 1 root root 9 Feb 2 2024 suid", "suid", 9, at(2024, 2, 2), 0x40, 0745},
        {"-rw-r--r--+ 1 u g 3 Feb 2 2024 acl", "acl", 3, at(2024, 2, 2), 0, 0644},
        {"-rw-r--r--@ 1 u g 3 Feb 2 2024 xattr", "xattr", 3, at(2024, 2, 2), 0, 0644},
        {"-rw-r--r--. 1 u g 3 Feb 2 2024 selinux", "selinux", 3, at(2024, 2, 2), 0, 0644},
        // A link is its own name, a folder that is also a link.
        {"lrwxrwxrwx 1 u g 11 Feb 2 2024 latest -> release/1.0", "latest", 11, at(2024, 2, 2),
         1 | 0x80, 0x200 | 0777},
        // DOS lines; 12 AM is midnight, 12 PM noon.
        {"01-15-11  03:45PM       <DIR>          Folder", "Folder", 0, at(2011, 1, 15, 15, 45), 1,
         0},
        {"12-31-99  09:05AM                 1234 a.txt", "a.txt", 1234,
         at(1999, 12, 31, 9, 5), 0, 0},
        {"06-01-24  12:10AM                    1 midnight", "midnight", 1,
         at(2024, 6, 1, 0, 10), 0, 0},
        {"06-01-24  12:10PM                    1 noon", "noon", 1, at(2024, 6, 1, 12, 10), 0,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto entries = ftp::parse_listing(row.line, c_year);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, row.name);
        EXPECT_EQ(entries[0].size, row.size);
        EXPECT_EQ(entries[0].time, row.time);
        EXPECT_EQ(entries[0].flags, row.flags);
        EXPECT_EQ(entries[0].native, row.native);
    }
}

TEST(FtpListing, SkippedLines)
{
    const char* lines[] = {
        "total 48",
        "crw-rw-rw- 1 root root 1 Feb 2 2024 null",
        "brw-rw---- 1 root disk 8 Feb 2 2024 sda",
        "prw-r--r-- 1 u g 0 Feb 2 2024 fifo",
        "srwxrwxrwx 1 u g 0 Feb 2 2024 socket",
        "-rw-r--r-- 1 u g 1 Foo 2 2024 badmonth",
        "-rw-r--r-- 1 u g 1 Feb 30 2024 badday",
        "-rw-r--r-- 1 u g 1 Feb 2 1399 tooearly",
        "-rw-r--r-- 1 u g 99999999999999999999 Feb 2 2024 huge",
        "-rw-r--r-- 1 u g 1 Feb 2 24:00 badhour",
        "13-01-11  03:45PM  1 badmonth",
        "01-01-11  13:45PM  1 badhour",
        "not a listing line",
        // "." and ".." and names that leave the folder.
        "drwxr-xr-x 2 u g 4096 Feb 2 2024 .",
        "drwxr-xr-x 2 u g 4096 Feb 2 2024 ..",
        "-rw-r--r-- 1 u g 1 Feb 2 2024 ../escape",
        "-rw-r--r-- 1 u g 1 Feb 2 2024 a/b",
        "-rw-r--r-- 1 u g 1 Feb 2 2024 /etc/passwd",
        "lrwxrwxrwx 1 u g 1 Feb 2 2024 .. -> /",
        "lrwxrwxrwx 1 u g 1 Feb 2 2024 a/b -> x",
        "01-01-11  03:45PM  <DIR>  ..",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(ftp::parse_listing(line, c_year).empty());
    }
    const std::string with_nul = std::string("-rw-r--r-- 1 u g 1 Feb 2 2024 a") + '\0' + "b";
    EXPECT_TRUE(ftp::parse_listing(with_nul, c_year).empty());
}

TEST(FtpListing, WholeListingKeepsOrderAndSkipsBadLines)
{
    const std::string text = "total 3\r\n"
                             "-rw-r--r-- 1 u g 1 Feb 2 2024 first\r\n"
                             "-rw-r--r-- 1 u g 1 Feb 2 2024 ../bad\r\n"
                             "garbage\n"
                             "drwxr-xr-x 2 u g 4096 Feb 2 2024 second\n"
                             "-rw-r--r-- 1 u g 1 Feb 2 2024 third";
    const auto entries = ftp::parse_listing(text, c_year);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "first");
    EXPECT_EQ(entries[1].name, "second");
    EXPECT_EQ(entries[2].name, "third");
    EXPECT_TRUE(ftp::parse_listing("", c_year).empty());
    // A dot name is hidden, as on every other file system.
    const auto dotted = ftp::parse_listing("drwxr-xr-x 2 u g 4096 Feb 2 2024 .config\r\n"
                                           "-rw-r--r-- 1 u g 1 Feb 2 2024 a.b\r\n", c_year);
    ASSERT_EQ(dotted.size(), 2u);
    EXPECT_EQ(dotted[0].flags, unsigned(wyn::file_flag_directory | wyn::file_flag_hidden));
    EXPECT_EQ(dotted[1].flags, 0u);
}

TEST(FtpListing, AttrAndDates)
{
    std::uint32_t flags = 0, native = 0;
    EXPECT_THROW(ftp::parse_attr("-rw-r--r", flags, native), std::runtime_error);
    ftp::parse_attr("-rw-rw-rw-", flags, native);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(native, 0666u);
    ftp::parse_attr("----------", flags, native);
    EXPECT_EQ(flags, 8u);
    EXPECT_EQ(ftp::parse_date(3, "Mar", 2011), at(2011, 3, 3));
    EXPECT_EQ(ftp::parse_date(12, "Jan", 2026, 10, 30), at(2026, 1, 12, 10, 30));
    EXPECT_THROW(ftp::parse_date(3, "mar", 2011), std::out_of_range);
    EXPECT_EQ(ftp::parse_date(1, 1, 50, 1, 0, false), at(2050, 1, 1, 1, 0));
    EXPECT_EQ(ftp::parse_date(1, 1, 51, 1, 0, false), at(1951, 1, 1, 1, 0));
}

}  // namespace
