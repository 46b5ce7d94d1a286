// Saved server connections: the options layout, renumbering, loading what hand-edited or
// earlier files hold, the passwords in the keyring (a fake one, and the real Secret Service
// on a private bus), the need-password question without a keyring, and "inet.shortcut".
#include <gtest/gtest.h>

#include "core/settings/wyn_secret_service_keyring.h"
#include "packers/jup_net/wyn_net_shortcut_provider.h"
#include "support/fake_keyring.h"
#include "support/password_handler.h"
#include "support/secret_service_session.h"
#include "tests/net/net_test_support.h"
#include "tests/net/saved_connections_support.h"

namespace {

using namespace wyn::net;
using jup_test::expect_no_password_anywhere;
using jup_test::password_handler;
using jup_test::test_log;

const std::string c_password = "s3cret!Pw";

// Each test gets its own options, fake keyring and provider. The provider alone can be replaced
// part-way, which stands for a restart: whatever the new one knows must come from the options or
// the keyring.
class SavedConnections : public ::testing::Test {
protected:
    SavedConnections()
    {
        // The log is shared by the whole process, so lines of an earlier test could satisfy a
        // contains() check or trip the password search.
        test_log().clear();
        make_provider();
    }
    // Also called in the middle of a test to play a restart. The options and the keyring stay as
    // they are, and load() has to follow before the saved connections can be expected.
    void make_provider()
    {
        provider = std::make_shared<wyn_net_shortcut_provider>(net.filesystem, keyring);
        net.filesystem->init(provider);
    }
    wyn::wyn_options_face& options() { return net.registry.options; }
    // Gives the text the options should hold for a user name. Comparing it with a stored value
    // works because the same input scrambles to the same text each time.
    std::string scrambled(const std::string& plain)
    {
        std::string out;
        net.registry.security_storage.crypt({}, plain, out);
        return out;
    }
    // Has to be called before new_shortcut() or edit_shortcut(). The edit receives the record as
    // the provider filled it in, so it can check the proposed values before changing them. One
    // call answers one dialog; a dialog opened with no answer left counts as cancelled.
    void answer_edit(std::function<void(wyn_net_server_info&)> edit)
    {
        net.registry.dialogs.controller.answer_dialog<wyn_net_server_info>(0, std::move(edit));
    }
    std::string kept(const std::string& service, const std::string& account)
    {
        const auto it = keyring->items.find({service, account});
        return it == keyring->items.end() ? "<none>" : it->second;
    }
    // Keeps the provider's order, which the load test compares with the order of the options.
    std::vector<std::string> hosts()
    {
        std::vector<std::string> out;
        for (const auto& connection : provider->connections())
            out.push_back(connection->get_info().host);
        return out;
    }

