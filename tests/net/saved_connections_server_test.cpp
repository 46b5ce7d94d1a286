// Saved server connections against real servers: a connection made through the connection
// editor is stored without its password and logs in to pyftpdlib with the one the keyring
// keeps, from the places list and from a typed URL; without a keyring the password is asked;
// a live session of an unsaved server is listed and saved by an edit; an FTPS connection
// reaches vsftpd over implicit TLS.
#include <gtest/gtest.h>

#include <list>
#include <set>

#include "core/settings/wyn_keyring.h"
#include "packers/jup_net/wyn_net_session.h"
#include "packers/jup_net/wyn_net_shortcut_provider.h"
#include "support/fake_keyring.h"
#include "support/password_handler.h"
#include "tests/net/net_test_support.h"
#include "tests/net/saved_connections_support.h"

namespace {

namespace net = wyn::net;
using namespace jup_test;

const std::string c_password = "s3cret!Pw";

class SavedConnectionsOnServer : public ::testing::Test {
protected:
    SavedConnectionsOnServer()
    {
        test_log().clear();
        // The settings file of the run, in a fresh configuration folder.
        net.registry.options.init(true);
        // The program's keyring, found by name as the plug-in entry finds it.
        net.registry.registry.external_services.register_service(keyring,
                                                                 wyn::c_keyring_service_name);
        make_provider();
    }
    ~SavedConnectionsOnServer() override
    {
        std::list<std::string> online;
        net.filesystem->get_online_sessions(online);
        for (const auto& url : online)
            if (auto session = net.filesystem->get_session_by_path(url)) session->disconnect();
        net.filesystem->on_idle();
    }

    // A new run of the plug-in: a provider over the same options and keyring.
    void make_provider()
    {
        provider =
            std::make_shared<net::wyn_net_shortcut_provider>(net.filesystem, wyn::get_keyring());
        net.filesystem->init(provider);
    }
    void restart()
    {
        make_provider();
        provider->load();
    }
    void answer_edit(std::function<void(net::wyn_net_server_info&)> edit)
    {
        net.registry.dialogs.controller.answer_dialog<net::wyn_net_server_info>(0, std::move(edit));
    }
    // Saves tester's connection to `server` through the editor, with the password switch on.
    std::shared_ptr<wyn::wyn_shortcut_face> save_tester(const ftp_server& server)
    {
        answer_edit([&](net::wyn_net_server_info& info) {
            info.caption = "Test";
            info.host = "127.0.0.1";
            info.port = static_cast<std::uint16_t>(server.port);
            info.user = "tester";
            info.password = c_password;
            info.enable_password = true;
        });
        return provider->new_shortcut(nullptr, {});
    }
    std::string settings_file()
    {
        net.registry.options.process_idle();
        return read_file(net.registry.options.config_path());
    }
    std::size_t online_count()
    {
        std::list<std::string> online;
        net.filesystem->get_online_sessions(online);
        return online.size();
    }
    std::shared_ptr<net::wyn_net_session> connect_url(const std::string& url,
                                                      wyn::wyn_error_handler& handler)
    {
        return net.filesystem->connect_session(url, wyn::call_sync, progress, handler);
    }
    void disconnect_all()
    {
        std::list<std::string> online;
        net.filesystem->get_online_sessions(online);
        for (const auto& url : online) net.filesystem->get_session_by_path(url)->disconnect();
        net.filesystem->on_idle();
    }
    static std::string tester_url(const ftp_server& server, const std::string& password = {})
    {
        return "ftp://tester" + (password.empty() ? "" : ":" + password) +
               "@127.0.0.1:" + std::to_string(server.port) + "/";
    }

    config_home home;
    net_fixture net{3000};
    std::shared_ptr<fake_keyring> keyring = std::make_shared<fake_keyring>();
    std::shared_ptr<net::wyn_net_shortcut_provider> provider;
    std::shared_ptr<recording_progress> progress = std::make_shared<recording_progress>();
};

TEST_F(SavedConnectionsOnServer, NewConnectionLogsInWithThePasswordFromTheKeyring)
{
    ftp_server server({"--login", "tester:" + c_password});
    ASSERT_TRUE(save_tester(server));

    auto& options = net.registry.options;
    std::list<std::string> children, keys;
    options.get_entries(net::c_net_connections_key, children);
    EXPECT_EQ(children, std::list<std::string>{"0001"});
    const std::string key = "net_connections.0001";
    options.get_entries(key, keys);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
              (std::set<std::string>{"caption", "host", "port", "proto", "user", "password",
                                     "enable_password", "use_ssl"}));
    std::string scrambled_user;
    net.registry.security_storage.crypt({}, "tester", scrambled_user);
    const struct {
        const char* name;
        std::string text;
    } values[] = {
        {"caption", "Test"},
        {"host", "127.0.0.1"},
        {"port", std::to_string(server.port)},
        {"proto", "1"},
        {"user", scrambled_user},
        {"password", ""},
        {"enable_password", "true"},
        {"use_ssl", "false"},
    };
    for (const auto& value : values)
        EXPECT_EQ(options.get_string(key + "." + value.name, "?"), value.text) << value.name;
    EXPECT_EQ(options.get_value_int(key + ".port", 0), server.port);
    EXPECT_EQ(options.get_value_int(key + ".proto", 0), net::protocol_ftp);
    EXPECT_TRUE(options.get_value_bool(key + ".enable_password", false));
    EXPECT_FALSE(options.get_value_bool(key + ".use_ssl", true));
    EXPECT_TRUE(test_log().contains("store net config: done, 1 connections stored"));

