// The places list over the network plug-in as the program loads it: going to a saved server
// whose password no keyring keeps asks for the password; the answer logs in to the server,
// a cancel leaves it unconnected and the list open. An FTPS connection made in the connection
// editor is saved secured and reaches vsftpd over implicit TLS. Drawing the list never logs
// in to a bookmarked server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/services/wyn_bookmark_shortcut_provider.h"
#include "desktop/dialog_driver.h"
#include "support/fake_keyring.h"
#include "support/fake_services.h"
#include "support/ftp_servers.h"
#include "support/qt_test_app.h"
#include "support/recording_handler.h"
#include "support/test_support.h"
#include "ui/dialogs/choose_drive.h"
#include "ui/dialogs/net_connection_dialog.h"
#include "ui/dialogs/shortcut_view.h"
#include "ui/jup_dialog_runners.h"

namespace {

// The value is not read. The call matters because it runs during static initialisation, so the Qt
// application is registered before the first test builds a widget.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using jup_test::when_modal;
using drive_arg = wyn::command::wyn_choose_drive_arg;

const std::string c_password = "s3cret!Pw";

// The scripted dialogs, but the connection editor is the program's own.
class editor_controller : public wyn::macos::jup_scripted_dialogs_controller {
public:
    int edit_connection(wyn::net::wyn_net_server_info& info, void*,
                        const wyn::wyn_rect* rect) override
    {
        // The parent handed in by the caller is dropped and the dialog runs without one. The call
        // blocks until the editor closes, so whoever triggers it must have scheduled the clicks
        // beforehand.
        return run_connection_dialog(editor, nullptr, rect, info);
    }
    NetConnectionDialog editor;
};

// Each test gets its own server, registry and list dialog. The constructor body saves one
// connection and loads the plug-in. The destructor body disconnects while the members are still
// alive, since C++ destroys members only after that body has run.
class places_with_saved_server : public ::testing::Test {
protected:
    places_with_saved_server()
    {
        // The log is shared by the tests of the process. Clearing it here makes the later search
        // for the password cover this test alone.
        jup_test::test_log().clear();
        // A desktop session without a keyring.
        keyring->up = false;
        reg.registry.external_services.register_service(keyring, wyn::c_keyring_service_name);
        // tester's connection to the server, saved by an earlier run.
        const std::string key = "net_connections.0001";
        std::string user;
        // The user name is stored in the form crypt() returns, not as plain text, so the saved
        // entry has to be decrypted before the place can show "tester".
        reg.security_storage.crypt({}, "tester", user);
        reg.options.set_string(key + ".caption", "Server");
        reg.options.set_string(key + ".host", "127.0.0.1");
        reg.options.set_value_int(key + ".port", server.port);
        reg.options.set_value_int(key + ".proto", 1);
        reg.options.set_string(key + ".user", user);
        // An empty password with enable_password set is the state under test: the entry wants a
        // password, but neither the options nor the keyring can supply one.
        reg.options.set_string(key + ".password", "");
        reg.options.set_value_bool(key + ".enable_password", true);
        reg.options.set_value_bool(key + ".use_ssl", false);

        // The plug-in is copied into a fresh directory, so the manager finds the network plug-in
        // there and nothing else.
        std::filesystem::copy_file(std::string(std::getenv("JUP_BIN_DIR")) + "/jup_net.so",
                                   plugins / "jup_net.so");
        reg.filesystem_man.set_plugin_dir(plugins.path());
        // This comes last: the keyring service, the saved connection and the plug-in directory are
        // all in place before the plug-in is loaded.
        reg.filesystem_man.init();
    }
    ~places_with_saved_server() override
    {
        // The FTPS test installs a controller that lives in its own body and is gone by now. The
        // registry's own controller has to be back before the unmounting below can reach a dialog.
        reg.dialogs.set_controller(&reg.dialogs.controller);
        jup_test::recording_handler handler;
        auto network = reg.filesystem_man.get_by_path(path, handler);
        if (!network) return;
        // The places are listed afresh, and those flagged as connected are unmounted, including an
        // ftps one: the file system looked up by the ftp path serves both. The idle step follows
        // the unmounts, while the server still runs.
        for (const auto& place : network_places())
            if (place->get_flags() & wyn::shortcut_connected)
                network->unmount_volume(place->get_path(), handler);
        network->on_idle();
    }

