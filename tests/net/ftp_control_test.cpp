// FTP control commands without a server: the lines they build, the arguments they refuse,
// and how each reads its replies.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "packers/jup_net/wyn_ftp_control.h"

namespace ftp = wyn::net::ftp;
namespace net = wyn::net;

namespace {

// The commands get no connection, so these tests can build lines and read replies but never send
// anything.
template <class T>
std::shared_ptr<T> make()
{
    return std::make_shared<T>(nullptr, wyn::call_async, nullptr);
}

// Each reply is read into a new result, so no status carries over. What a command learns, such as
// `need_password`, stays on the command, and tests that look at it keep the pointer.
net::wyn_net_status reply(ftp::wyn_ftp_command& command, const std::string& text)
{
    net::wyn_net_result result;
    command.parse_response(text, result);
    return result.status;
}

TEST(FtpControl, Lines)
{
    auto user = make<ftp::wyn_ftp_command_user>();
    user->user = "bob";
    auto pass = make<ftp::wyn_ftp_command_pass>();
    pass->password = "secret";
    // The mode is left at its default here and gives "TYPE A"; mode 1 gives "TYPE I".
    auto type_a = make<ftp::wyn_ftp_command_type>();
    auto type_i = make<ftp::wyn_ftp_command_type>();
    type_i->mode = 1;
    auto mkd = make<ftp::wyn_ftp_command_mkd>();
    mkd->name = "new dir";
    auto rnfr = make<ftp::wyn_ftp_command_rnfr>();
    rnfr->path = "/a/b";
    const struct {
        std::shared_ptr<ftp::wyn_ftp_command_line> command;
        std::string line;
    } rows[] = {
        {user, "USER bob\r\n"},
        {pass, "PASS secret\r\n"},
        {make<ftp::wyn_ftp_command_syst>(), "SYST\r\n"},
        {make<ftp::wyn_ftp_command_feat>(), "FEAT\r\n"},
        {make<ftp::wyn_ftp_command_opts>(), "OPTS UTF8 ON\r\n"},
        {make<ftp::wyn_ftp_command_pwd>(), "PWD\r\n"},
        {type_a, "TYPE A\r\n"},
        {type_i, "TYPE I\r\n"},
        {mkd, "MKD new dir\r\n"},
        {rnfr, "RNFR /a/b\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        // A command returns no line when it refuses its argument, so this is asserted before the
        // value is read.
        ASSERT_TRUE(row.command->command_line().has_value());
        EXPECT_EQ(*row.command->command_line(), row.line);
    }
    // The name of the command is not the word it sends: the line above begins with MKD.
    EXPECT_EQ(mkd->get_name(), "MKDIR");
}

TEST(FtpControl, ArgumentsThatWouldEndTheLineAreRefused)
{
    // CR or LF ends an FTP command, so "a\r\nDELE x" would reach the server as two commands. The
    // last text is given its length of 3, because without it the string would stop at the zero
    // byte and hold just "a".
    for (const std::string& bad : {std::string("a\r\nDELE x"), std::string("a\nb"),
                                  std::string("a\rb"), std::string("a\0b", 3)}) {
        auto cwd = make<ftp::wyn_ftp_command_cwd>();
        cwd->directory = bad;
        EXPECT_FALSE(cwd->command_line().has_value());
        auto pass = make<ftp::wyn_ftp_command_pass>();
        pass->password = bad;
        EXPECT_FALSE(pass->command_line().has_value());
        // Sending fails the command at once; nothing reaches a connection.
        int status = 0;
        // The callback runs inside `send_command`, so the status can be checked right after it.
        // Without a connection, this works because the line is refused before one is needed.
        pass->set_callback(nullptr, [&](const net::wyn_net_result& r) { status = r.status; });
        pass->send_command();
        EXPECT_EQ(status, net::net_error_generic);
    }
}

TEST(FtpControl, Replies)
{
    {
        // 331 asks for a password and 230 means that the user is already logged in;
        // `need_password` tells the caller whether PASS must follow. 332 asks for an account,
        // which counts as a bad reply.
        auto user = make<ftp::wyn_ftp_command_user>();
        EXPECT_EQ(reply(*user, "331 Password please\r\n"), net::net_success);
        EXPECT_TRUE(user->need_password);
        auto anonymous = make<ftp::wyn_ftp_command_user>();
        EXPECT_EQ(reply(*anonymous, "230 Welcome\r\n"), net::net_success);
        EXPECT_FALSE(anonymous->need_password);
        EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_user>(), "332 Account\r\n"),
                  net::net_bad_ftp_response);
    }
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_pass>(), "230 In\r\n"), net::net_success);
    // A refused password has a status of its own, so a caller can tell a wrong login from a reply
    // that makes no sense. 202 is a bad reply here although it is in the 200 range.
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_pass>(), "530 No\r\n"), net::net_login_error);
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_pass>(), "202 Superfluous\r\n"),
              net::net_bad_ftp_response);
    // SYST, FEAT and OPTS are optional: a refusal does not fail the login.
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_syst>(), "502 No\r\n"), net::net_success);
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_feat>(), "500 No\r\n"), net::net_success);
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_opts>(), "501 No\r\n"), net::net_success);
    // TYPE is not optional like the three commands above, so its refusal is a failure.
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_type>(), "504 No\r\n"), net::net_bad_ftp_response);
    // RNFR succeeds with 350, which asks for the second half of the rename; RNTO then completes it
    // with 250.
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_rnfr>(), "350 Ready\r\n"), net::net_success);
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_rnfr>(), "550 No\r\n"), net::net_bad_ftp_response);
    EXPECT_EQ(reply(*make<ftp::wyn_ftp_command_rnto>(), "250 Done\r\n"), net::net_success);
}