    // A new run connects it from the places list: the password comes from the keyring.
    restart();
    ASSERT_EQ(provider->connections().size(), 1u);
    const auto saved = provider->connections().front();
    EXPECT_EQ(saved->get_info().password, "");
    EXPECT_EQ(saved->get_flags(), 30u);
    password_handler handler;
    ASSERT_TRUE(provider->connect(saved, wyn::call_sync, handler));
    EXPECT_TRUE(handler.asked.empty());
    EXPECT_EQ(saved->get_flags(), 7u);
    EXPECT_TRUE(net.filesystem->is_path_connected(tester_url(server)));
    EXPECT_NE(server.log().find("USER 'tester' logged in"), std::string::npos);

    disconnect_all();
    EXPECT_EQ(saved->get_flags(), 30u);
    // A typed URL of the same server and login uses the saved password too.
    const auto session = connect_url(tester_url(server), handler);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->get_session_state(), net::session_connected);
    EXPECT_TRUE(handler.asked.empty());
    EXPECT_EQ(saved->get_flags(), 7u);

    expect_no_password_in(settings_file(), c_password);
    expect_no_password_anywhere(options, c_password);
    for (const auto& entry : progress->snapshot()) expect_no_password_in(entry.first, c_password);
}

// A password the URL carries was typed for this connect: it is the one sent, whichever the
// keyring keeps.
TEST_F(SavedConnectionsOnServer, PasswordInTheUrlWinsOverTheKeptOne)
{
    ftp_server server({"--login", "tester:" + c_password});
    ASSERT_TRUE(save_tester(server));
    const std::string service = "ftp://127.0.0.1:" + std::to_string(server.port);
    const struct {
        const char* kept;
        std::string typed;
        bool logs_in;
    } rows[] = {
        {"stale-password", c_password, true},
        {"s3cret!Pw", "wrong-password", false},
        {"s3cret!Pw", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kept + std::string(" / ") + row.typed);
        restart();
        keyring->items[{service, "tester"}] = row.kept;
        password_handler handler;
        const auto session = connect_url(tester_url(server, row.typed), handler);
        EXPECT_EQ(session != nullptr, row.logs_in);
        if (session) EXPECT_EQ(session->get_session_state(), net::session_connected);
        // Either way there was a password to send: nothing was asked.
        EXPECT_TRUE(handler.asked.empty());
        disconnect_all();
    }
    EXPECT_EQ(keyring->items.size(), 1u);
}

TEST_F(SavedConnectionsOnServer, WithoutAKeyringThePasswordIsAskedAndACancelConnectsNothing)
{
    ftp_server server({"--login", "tester:" + c_password});
    keyring->up = false;
    ASSERT_TRUE(save_tester(server));
    EXPECT_TRUE(keyring->items.empty());
    restart();
    const auto saved = provider->connections().front();
    const std::string path = "ftp://tester@127.0.0.1:" + std::to_string(server.port);

    // From the places list, then from a typed URL without a password.
    for (const bool from_url : {false, true}) {
        SCOPED_TRACE(from_url ? "url" : "places");
        const auto connect = [&](password_handler& handler) {
            if (from_url) return connect_url(tester_url(server), handler) != nullptr;
            return provider->connect(saved, wyn::call_sync, handler);
        };
        password_handler cancel;
        EXPECT_FALSE(connect(cancel));
        ASSERT_EQ(cancel.asked.size(), 1u);
        EXPECT_EQ(cancel.asked[0].status, wyn::status_need_password);
        EXPECT_EQ(cancel.asked[0].place, wyn::place_network_command);
        EXPECT_EQ(cancel.asked[0].path, path);
        EXPECT_EQ(cancel.asked[0].allowed, unsigned(wyn::action_abort | wyn::action_retry));
        EXPECT_EQ(online_count(), 0u);
        EXPECT_EQ(saved->get_flags(), 30u);

        password_handler given;
        given.answer = c_password;
        EXPECT_TRUE(connect(given));
        EXPECT_EQ(given.asked.size(), 1u);
        EXPECT_EQ(online_count(), 1u);
        EXPECT_EQ(saved->get_flags(), 7u);
        disconnect_all();
    }
    // The answer was for those connects only.
    EXPECT_EQ(saved->get_info().password, "");
    EXPECT_TRUE(keyring->items.empty());
    expect_no_password_in(settings_file(), c_password);
    expect_no_password_anywhere(net.registry.options, c_password);
}