    // Each call builds a new list from the network providers, so flags read through it show the
    // state at that moment and not the one from an earlier call.
    wyn::wyn_shortcut_list network_places()
    {
        wyn::wyn_shortcut_list places;
        for (const auto& provider : reg.shortcut_man.get_list())
            if (provider->get_type() == wyn::provider_network) provider->add_shortcuts(places);
        return places;
    }
    // The flags the network place of `place_path` has now; 0 when there is none.
    unsigned flags(const std::string& place_path)
    {
        for (const auto& place : network_places())
            if (place->get_path() == place_path) return place->get_flags();
        return 0;
    }
    unsigned flags() { return flags(path); }
    // Opens the list on the saved server and presses OK on it; tells whether the list was
    // still open afterwards (it is then cancelled).
    int go_to_server(bool& open_after, drive_arg& chosen)
    {
        // The saved server's path goes in as the starting place, and the callback first checks
        // that the list selected that row. Otherwise OK would act on another place.
        chosen = drive_arg{path, {0, 0, 800, 600}, false};
        when_modal<ChooseDrive>([&](ChooseDrive& up) {
            EXPECT_EQ(up.view()->targetByRow(up.view()->selectedRow())->get_path(), path);
            // The click returns only after the connection attempt and any scripted question are
            // over, so isVisible() on the next line already tells how it went.
            up.okButton()->click();
            open_after = up.isVisible();
            // A list that stayed open must be closed here, or the modal call below would never
            // return. The result is then 1 instead of 0.
            if (open_after) up.cancelButton()->click();
        });
        return run_choose_drive_dialog(*dialog, nullptr, chosen);
    }
    void expect_one_password_question()
    {
        std::lock_guard lock(reg.dialogs.mutex);
        // ASSERT leaves only this helper, not the calling test, but it keeps the access to the
        // first question from running on an empty list. The exact count also catches a question
        // asked twice.
        ASSERT_EQ(reg.dialogs.questions.size(), 1u);
        const auto& question = reg.dialogs.questions[0]->exception;
        EXPECT_EQ(question.get_status(), wyn::status_need_password);
        EXPECT_EQ(question.get_place(), wyn::place_network_command);
        EXPECT_EQ(question.get_path(), path);
    }

    // Members are initialised in this order, whatever the constructor body says. The server comes
    // first because the path needs its port, and destruction in reverse removes the dialog and the
    // registry before the server goes away.
    jup_test::ftp_server server{{"--login", "tester:" + c_password}};
    const std::string path = "ftp://tester@127.0.0.1:" + std::to_string(server.port);
    jup_test::temp_dir plugins;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    std::shared_ptr<jup_test::fake_keyring> keyring = std::make_shared<jup_test::fake_keyring>();
    std::unique_ptr<ChooseDrive> dialog = std::make_unique<ChooseDrive>();
};

TEST_F(places_with_saved_server, the_password_is_asked_and_its_answer_logs_in)
{
    EXPECT_EQ(flags(), 30u);
    // The answer has two parts, the chosen action and the properties it carries. Both are queued
    // before the list opens, because the modal call leaves no later chance to add them.
    reg.dialogs.answers.push_back(wyn::action_retry);
    reg.dialogs.controller.answer_properties.push_back(
        {{wyn::property_password, std::any(c_password)}});
    // Starts as the opposite of the expected value, so the test fails if the callback never ran.
    bool open_after = true;
    drive_arg chosen;
    EXPECT_EQ(go_to_server(open_after, chosen), 0);
    EXPECT_FALSE(open_after);
    // The path went in with the same value, so this shows that logging in did not add the password
    // or a folder to it.
    EXPECT_EQ(chosen.path, path);
    expect_one_password_question();
    // The whole flag word is compared, 30 before and 7 after, so a change in any single bit fails
    // the test.
    EXPECT_EQ(flags(), 7u);
    EXPECT_NE(server.log().find("USER 'tester' logged in"), std::string::npos);
    EXPECT_FALSE(jup_test::test_log().contains(c_password));
}

TEST_F(places_with_saved_server, a_cancelled_question_connects_nothing_and_keeps_the_list_open)
{
    reg.dialogs.answers.push_back(wyn::action_abort);
    bool open_after = false;
    drive_arg chosen;
    // The 1 comes from the helper's click on Cancel. Aborting the password question alone does not
    // end the list.
    EXPECT_EQ(go_to_server(open_after, chosen), 1);
    EXPECT_TRUE(open_after);
    expect_one_password_question();
    EXPECT_EQ(flags(), 30u);
    EXPECT_EQ(server.log().find("USER 'tester'"), std::string::npos);
}

}  // namespace