    // Declared before the provider, so it is built first and outlives the provider pointer below.
    jup_test::net_fixture net;
    // Shared with the provider, so the kept items survive when make_provider() drops the old one.
    std::shared_ptr<jup_test::fake_keyring> keyring = std::make_shared<jup_test::fake_keyring>();
    std::shared_ptr<wyn_net_shortcut_provider> provider;
};

TEST_F(SavedConnections, NewConnectionIsStoredWithoutItsPassword)
{
    answer_edit([](wyn_net_server_info& info) {
        EXPECT_EQ(info.caption, "New FTP Connection");
        EXPECT_EQ(info.port, 21);
        EXPECT_FALSE(info.enable_password);
        info.caption = "Test";
        info.host = "127.0.0.1";
        info.port = 2121;
        info.user = "tester";
        info.password = c_password;
        info.enable_password = true;
    });
    const auto shortcut = provider->new_shortcut(nullptr, {});
    ASSERT_TRUE(shortcut);
    // The path names user, host and port but leaves the password out. The port shows because 2121
    // is not FTP's 21; with the default port it is left off.
    EXPECT_EQ(shortcut->get_path(), "ftp://tester@127.0.0.1:2121");
    EXPECT_EQ(shortcut->get_caption(), "Test");
    EXPECT_EQ(shortcut->get_flags(), 30u);

    // Children are numbered from one with four digits, so the first connection is 0001.
    const std::string key = "net_connections.0001";
    // Here and below the fallback differs from the expected value ("?", 0, or the opposite bool),
    // so a key that was never written fails the check.
    EXPECT_EQ(options().get_string(key + ".caption", "?"), "Test");
    EXPECT_EQ(options().get_string(key + ".host", "?"), "127.0.0.1");
    EXPECT_EQ(options().get_value_int(key + ".port", 0), 2121);
    // Plain FTP is stored as 1; the FTPS test below expects 3.
    EXPECT_EQ(options().get_value_int(key + ".proto", 0), 1);
    EXPECT_EQ(options().get_string(key + ".user", "?"), scrambled("tester"));
    // The key is written but empty. A missing key would give "?".
    EXPECT_EQ(options().get_string(key + ".password", "?"), "");
    EXPECT_TRUE(options().get_value_bool(key + ".enable_password", false));
    EXPECT_FALSE(options().get_value_bool(key + ".use_ssl", true));
    EXPECT_TRUE(test_log().contains("store net config: done, 1 connections stored"));
    // The keyring entry is found by scheme, host and port as the service and by the user as the
    // account, so a change to any of these means a different entry.
    EXPECT_EQ(kept("ftp://127.0.0.1:2121", "tester"), c_password);
    expect_no_password_anywhere(options(), c_password);

    // A restart reads it back; the password comes from the keyring when it is used.
    make_provider();
    provider->load();
    ASSERT_EQ(provider->connections().size(), 1u);
    const auto& loaded = *provider->connections().front();
    EXPECT_EQ(loaded.get_info().user, "tester");
    // Loading leaves the password out of the record. get_connect_info() below fills it into the
    // separate copy in info.
    EXPECT_EQ(loaded.get_info().password, "");
    password_handler handler;
    wyn_net_server_info info;
    ASSERT_TRUE(provider->get_connect_info(loaded, handler, info));
    EXPECT_EQ(info.password, c_password);
    EXPECT_TRUE(handler.asked.empty());

    // A cancelled dialog changes nothing.
    EXPECT_FALSE(provider->new_shortcut(nullptr, {}));
    EXPECT_EQ(provider->connections().size(), 1u);
}

TEST_F(SavedConnections, FtpsConnectionKeepsProtocolAndTls)
{
    answer_edit([](wyn_net_server_info& info) {
        info.protocol = protocol_ftps;
        info.host = "127.0.0.1";
        info.port = 990;
        info.enable_ssl = true;
    });
    ASSERT_TRUE(provider->new_shortcut(nullptr, {}));
    // The protocol number and the TLS switch are separate keys, and both have to survive the
    // store.
    EXPECT_EQ(options().get_value_int("net_connections.0001.proto", 0), 3);
    EXPECT_TRUE(options().get_value_bool("net_connections.0001.use_ssl", false));
    // An anonymous connection is stored with an empty user.
    EXPECT_EQ(options().get_string("net_connections.0001.user", "?"), scrambled(""));
}

TEST_F(SavedConnections, DeleteRenumbersAndForgetsThePassword)
{
    // Each host gets its own password, "pw-a.example" and so on, so an entry kept under the wrong
    // host would show.
    for (const std::string host : {"a.example", "b.example", "c.example"})
        ASSERT_TRUE(provider->add_shortcut_url("ftp://u:pw-" + host + "@" + host + "/"));
    EXPECT_EQ(keyring->items.size(), 3u);
    // Neither the URL's closing slash nor the default port is part of the service name.
    EXPECT_EQ(kept("ftp://b.example", "u"), "pw-b.example");
    std::list<std::string> children;
    options().get_entries(c_net_connections_key, children);
    EXPECT_EQ(children, (std::list<std::string>{"0001", "0002", "0003"}));

    // A copy of the pointer, not a reference into the list, so it stays valid after the delete and
    // can be passed in a second time.
    const auto second = *std::next(provider->connections().begin());
    EXPECT_TRUE(provider->delete_shortcut(second));
    // The connection is no longer in the list, so deleting it again reports false.
    EXPECT_FALSE(provider->delete_shortcut(second));
    children.clear();
    options().get_entries(c_net_connections_key, children);
    // Deleting closes the gap: c.example moves from 0003 to 0002, and the old 0003 must go, or the
    // next load would find it twice.
    EXPECT_EQ(children, (std::list<std::string>{"0001", "0002"}));
    EXPECT_EQ(options().get_string("net_connections.0002.host", "?"), "c.example");
    EXPECT_EQ(
        keyring->items.count(std::make_pair(std::string("ftp://b.example"), std::string("u"))), 0u);
    // The deleted host is searched for too, since its password must not linger in the options or
    // the log.
    for (const std::string host : {"a.example", "b.example", "c.example"})
        expect_no_password_anywhere(options(), "pw-" + host);
}

TEST_F(SavedConnections, EditMovesThePasswordToTheNewKey)
{
    ASSERT_TRUE(provider->add_shortcut_url("sftp://ann:" + c_password + "@h.example/"));
    answer_edit([](wyn_net_server_info& info) {
        // The dialog sees the kept password.
        EXPECT_EQ(info.password, c_password);
        info.user = "bob";
        info.port = 2222;
    });
    EXPECT_TRUE(provider->edit_shortcut(provider->connections().front(), nullptr, {}));
    EXPECT_EQ(
        keyring->items.count(std::make_pair(std::string("sftp://h.example"), std::string("ann"))),
        0u);
    EXPECT_EQ(kept("sftp://h.example:2222", "bob"), c_password);
    EXPECT_EQ(provider->connections().front()->get_path(), "sftp://bob@h.example:2222");

    // Cancel: nothing changes.
    EXPECT_FALSE(provider->edit_shortcut(provider->connections().front(), nullptr, {}));
    // No answer was queued for the second dialog, so it counts as cancelled and the first edit
    // stands.
    EXPECT_EQ(provider->connections().front()->get_path(), "sftp://bob@h.example:2222");
}

TEST_F(SavedConnections, LoadKeepsTheOrderOfTheOptionsAndSurvivesBadEntries)
{
    // Written with gaps and out of numeric order, as a hand-edited file might be.
    options().set_string("net_connections.0007.host", "seven");
    options().set_string("net_connections.0007.user", scrambled("u7"));
    options().set_string("net_connections.0007.password", "");
    // No user and no password: the defaults do not unscramble, which loses nothing else.
    options().set_string("net_connections.0002.host", "two");
    options().set_value_int("net_connections.0002.port", 2121);
    provider->load();
    std::list<std::string> children;
    options().get_entries(c_net_connections_key, children);
    // The expected order is read from the options themselves, so the test holds whether they list
    // children sorted or as written.
    std::vector<std::string> expected_hosts;
    for (const auto& child : children) expected_hosts.push_back(child == "0007" ? "seven" : "two");
    EXPECT_EQ(hosts(), expected_hosts);
    const auto two = provider->get_shortcut_by_url("ftp://two:2121");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->get_info().user, "");
    // Missing keys take load defaults: the caption becomes "unknown" and enable_password becomes
    // true, unlike the false a new connection's dialog starts with.
    EXPECT_EQ(two->get_info().caption, "unknown");
    EXPECT_TRUE(two->get_info().enable_password);
    EXPECT_TRUE(test_log().contains("load net config: ready, 2 connections loaded"));
    EXPECT_TRUE(
        test_log().contains("load net config: an unreadable user or password is taken as empty"));

