// The notation of paths, statuses, actions and panel sides in log lines.
#include <gtest/gtest.h>

#include "wyn_print.h"

namespace wp = wyn::print;

namespace {

TEST(Print, PathsAreQuotedAndPasswordsMasked)
{
    const struct {
        std::string path, expected;
    } rows[] = {
        {"", "\"\""},
        {"/a/b \"c\".txt", "\"/a/b \"c\".txt\""},
        {"/a/user:secret@host", "\"/a/user:secret@host\""},
        {"ftp://user:secret@host/dir", "\"ftp://user:***@host/dir\""},
        {"sftp://user:secret@host", "\"sftp://user:***@host\""},
        {"ftp://user@host/dir", "\"ftp://user@host/dir\""},
        // A typed password may hold "/" or "@"; when in doubt, mask.
        {"sftp://u:p/w@host/", "\"sftp://u:***@host/\""},
        {"ftp://u:p@ss@host/x", "\"ftp://u:***@host/x\""},
        {"ftp://host/dir/a:b@c", "\"ftp://host/dir/a:***@c\""},
        // A name cannot forge a log line nor reach the terminal raw.
        {"/a/x\n17/12/26 12:00:00  forged", "\"/a/x\\n17/12/26 12:00:00  forged\""},
        {"/a/\x1b[31mred\t\r\x7f", "\"/a/\\x1b[31mred\\t\\r\\x7f\""},
        // Bytes that are not UTF-8, C1 controls and characters that turn a line around are
        // escaped; other characters stay.
        {"/a/\xff\xfe", "\"/a/\\xff\\xfe\""},
        {"/a/\xe2\x80\xaetxt.exe", "\"/a/\\u202etxt.exe\""},
        {"/a/\xc2\x9b" "2J \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\"/a/\\u009b2J \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"/a/\x9b\xc0\xaf\xed\xa0\x80\xe2\x80",
         "\"/a/\\x9b\\xc0\\xaf\\xed\\xa0\\x80\\xe2\\x80\""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(wp::print_path(row.path), row.expected) << row.path;
}

TEST(Print, PasswordNeverReachesTheLog)
{
    for (const std::string url : {"ftp://user:secret@host/dir", "FTPS://u:secret@h:21/x",
                                  "webdav://u:pa:secret@h/", "sftp://u:secret@h"})
        EXPECT_EQ(wp::print_path(url).find("secret"), std::string::npos) << url;
}

TEST(Print, Statuses)
{
    const struct {
        std::int32_t status;
        std::string expected;
    } rows[] = {
        {0, "status_success"},
        {1, "status_break_by_user"},
        {3, "status_not_connected"},
        {1000, "status_error_access_denied"},
        {1003, "status_error_internal"},
        {1023, "status_error_cant_download"},
        {4, "unknown_error_0004"},
        {999, "unknown_error_03e7"},
        {1024, "unknown_error_0400"},
        {74565, "unknown_error_12345"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(wp::print_status(static_cast<wyn::wyn_status>(row.status)), row.expected)
            << row.status;
}

TEST(Print, Actions)
{
    const struct {
        std::int32_t action;
        std::string expected;
    } rows[] = {
        {0, "unknown_action"},          {1, "choose_drive"},
        {15, "copy_files"},             {43, "action_create_tab"},
        {53, "action_sort_by_time"},    {54, "unknown_action"},
        {-1, "unknown_action"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(wp::print_action(static_cast<wyn::wyn_action>(row.action)), row.expected)
            << row.action;
}

TEST(Print, Locations)
{
    EXPECT_EQ(wp::print_location(wyn::location_left), "left view");
    EXPECT_EQ(wp::print_location(wyn::location_right), "right view");
    EXPECT_EQ(wp::print_location(static_cast<wyn::wyn_view_location>(2)), "unknown view");
}

}  // namespace
