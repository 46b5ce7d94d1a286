// The connection editor and the quick-connect dialog: protocols and ports, secured records
// that stay secured, the port range, the address history and the keep choice, and no
// password in the stored history or the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <list>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "core/posix/wyn_posix_filesystem.h"
#include "desktop/dialog_driver.h"
#include "support/fake_services.h"
#include "support/net_stand_in.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/net_connection_dialog.h"
#include "ui/dialogs/quick_connect_dialog.h"
#include "ui/jup_dialog_runners.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

namespace fs = std::filesystem;
using jup_test::when_modal;
using wyn::net::wyn_net_server_info;
namespace net = wyn::net;

wyn_net_server_info record(net::wyn_net_protocol protocol, bool ssl, std::uint16_t port)
{
    wyn_net_server_info info;
    info.protocol = protocol;
    info.enable_ssl = ssl;
    info.caption = "server";
    info.host = "example.org";
    info.port = port;
    return info;
}

class connection_dialog : public ::testing::Test {
protected:
    connection_dialog() { jup_test::test_log().clear(); }

    // Runs the editor on `info`, lets `edit` act, confirms, and answers the result.
    int edit(wyn_net_server_info& info, std::function<void(NetConnectionDialog&)> act)
    {
        when_modal<NetConnectionDialog>([act](NetConnectionDialog& up) {
            act(up);
            up.okButton()->click();
        });
        const wyn::wyn_rect rect{0, 0, 800, 600};
        return run_connection_dialog(dialog, nullptr, &rect, info);
    }

    jup_test::test_registry reg;
    NetConnectionDialog dialog;
};

TEST_F(connection_dialog, a_new_connection_opens_as_anonymous_ftp)
{
    wyn_net_server_info info = record(net::protocol_ftp, false, 21);
    bool user_enabled = true;
    QString user;
    int entry = -1;
    edit(info, [&](NetConnectionDialog& up) {
        entry = up.protocolBox()->currentIndex();
        user_enabled = up.userField()->isEnabled() || up.passwordField()->isEnabled();
        user = up.userField()->text() + up.passwordField()->text();
        EXPECT_TRUE(up.loginButton(NetConnectionDialog::login_anonymous)->isChecked());
        EXPECT_EQ(up.passwordField()->echoMode(), QLineEdit::Password);
    });
    EXPECT_EQ(entry, NetConnectionDialog::entry_ftp);
    EXPECT_FALSE(user_enabled);
    EXPECT_TRUE(user.isEmpty());
    EXPECT_EQ(info.protocol, net::protocol_ftp);
    EXPECT_EQ(info.port, 21);
    EXPECT_FALSE(info.enable_password);
}

TEST_F(connection_dialog, each_protocol_entry_sets_its_port_and_stores_its_protocol)
{
    const struct {
        int entry;
        std::uint16_t port;
        net::wyn_net_protocol protocol;
        bool ssl;
    } cases[] = {
        {NetConnectionDialog::entry_sftp, 22, net::protocol_sftp, false},
        {NetConnectionDialog::entry_ftps, 990, net::protocol_ftps, true},
        {NetConnectionDialog::entry_ftp, 21, net::protocol_ftp, false},
    };
    for (const auto& c : cases) {
        // Start from another entry so that each case is a change.
        wyn_net_server_info info = record(
            c.entry == NetConnectionDialog::entry_sftp ? net::protocol_ftp : net::protocol_sftp,
            false, 4000);
        edit(info, [&](NetConnectionDialog& up) {
            up.protocolBox()->setCurrentIndex(c.entry);
            up.onProtocolChanged(c.entry);
        });
        EXPECT_EQ(info.port, c.port) << c.entry;
        EXPECT_EQ(info.protocol, c.protocol) << c.entry;
        EXPECT_EQ(info.enable_ssl, c.ssl) << c.entry;
    }
}

TEST_F(connection_dialog, secured_records_open_as_ftps_and_stay_secured)
{
    const struct {
        net::wyn_net_protocol protocol;
        bool ssl;
    } cases[] = {{net::protocol_ftps, true}, {net::protocol_ftp, true}};
    for (const auto& c : cases) {
        wyn_net_server_info info = record(c.protocol, c.ssl, 990);
        int entry = -1;
        edit(info, [&](NetConnectionDialog& up) {
            entry = up.protocolBox()->currentIndex();
            up.captionField()->setText(QStringLiteral("renamed"));
        });
        EXPECT_EQ(entry, NetConnectionDialog::entry_ftps) << c.protocol;
        EXPECT_EQ(info.protocol, c.protocol);
        EXPECT_TRUE(info.enable_ssl);
        EXPECT_EQ(info.caption, "renamed");
    }
}