    // The next store renumbers them in the same order.
    provider->store();
    children.clear();
    options().get_entries(c_net_connections_key, children);
    EXPECT_EQ(children, (std::list<std::string>{"0001", "0002"}));
    // 0001 now belongs to whichever entry was listed first, so renumbering must not reorder the
    // connections.
    EXPECT_EQ(options().get_string("net_connections.0001.host", "?"), expected_hosts[0]);
}

TEST_F(SavedConnections, OldScrambledPasswordMovesToTheKeyringOnce)
{
    const std::string old = scrambled(c_password);
    options().set_string("net_connections.0001.host", "h.example");
    options().set_string("net_connections.0001.user", scrambled("ann"));
    options().set_string("net_connections.0001.password", old);

    // With the keyring down at load there is nowhere to move the password, so the settings file
    // has to keep its only copy.
    keyring->up = false;
    provider->load();
    EXPECT_EQ(options().get_string("net_connections.0001.password", "?"), old);
    EXPECT_TRUE(test_log().contains(
        "load net config: no keyring, 1 saved passwords stay in the settings file as they were"));
    // Stored again, the old text is written back unchanged, never scrambled anew.
    provider->store();
    // Compared with the exact original text: scrambling it a second time would make the password
    // unreadable to a later load.
    EXPECT_EQ(options().get_string("net_connections.0001.password", "?"), old);
    // Known for this run: connecting needs no question.
    password_handler handler;
    wyn_net_server_info info;
    ASSERT_TRUE(provider->get_connect_info(*provider->connections().front(), handler, info));
    // The password was unscrambled at load and is held in memory, although it could not be moved.
    EXPECT_EQ(info.password, c_password);

    keyring->up = true;
    // Cleared so that the message checked below can only come from the second load.
    test_log().clear();
    make_provider();
    provider->load();
    // The move happens in load() itself; no store() is called here.
    EXPECT_EQ(options().get_string("net_connections.0001.password", "?"), "");
    EXPECT_EQ(kept("ftp://h.example", "ann"), c_password);
    EXPECT_TRUE(test_log().contains(
        "load net config: 1 saved passwords moved from the settings file to the keyring"));
    // The scrambled form is among those searched for, so the old text left under any key would
    // fail this.
    expect_no_password_anywhere(options(), c_password);
}