TEST_F(places_with_saved_server, an_ftps_connection_made_in_the_editor_reaches_vsftpd)
{
    jup_test::temp_dir dir;
    jup_test::test_ca ca(dir.path());
    jup_test::trusted_ca trust(ca.cert_path());
    const auto cert = ca.issue("server", "IP:127.0.0.1");
    // No user is entered in the editor, so the login is anonymous, and the anonymous TLS switches
    // are the ones that count here.
    jup_test::vsftpd_server vsftpd(jup_test::vsftpd_settings{{"ssl_enable", "YES"},
                                                             {"implicit_ssl", "YES"},
                                                             {"allow_anon_ssl", "YES"},
                                                             {"force_anon_logins_ssl", "YES"},
                                                             {"force_anon_data_ssl", "NO"},
                                                             {"require_ssl_reuse", "NO"},
                                                             {"rsa_cert_file", cert.cert},
                                                             {"rsa_private_key_file", cert.key}});
    const std::string secure = "ftps://127.0.0.1:" + std::to_string(vsftpd.port);
    editor_controller controller;
    reg.dialogs.set_controller(&controller);

    drive_arg chosen{"", {0, 0, 800, 600}, false};
    bool saved_selected = false;
    when_modal<ChooseDrive>([&](ChooseDrive& up) {
        // The editor's callback is scheduled before the New button is clicked, because that click
        // stays inside the editor's own modal loop until the editor closes.
        when_modal<NetConnectionDialog>([&](NetConnectionDialog& editor) {
            editor.protocolBox()->setCurrentIndex(NetConnectionDialog::entry_ftps);
            // The handler is called directly, so the test does not rely on setCurrentIndex() to
            // trigger it. The fields are filled afterwards, so nothing the handler sets can
            // replace them.
            editor.onProtocolChanged(NetConnectionDialog::entry_ftps);
            editor.captionField()->setText(QStringLiteral("Secure"));
            editor.hostField()->setText(QStringLiteral("127.0.0.1"));
            editor.portField()->setValue(vsftpd.port);
            editor.okButton()->click();
        });
        up.newButton()->click();
        // Read before OK is clicked, while the list is still open: the new connection must have
        // become the selected row by itself.
        saved_selected = up.view()->targetByRow(up.view()->selectedRow())->get_path() == secure;
        // Offline: OK connects it before the list closes.
        up.okButton()->click();
        // If the connection fails the list stays open. Cancelling it turns that into a failed
        // result check instead of a test that hangs.
        if (up.isVisible()) up.cancelButton()->click();
    });
    EXPECT_EQ(run_choose_drive_dialog(*dialog, nullptr, chosen), 0);
    EXPECT_TRUE(saved_selected);
    EXPECT_EQ(chosen.path, secure);

    // The fixture's entry holds number 0001, so the new one is 0002. The fallback values differ
    // from the expected ones, so a missing key fails as well.
    EXPECT_EQ(reg.options.get_string("net_connections.0002.caption", "?"), "Secure");
    EXPECT_EQ(reg.options.get_value_int("net_connections.0002.proto", 0), 3);
    EXPECT_TRUE(reg.options.get_value_bool("net_connections.0002.use_ssl", false));
    EXPECT_EQ(reg.options.get_value_int("net_connections.0002.port", 0), vsftpd.port);
    // vsftpd speaks nothing but TLS on that port: the login went through it.
    EXPECT_EQ(flags(secure), 7u);
    EXPECT_NE(vsftpd.wire().find("\"USER ftp\""), std::string::npos);
    // No question of any kind came up, neither for a password nor about the certificate.
    EXPECT_TRUE(reg.dialogs.questions.empty());
}