TEST(FtpControl, FeatUtf8)
{
    auto with = make<ftp::wyn_ftp_command_feat>();
    EXPECT_EQ(reply(*with, "211-Features:\r\n EPRT\r\n UTF8\r\n211 End\r\n"), net::net_success);
    EXPECT_TRUE(with->utf8);
    auto without = make<ftp::wyn_ftp_command_feat>();
    // The feature must match as a whole word: "UTF8X" contains "UTF8" but does not count.
    reply(*without, "211-Features:\r\n EPRT\r\n UTF8X\r\n211 End\r\n");
    EXPECT_FALSE(without->utf8);
}

TEST(FtpControl, Pwd)
{
    // The folder is the text between the quotes, with a doubled quote read as one: `/a ""quoted""
    // b` gives `/a "quoted" b`. A reply fails when the quotes are missing, empty or not closed,
    // and also when the code is not 257, however well the rest is formed.
    const struct {
        std::string reply;
        bool ok;
        std::string folder;
    } rows[] = {
        {"257 \"/home/user\" is current directory\r\n", true, "/home/user"},
        {"257 \"/a \"\"quoted\"\" b\" is current\r\n", true, "/a \"quoted\" b"},
        {"257 \"/\"\r\n", true, "/"},
        {"257 /home/user\r\n", false, ""},
        {"257 \"\" empty\r\n", false, ""},
        {"257 \"/open\r\n", false, ""},
        {"550 \"/x\"\r\n", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        auto pwd = make<ftp::wyn_ftp_command_pwd>();
        // The result is kept here instead of using `reply`, because a failure must also bring a
        // text and not just a status.
        net::wyn_net_result result;
        pwd->parse_response(row.reply, result);
        EXPECT_EQ(result.status == net::net_success, row.ok);
        if (row.ok) {
            EXPECT_EQ(pwd->directory, row.folder);
        } else {
            EXPECT_EQ(result.status, net::net_bad_ftp_response);
            EXPECT_FALSE(result.text.empty());
        }
    }
}

}  // namespace