TEST_F(SavedConnections, WithoutAKeyringThePasswordIsAskedForEachConnect)
{
    keyring->up = false;
    // Adding succeeds even though the password cannot be kept. It is dropped, not written to the
    // options in scrambled form.
    ASSERT_TRUE(provider->add_shortcut_url("ftp://tester:" + c_password + "@127.0.0.1:2121/"));
    EXPECT_TRUE(keyring->items.empty());
    expect_no_password_anywhere(options(), c_password);

    // A new run knows nothing of it.
    make_provider();
    provider->load();
    // Refers to the object the provider holds, so the provider must not be replaced while this is
    // in use.
    const auto& saved = *provider->connections().front();
    // A handler with no answer set declines the question, which makes get_connect_info() return
    // false.
    password_handler cancel;
    wyn_net_server_info info;
    EXPECT_FALSE(provider->get_connect_info(saved, cancel, info));
    ASSERT_EQ(cancel.asked.size(), 1u);
    EXPECT_EQ(cancel.asked[0].status, wyn::status_need_password);
    EXPECT_EQ(cancel.asked[0].place, wyn::place_network_command);
    EXPECT_EQ(cancel.asked[0].path, "ftp://tester@127.0.0.1:2121");
    // Only abort and retry are offered. The cast gives both sides of the comparison an unsigned
    // type.
    EXPECT_EQ(cancel.asked[0].allowed, unsigned(wyn::action_abort | wyn::action_retry));
    EXPECT_FALSE(provider->connect(provider->connections().front(), wyn::call_sync, cancel));

    password_handler given;
    given.answer = "typed";
    ASSERT_TRUE(provider->get_connect_info(saved, given, info));
    EXPECT_EQ(info.password, "typed");
    // The typed password goes into info alone. The saved record stays empty, so the next connect
    // has to ask again.
    EXPECT_EQ(saved.get_info().password, "");

    // An anonymous connection is never asked for.
    ASSERT_TRUE(provider->add_shortcut_url("ftp://anon.example/"));
    password_handler none;
    // The new connection is appended, so back() is the anonymous one.
    ASSERT_TRUE(provider->get_connect_info(*provider->connections().back(), none, info));
    EXPECT_TRUE(none.asked.empty());
}