namespace {

// A port on 127.0.0.1 that takes connections into its backlog and never answers them; the
// test accepts afterwards to learn whether anyone came.
class silent_listener {
public:
    silent_listener()
    {
        // Non-blocking, so that visitors() can empty the backlog and return instead of waiting for
        // another client.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname() reads
        // it back. The chain stops at the first failing call, so errno belongs to that one.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no listening socket: " << std::strerror(errno);
        port = ntohs(address.sin_port);
    }
    ~silent_listener()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    // The number of connections that reached the port so far.
    int visitors()
    {
        int count = 0;
        while (true) {
            // The kernel completes connections without an accept, so even a client that has
            // already left is found here. Counted ones are taken off the backlog; a second call
            // counts only newer arrivals.
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) break;
            ::close(client);
            ++count;
        }
        return count;
    }

    int port = 0;

private:
    int fd_ = -1;
};

TEST(places_with_bookmarked_server, drawing_the_list_never_connects_to_the_server)
{
    jup_test::test_log().clear();
    silent_listener listener;
    jup_test::temp_dir plugins;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    std::filesystem::copy_file(std::string(std::getenv("JUP_BIN_DIR")) + "/jup_net.so",
                               plugins / "jup_net.so");
    reg.filesystem_man.set_plugin_dir(plugins.path());
    reg.filesystem_man.init();
    auto bookmarks = std::make_shared<wyn::wyn_bookmark_shortcut_provider>();
    reg.shortcut_man.register_provider(bookmarks);
    // User and password are part of the address, so no missing password could hold back a
    // connection attempt.
    const std::string server = "ftp://tester:pw@127.0.0.1:" + std::to_string(listener.port);
    const struct {
        std::string name, path;
    } marks[] = {{"server", server + "/"}, {"folder", server + "/pub/docs"}};
    for (const auto& mark : marks) {
        // new_shortcut() gets its data from the bookmark dialog, so the answer that fills in name
        // and path has to be queued before the call.
        reg.dialogs.controller.answer_dialog<wyn::wyn_bookmark>(
            0, [&](wyn::wyn_bookmark& b) { b = {mark.name, mark.path}; });
        bookmarks->new_shortcut(nullptr, {});
    }

    for (const bool only_bookmarks : {false, true}) {
        // Filled only in the callback. If that never ran or a bookmark was missing, the comparison
        // with two entries would fail.
        std::vector<unsigned> flags;
        drive_arg arg{"/", {0, 0, 800, 600}, only_bookmarks};
        when_modal<ChooseDrive>([&](ChooseDrive& up) {
            // Painting asks every row for its state, as often as the view likes.
            for (int repaint = 0; repaint < 3; ++repaint) up.grab();
            auto* view = up.view();
            for (int row = 0; row < view->rowCount(); ++row)
                if (view->targetByRow(row)->get_provider().get_type() == wyn::provider_bookmarks)
                    flags.push_back(view->targetByRow(row)->get_flags());
            up.cancelButton()->click();
        });
        auto dialog = std::make_unique<ChooseDrive>();
        EXPECT_EQ(run_choose_drive_dialog(*dialog, nullptr, arg), 1);
        // Listed, offered for editing, and not connected.
        EXPECT_EQ(flags, (std::vector<unsigned>{22u, 22u})) << only_bookmarks;
    }
    // Checked once after both passes, so a connection made by either the full list or the
    // bookmarks-only list is caught.
    EXPECT_EQ(listener.visitors(), 0);
}

}  // namespace