TEST_F(SavedConnectionsOnServer, LiveSessionOfAnUnsavedServerIsListedOnceAndSavedByAnEdit)
{
    ftp_server server({"--login", "tester:" + c_password});
    ftp_server other;
    // A saved connection of another server, not connected.
    ASSERT_TRUE(provider->add_shortcut_url("ftp://127.0.0.1:" + std::to_string(other.port)));
    password_handler handler;
    ASSERT_TRUE(connect_url(tester_url(server, c_password), handler));

    const std::string path = "ftp://tester@127.0.0.1:" + std::to_string(server.port);
    const auto listed = [&] {
        wyn::wyn_shortcut_list out;
        provider->add_shortcuts(out);
        return std::vector<std::shared_ptr<wyn::wyn_shortcut_face>>(out.begin(), out.end());
    };
    auto places = listed();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0]->get_flags(), 30u);
    EXPECT_EQ(places[1]->get_path(), path);
    EXPECT_EQ(places[1]->get_caption(), "127.0.0.1");
    EXPECT_EQ(places[1]->get_flags(), 7u);
    EXPECT_EQ(provider->connections().size(), 1u);

    answer_edit([](net::wyn_net_server_info& info) {
        EXPECT_EQ(info.host, "127.0.0.1");
        EXPECT_EQ(info.user, "tester");
        info.caption = "Kept";
    });
    ASSERT_TRUE(provider->edit_shortcut(places[1], nullptr, {}));
    ASSERT_EQ(provider->connections().size(), 2u);
    EXPECT_EQ(net.registry.options.get_string("net_connections.0002.caption", "?"), "Kept");
    EXPECT_EQ(net.registry.options.get_value_int("net_connections.0002.port", 0), server.port);

    // Saved now: listed once, as the saved connection, still connected.
    places = listed();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[1]->get_path(), path);
    EXPECT_EQ(places[1]->get_caption(), "Kept");
    EXPECT_EQ(places[1]->get_flags(), 7u);
    EXPECT_EQ(places[1], provider->connections().back());
    expect_no_password_in(settings_file(), c_password);
    expect_no_password_anywhere(net.registry.options, c_password);
}

TEST_F(SavedConnectionsOnServer, FtpsConnectionReachesVsftpdOverImplicitTls)
{
    temp_dir dir;
    test_ca ca(dir.path());
    trusted_ca trust(ca.cert_path());
    const auto cert = ca.issue("server", "IP:127.0.0.1");
    vsftpd_server server(vsftpd_settings{{"ssl_enable", "YES"},
                                         {"implicit_ssl", "YES"},
                                         {"allow_anon_ssl", "YES"},
                                         {"force_anon_logins_ssl", "YES"},
                                         {"force_anon_data_ssl", "NO"},
                                         {"require_ssl_reuse", "NO"},
                                         {"rsa_cert_file", cert.cert},
                                         {"rsa_private_key_file", cert.key}});

    // What the editor's FTPS entry makes of a new connection: protocol 3, TLS on.
    answer_edit([&](net::wyn_net_server_info& info) {
        info.protocol = net::protocol_ftps;
        info.enable_ssl = true;
        info.caption = "Secure";
        info.host = "127.0.0.1";
        info.port = static_cast<std::uint16_t>(server.port);
    });
    ASSERT_TRUE(provider->new_shortcut(nullptr, {}));
    EXPECT_EQ(net.registry.options.get_value_int("net_connections.0001.proto", 0), 3);
    EXPECT_TRUE(net.registry.options.get_value_bool("net_connections.0001.use_ssl", false));

    restart();
    const auto saved = provider->connections().front();
    EXPECT_EQ(saved->get_info().protocol, net::protocol_ftps);
    EXPECT_TRUE(saved->get_info().enable_ssl);
    password_handler handler;
    ASSERT_TRUE(provider->connect(saved, wyn::call_sync, handler));
    EXPECT_TRUE(handler.asked.empty());
    EXPECT_EQ(saved->get_flags(), 7u);
    const auto session = net.filesystem->get_session_by_path(saved->get_path());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->get_session_state(), net::session_connected);
    EXPECT_EQ(session->get_server_info().protocol, net::protocol_ftps);
    // vsftpd answers nothing but TLS on this port: the login went through it.
    EXPECT_NE(server.wire().find("\"USER ftp\""), std::string::npos);
}

}  // namespace