TEST_F(SavedConnections, SavedTestAndAddUrl)
{
    options().set_string("net_connections.0001.host", "h");
    options().set_value_bool("net_connections.0001.enable_password", false);
    options().set_string("net_connections.0001.user", "");
    options().set_string("net_connections.0001.password", "");
    options().set_string("net_connections.0002.host", "h");
    options().set_value_int("net_connections.0002.port", 2121);
    options().set_value_bool("net_connections.0002.enable_password", false);
    provider->load();

    const struct {
        const char* url;
        bool exists;
    } rows[] = {
        {"ftp://h", true},          {"ftp://h/pub/x", true}, {"ftp://bob@h", false},
        {"ftp://h:2121/pub", true}, {"ftp://H:2121", false}, {"sftp://h", false},
        {"gopher://h", false},      {"not a url", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(provider->is_shortuct_exists(row.url), row.exists) << row.url;
    EXPECT_TRUE(provider->get_shortcut_by_url("ftp://h:2121"));
    EXPECT_FALSE(provider->get_shortcut_by_url("ftp://H:2121"));

    // The service the host finds answers the same.
    const auto service = get_net_shortcut_service();
    ASSERT_TRUE(service);
    // Only the path differs from the second entry, so this counts as a duplicate and is refused.
    EXPECT_FALSE(service->add_shortcut_url("ftp://h:2121/other"));
    EXPECT_EQ(provider->connections().size(), 2u);
    // The user is part of what identifies a connection, so bob on the same host and port is a new
    // one.
    EXPECT_TRUE(service->add_shortcut_url("ftp://bob:pw@h/"));
    EXPECT_EQ(provider->connections().size(), 3u);
    EXPECT_TRUE(service->is_shortuct_exists("ftp://bob@h/"));
    // A URL carries no caption, so the host serves as one.
    EXPECT_EQ(provider->connections().back()->get_caption(), "h");
    EXPECT_TRUE(test_log().contains("store net config: done, 3 connections stored"));
}

TEST_F(SavedConnections, ProviderConstants)
{
    EXPECT_EQ(provider->get_rank(), 400);
    EXPECT_EQ(provider->get_flags(), 1u);
    EXPECT_EQ(provider->get_type(), wyn::provider_network);
    EXPECT_EQ(provider->get_name(), "Network");
}

// The same flow against gnome-keyring on a private session bus.
TEST(SavedConnectionsSecretService, PasswordLivesInTheSessionKeyring)
{
    // The test runs in two processes. The outer one starts a private bus with its keyring daemon,
    // runs the child against that address and checks only its exit code; the child gets past this
    // block and does the real work. This keeps the user's own keyring out of it.
    if (!jup_test::in_bus_child()) {
        if (!jup_test::secret_service_tools_installed())
            GTEST_SKIP() << "dbus-daemon, gnome-keyring-daemon or gdbus is not installed";
        // Must outlive run_child(), since the child talks to the bus this object holds.
        jup_test::private_session session(true);
        ASSERT_TRUE(session.ready()) << session.daemon_messages();
        EXPECT_EQ(jup_test::run_child(session.address()), 0);
        return;
    }
    test_log().clear();
    jup_test::net_fixture net;
    auto keyring = std::make_shared<wyn::wyn_secret_service_keyring>();
    // Stops here if the service cannot be reached; otherwise the provider would take its path
    // without a keyring and the later checks would mislead.
    ASSERT_TRUE(keyring->available());
    std::string old;
    net.registry.security_storage.crypt({}, "old-" + c_password, old);
    // One entry without a password and one with an old scrambled password, so only the second has
    // something to move.
    net.registry.options.set_string("net_connections.0001.host", "old.example");
    net.registry.options.set_string("net_connections.0001.user", "");
    net.registry.options.set_string("net_connections.0001.password", "");
    net.registry.options.set_string("net_connections.0002.host", "h.example");
    net.registry.options.set_string("net_connections.0002.password", old);
    net.registry.options.set_string("net_connections.0002.user",
                                    wyn::crypt::crypt_wyn_string("ann"));

    auto provider = std::make_shared<wyn_net_shortcut_provider>(net.filesystem, keyring);
    net.filesystem->init(provider);
    provider->load();
    EXPECT_EQ(net.registry.options.get_string("net_connections.0002.password", "?"), "");
    std::string secret;
    // Asks the service directly, not through the provider, to show that the secret really arrived
    // there.
    EXPECT_TRUE(keyring->lookup("ftp://h.example", "ann", secret));
    EXPECT_EQ(secret, "old-" + c_password);

    net.registry.dialogs.controller.answer_dialog<wyn_net_server_info>(
        0, [](wyn_net_server_info& info) {
            info.host = "127.0.0.1";
            info.user = "tester";
            info.password = c_password;
            info.enable_password = true;
        });
    ASSERT_TRUE(provider->new_shortcut(nullptr, {}));

    // A new run: the password is found when the connection is used.
    auto again = std::make_shared<wyn_net_shortcut_provider>(net.filesystem, keyring);
    net.filesystem->init(again);
    again->load();
    // The two entries written by hand plus the new one, which was stored last and is therefore
    // back().
    ASSERT_EQ(again->connections().size(), 3u);
    password_handler handler;
    wyn_net_server_info info;
    ASSERT_TRUE(again->get_connect_info(*again->connections().back(), handler, info));
    EXPECT_EQ(info.password, c_password);
    EXPECT_TRUE(handler.asked.empty());
    expect_no_password_anywhere(net.registry.options, c_password);
    expect_no_password_anywhere(net.registry.options, "old-" + c_password);

    EXPECT_TRUE(again->delete_shortcut(again->connections().back()));
    // Only the result counts here, as secret still holds the text of the earlier lookup.
    EXPECT_FALSE(keyring->lookup("ftp://127.0.0.1", "tester", secret));
}

}  // namespace