TEST_F(connection_dialog, the_port_is_taken_within_1_to_65535_and_logins_are_kept)
{
    wyn_net_server_info info = record(net::protocol_ftp, false, 21);
    edit(info, [](NetConnectionDialog& up) {
        up.portField()->setValue(70000);
        up.loginButton(NetConnectionDialog::login_password)->setChecked(true);
        up.userField()->setText(QStringLiteral("me"));
        up.passwordField()->setText(QStringLiteral("secret"));
    });
    EXPECT_EQ(info.port, 65535);
    EXPECT_TRUE(info.enable_password);
    EXPECT_EQ(info.get_user(), "me");
    EXPECT_EQ(info.get_password(), "secret");
    EXPECT_EQ(dialog.portField()->minimum(), 1);

    // Back to anonymous: the typed login stays in the record but is not used.
    edit(info, [](NetConnectionDialog& up) {
        up.loginButton(NetConnectionDialog::login_anonymous)->setChecked(true);
    });
    EXPECT_EQ(info.user, "me");
    EXPECT_EQ(info.get_user(), "");
    EXPECT_EQ(info.get_password(), "");

    wyn_net_server_info untouched = record(net::protocol_sftp, false, 22);
    when_modal<NetConnectionDialog>([](NetConnectionDialog& up) {
        up.hostField()->setText(QStringLiteral("changed"));
        up.cancelButton()->click();
    });
    const wyn::wyn_rect rect{};
    EXPECT_EQ(run_connection_dialog(dialog, nullptr, &rect, untouched), 1);
    EXPECT_EQ(untouched.host, "example.org");
}

class quick_connect : public ::testing::Test {
protected:
    quick_connect() { jup_test::test_log().clear(); }

    std::list<std::string> history()
    {
        std::list<std::string> out;
        reg.options.get_values("net.connected_servers", out);
        return out;
    }
    // Confirms `url` (or what the box proposes when empty); `seen` gets the offered items.
    int connect(const std::string& url, bool keep, QStringList* seen = nullptr,
                bool* keep_enabled = nullptr, wyn::net::wyn_net_quick_connect_arg* out = nullptr)
    {
        when_modal<QuickConnectDialog>([=](QuickConnectDialog& up) {
            if (seen)
                for (int i = 0; i < up.urlBox()->count(); ++i) *seen << up.urlBox()->itemText(i);
            if (!url.empty()) up.urlBox()->setEditText(QString::fromStdString(url));
            if (keep_enabled) *keep_enabled = up.keepBox()->isEnabled();
            up.keepBox()->setChecked(keep);
            up.okButton()->click();
        });
        wyn::net::wyn_net_quick_connect_arg arg;
        const int result = run_quick_connect_dialog(dialog, nullptr, arg);
        if (out) *out = arg;
        return result;
    }

    jup_test::config_home home;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    QuickConnectDialog dialog;
};

TEST_F(quick_connect, history_first_most_recent_on_top_at_most_twenty)
{
    reg.options.set_values("net.connected_servers", {"ftp://b", "ftp://a"}, 20);
    QStringList seen;
    bool keep_enabled = true;
    wyn::net::wyn_net_quick_connect_arg arg;
    EXPECT_EQ(connect("ftp://a", true, &seen, &keep_enabled, &arg), 0);
    EXPECT_EQ(seen, (QStringList{"ftp://b", "ftp://a"}));
    // Without the network plug-in nothing can be kept.
    EXPECT_FALSE(keep_enabled);
    EXPECT_FALSE(arg.keep);
    EXPECT_EQ(arg.url, "ftp://a");
    EXPECT_EQ(history(), (std::list<std::string>{"ftp://a", "ftp://b"}));

    for (int i = 0; i < 21; ++i) connect("ftp://host" + std::to_string(i), false);
    const auto kept = history();
    EXPECT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front(), "ftp://host20");
    EXPECT_EQ(kept.back(), "ftp://host1");
}

TEST_F(quick_connect, a_password_never_reaches_the_options_file_or_the_log)
{
    reg.options.init(true);
    wyn::net::wyn_net_quick_connect_arg arg;
    connect("ftp://u:Pw9secret@127.0.0.1", false, nullptr, nullptr, &arg);
    // The command gets the address as typed.
    EXPECT_EQ(arg.url, "ftp://u:Pw9secret@127.0.0.1");
    EXPECT_EQ(history(), std::list<std::string>{"ftp://u@127.0.0.1"});
    reg.options.process_idle();
    const std::string written = jup_test::read_file(reg.options.config_path());
    EXPECT_NE(written.find("ftp://u@127.0.0.1"), std::string::npos);
    EXPECT_EQ(written.find("Pw9secret"), std::string::npos);
    for (const auto& line : jup_test::test_log().messages())
        EXPECT_EQ(line.find("u:Pw9secret"), std::string::npos) << line;
}

class quick_connect_with_network : public quick_connect {
protected:
    jup_test::temp_dir server;
    jup_test::net_stand_in network{reg, server.path()};
};

TEST_F(quick_connect_with_network, saved_connections_follow_the_history_and_are_not_kept_twice)
{
    reg.options.set_values("net.connected_servers", {"ftp://recent"}, 20);
    QStringList seen;
    bool keep_enabled = false;
    connect("ftp://new.example", true, &seen, &keep_enabled);
    EXPECT_EQ(seen, (QStringList{"ftp://recent", "ftp://127.0.0.1:21"}));
    EXPECT_TRUE(keep_enabled);

    // The saved connection's own address offers no keep.
    wyn::net::wyn_net_quick_connect_arg arg;
    connect("ftp://127.0.0.1:21", true, nullptr, &keep_enabled, &arg);
    EXPECT_FALSE(keep_enabled);
    EXPECT_FALSE(arg.keep);
}

}  // namespace
