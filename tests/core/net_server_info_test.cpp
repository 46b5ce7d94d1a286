// The connection record: its defaults, the login it hands out and its copies.
#include <gtest/gtest.h>

#include "wyn_net_faces.h"

namespace {

using wyn::net::wyn_net_server_info;

// The stored user and password are both "ftp", yet the getters return empty strings because
// enable_password starts as false. Code that wants the login actually in force must use the
// getters, not the members.
TEST(net_server_info_test, defaults_describe_an_anonymous_ftp_login)
{
    const wyn_net_server_info info;
    EXPECT_EQ(info.protocol, wyn::net::protocol_none);
    EXPECT_EQ(info.caption, "");
    EXPECT_EQ(info.host, "");
    EXPECT_EQ(info.port, 21);
    EXPECT_EQ(info.user, "ftp");
    EXPECT_EQ(info.password, "ftp");
    EXPECT_FALSE(info.enable_password);
    EXPECT_FALSE(info.enable_ssl);
    EXPECT_EQ(info.get_user(), "");
    EXPECT_EQ(info.get_password(), "");
}

TEST(net_server_info_test, login_is_handed_out_only_while_enabled)
{
    wyn_net_server_info info;
    info.user = "alice";
    info.password = "s3cret";
    EXPECT_EQ(info.get_user(), "");
    EXPECT_EQ(info.get_password(), "");

    info.enable_password = true;
    EXPECT_EQ(info.get_user(), "alice");
    EXPECT_EQ(info.get_password(), "s3cret");

    // Switching the flag off hides the login but does not wipe it: the members keep their values,
    // so switching it on again would bring the same login back.
    info.enable_password = false;
    EXPECT_EQ(info.get_user(), "");
    EXPECT_EQ(info.get_password(), "");
    EXPECT_EQ(info.user, "alice");
    EXPECT_EQ(info.password, "s3cret");
}

TEST(net_server_info_test, copies_carry_every_member)
{
    wyn_net_server_info source;
    // Each value differs from its default, so a member left out of a copy would show up as the
    // default, for example port 21 instead of 2222. A new member needs a line here and in the
    // loop.
    source.protocol = wyn::net::protocol_sftp;
    source.caption = "build box";
    source.host = "127.0.0.1";
    source.port = 2222;
    source.user = "bob";
    source.password = "pw";
    source.enable_password = true;
    source.enable_ssl = true;

    // Built first and assigned afterwards, so that this goes through the assignment operator,
    // while the next copy goes through the copy constructor.
    wyn_net_server_info assigned;
    assigned = source;
    const wyn_net_server_info constructed(source);
    const wyn_net_server_info* copies[] = {&assigned, &constructed};
    for (const wyn_net_server_info* copy : copies) {
        EXPECT_EQ(copy->protocol, wyn::net::protocol_sftp);
        EXPECT_EQ(copy->caption, "build box");
        EXPECT_EQ(copy->host, "127.0.0.1");
        EXPECT_EQ(copy->port, 2222);
        EXPECT_EQ(copy->user, "bob");
        EXPECT_EQ(copy->password, "pw");
        EXPECT_TRUE(copy->enable_password);
        EXPECT_TRUE(copy->enable_ssl);
        EXPECT_EQ(copy->get_user(), "bob");
    }
    // The copy is independent of its source.
    source.host = "changed";
    EXPECT_EQ(assigned.host, "127.0.0.1");
}

}  // namespace
