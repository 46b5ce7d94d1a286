// Network URLs: splitting, building, session keys, remote path splits and the log printers.
#include <gtest/gtest.h>

#include "packers/jup_net/wyn_net_print.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_exception.h"

namespace url = wyn::net::url;
namespace print = wyn::net::print;

namespace {

TEST(NetUrl, SplitAndSessionKey)
{
    const struct {
        std::string url;
        int protocol;
        std::string user, password, host;
        int port;
        std::string path, key;
    } rows[] = {
        {"ftp://h", 1, "", "", "h", 21, "/", "ftp://h"},
        {"ftp://u:p@h:2121/pub/dir", 1, "u", "p", "h", 2121, "/pub/dir", "ftp://u@h:2121"},
        {"sftp://u@h:22/a/b", 4, "u", "", "h", 22, "/a/b", "sftp://u@h"},
        // A lone "/" after the host or the port is the root.
        {"ftp://h/", 1, "", "", "h", 21, "/", "ftp://h"},
        {"ftp://h:21/", 1, "", "", "h", 21, "/", "ftp://h"},
        {"ftp://h:2121/", 1, "", "", "h", 2121, "/", "ftp://h:2121"},
        {"ftp://h/a b", 1, "", "", "h", 21, "/a b", "ftp://h"},
        // User names and passwords as people type them.
        {"ftp://bob:pa$$@h", 1, "bob", "pa$$", "h", 21, "/", "ftp://bob@h"},
        {"ftp://john.doe@h", 1, "john.doe", "", "h", 21, "/", "ftp://john.doe@h"},
        {"ftp://u-1:p:w@h/x", 1, "u-1", "p:w", "h", 21, "/x", "ftp://u-1@h"},
        {"ftp://u:p@ss@host/x", 1, "u", "p@ss", "host", 21, "/x", "ftp://u@host"},
        {"ftps://h", 3, "", "", "h", 990, "/", "ftps://h"},
        {"https://h/x", 7, "", "", "h", 443, "/x", "https://h"},
        {"ftp://h:70000/", 1, "", "", "h", 70000 & 0xFFFF, "/", "ftp://h:4464"},
    };
    for (const auto& row : rows) {
        int protocol = -1;
        std::string user = "?", password = "?", host = "?", path = "?";
        std::uint16_t port = 0;
        url::split(row.url, &protocol, &user, &password, &host, &port, &path);
        EXPECT_EQ(protocol, row.protocol) << row.url;
        EXPECT_EQ(user, row.user) << row.url;
        EXPECT_EQ(password, row.password) << row.url;
        EXPECT_EQ(host, row.host) << row.url;
        EXPECT_EQ(port, row.port) << row.url;
        EXPECT_EQ(path, row.path) << row.url;
        EXPECT_EQ(url::get_session_url(row.url), row.key) << row.url;
    }
}

TEST(NetUrl, NotAUrlLeavesTheOutputsAndAnUnknownProtocolThrows)
{
    for (const std::string text : {"h/dir", "ftp://", "ftp://u@/x", "ftp//h"}) {
        int protocol = -1;
        std::string host = "kept";
        url::split(text, &protocol, nullptr, nullptr, &host, nullptr, nullptr);
        EXPECT_EQ(protocol, 0) << text;
        EXPECT_EQ(host, "kept") << text;
        EXPECT_EQ(url::get_session_url(text), "") << text;
    }
    for (const std::string text : {"FTP://h", "gopher://h/x"}) {
        try {
            url::get_session_url(text);
            ADD_FAILURE() << text;
        } catch (const wyn::wyn_exception& e) {
            EXPECT_EQ(e.get_status(), wyn::status_error_internal);
            EXPECT_STREQ(e.what(), "URL parser: invalid protocol name");
        }
    }
    EXPECT_THROW(url::split("ftp://h:99999999999/"), std::out_of_range);
}

TEST(NetUrl, SplitToARecord)
{
    const auto info = url::split("sftp://bob:secret@srv:2222/home");
    EXPECT_EQ(info.protocol, wyn::net::protocol_sftp);
    EXPECT_EQ(info.caption, "srv");
    EXPECT_EQ(info.host, "srv");
    EXPECT_EQ(info.port, 2222);
    EXPECT_TRUE(info.enable_password);
    EXPECT_EQ(info.get_user(), "bob");
    EXPECT_EQ(info.get_password(), "secret");
    EXPECT_FALSE(info.enable_ssl);
}

TEST(NetUrl, Build)
{
    const struct {
        int protocol;
        std::string user, password, host;
        std::uint16_t port;
        std::string folder, name, expected;
    } rows[] = {
        {1, "bob", "", "srv", 0, "/", "x", "ftp://bob@srv/x"},
        {1, "bob", "", "srv", 0, "/pub", "x", "ftp://bob@srv/pub/x"},
        {1, "bob", "", "srv", 2121, "", "", "ftp://bob@srv:2121"},
        {1, "", "pw", "srv", 0, "", "", "ftp://srv"},
        {1, "bob", "pw", "srv", 21, "/a", "", "ftp://bob:pw@srv/a"},
        {0, "bob", "pw", "srv", 21, "/a", "b", ""},
        {9, "", "", "srv", 0, "", "", "???://srv"},
        {4, "", "", "srv", 22, "", "", "sftp://srv"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(url::build(row.protocol, row.user, row.password, row.host, row.port,
                             row.folder, row.name),
                  row.expected);
}

TEST(NetUrl, SplitPath)
{
    const struct {
        std::string path, folder, name;
    } rows[] = {
        {"/", "/", ""}, {"/a", "/", "a"}, {"/a/b/", "/a/b", ""}, {"abc", "/", ""},
        {"/a/b", "/a", "b"},
    };
    for (const auto& row : rows) {
        std::string folder = "?", name = "?";
        url::split_path(row.path, &folder, &name);
        EXPECT_EQ(folder, row.folder) << row.path;
        EXPECT_EQ(name, row.name) << row.path;
    }
}

TEST(NetPrint, Enumerations)
{
    EXPECT_EQ(print::print_call_type(wyn::call_async), "async");
    EXPECT_EQ(print::print_call_type(wyn::call_sync), "sync");
    EXPECT_EQ(print::print_call_type(wyn::call_nested), "nested");
    EXPECT_EQ(print::print_call_type(static_cast<wyn::wyn_call_type>(7)), "");

    const std::pair<int, const char*> states[] = {{0, "DISCONNECTED"}, {1, "CONNECTING"},
                                                  {2, "AUTH"},         {3, "CONNECTED"},
                                                  {100, "ERROR"},      {4, "UNK"}};
    for (const auto& [state, name] : states)
        EXPECT_EQ(print::print_session_state(static_cast<wyn::net::wyn_net_session_state>(state)),
                  name);

    const std::pair<int, const char*> statuses[] = {
        {0, "success"},           {1, "more_data"},          {2, "next_data"},
        {-1000, "error_generic"}, {-999, "unexpected_data"}, {-998, "bad_ftp_response"},
        {-997, "bad_http_response"}, {-996, "error_unsupported"}, {-995, "login_error"},
        {-994, "canceled"},       {-993, "access_denied"},   {-992, "error_resolving"},
        {-991, "error_connecting"}, {-990, "error_reading"}, {-989, "error_writing"},
        {-988, "not_connected"},  {-987, "unexpected"},
    };
    for (const auto& [status, name] : statuses)
        EXPECT_EQ(print::print_net_status(static_cast<wyn::net::wyn_net_status>(status)), name);

    EXPECT_EQ(print::print_net_result({wyn::net::net_error_reading, {}}), "error_reading");
    EXPECT_EQ(print::print_net_result({wyn::net::net_login_error, "530"}), "login_error (530)");
    EXPECT_EQ(print::print_object_id(1050), "0000041a");
}

TEST(NetPrint, UrlsAndSessionsNeverShowAPassword)
{
    EXPECT_EQ(print::print_url("ftp://h/x"), "<ftp://h/x>");
    EXPECT_EQ(print::print_url("ftp://bob:pa$$@h/x"), "<ftp://bob:***@h/x>");
    EXPECT_EQ(print::print_session("ftp://h", wyn::net::session_connected), "[ftp://hCONNECTED]");
    EXPECT_EQ(print::print_session("ftp://u:secret@h", static_cast<wyn::net::wyn_net_session_state>(9)),
              "[ftp://u:***@hUNK]");
}

}  // namespace
