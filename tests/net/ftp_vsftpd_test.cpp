// FTP and FTPS sessions against vsftpd: anonymous logins with and without a password step,
// numeric-id listings, the UTF8 feature, active mode when passive is off, changes in a
// folder the server's user owns, and implicit TLS with a certificate for this host or for
// another name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "net/net_test_support.h"
#include "packers/jup_net/wyn_ftp_session.h"
#include "support/recording_handler.h"

namespace fs = std::filesystem;
namespace net = wyn::net;
using namespace jup_test;

namespace {

class FtpVsftpd : public ::testing::Test {
protected:
    ~FtpVsftpd() override
    {
        for (const auto& url : urls_)
            if (auto session = fixture.filesystem->get_session_by_path(url))
                session->disconnect();
        fixture.filesystem->on_idle();
    }
    std::shared_ptr<net::ftp::wyn_ftp_session> connect(const std::string& url)
    {
        urls_.push_back(url);
        return std::static_pointer_cast<net::ftp::wyn_ftp_session>(
            fixture.filesystem->connect_session(url, wyn::call_sync, progress, handler));
    }
    std::vector<wyn::wyn_file_list::value_type> list(const std::string& url)
    {
        wyn::wyn_file_list files;
        fixture.filesystem->read_directory(url, files, wyn::call_sync, handler, nullptr);
        return {files.begin(), files.end()};
    }
    bool settle(const std::function<bool()>& done)
    {
        return pump_until(fixture.registry, [&] {
            fixture.filesystem->on_idle();
            return done();
        });
    }

    net_fixture fixture{3000};
    recording_handler handler;
    std::shared_ptr<recording_progress> progress = std::make_shared<recording_progress>();

    std::vector<std::string> urls_;
};

TEST_F(FtpVsftpd, AnonymousLoginsAndNumericIdListings)
{
    for (const bool no_password : {true, false}) {
        SCOPED_TRACE(no_password);
        vsftpd_server server(vsftpd_settings{{"no_anon_password", no_password ? "YES" : "NO"}});
        std::ofstream(fs::path(server.root()) / "pub" / "f.txt") << "12345";
        test_log().clear();
        const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port);
        auto session = connect(url);
        ASSERT_TRUE(session);
        EXPECT_TRUE(test_log().contains("FTP: password complete"));
        const std::string wire = server.wire();
        EXPECT_NE(wire.find("\"USER ftp\""), std::string::npos) << wire;
        EXPECT_EQ(wire.find("\"PASS <password>\"") != std::string::npos, !no_password) << wire;
        EXPECT_NE(wire.find("\"OPTS UTF8 ON\""), std::string::npos) << wire;
        // utf8_filesystem is off: FEAT does not offer UTF8.
        EXPECT_FALSE(session->is_utf8_supported());
        const auto files = list(url + "/pub");
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[1]->path, url + "/pub/f.txt");
        EXPECT_EQ(files[1]->size, 5u);
        session->disconnect();
    }
}

TEST_F(FtpVsftpd, Utf8FilesystemIsOfferedInFeat)
{
    vsftpd_server server(vsftpd_settings{{"utf8_filesystem", "YES"}});
    auto session = connect("ftp://127.0.0.1:" + std::to_string(server.port));
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->is_utf8_supported());
}

TEST_F(FtpVsftpd, ActiveModeWhenPassiveIsOff)
{
    vsftpd_server server(vsftpd_settings{{"pasv_enable", "NO"}});
    std::ofstream(fs::path(server.root()) / "pub" / "f.txt") << "x";
    test_log().clear();
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port);
    ASSERT_TRUE(connect(url));
    const auto files = list(url + "/pub");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(test_log().contains("PASV is failed to connect, use PORT"));
    EXPECT_NE(server.wire().find("\"PORT 127,0,0,1,"), std::string::npos) << server.wire();
}

// vsftpd answers LIST of a missing folder with an empty listing and 226: the listing enters
// the folder first, so a folder that is not there fails, shown, instead of listing empty.
TEST_F(FtpVsftpd, AMissingFolderFailsItsListing)
{
    vsftpd_server server;
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port);
    auto session = connect(url);
    ASSERT_TRUE(session);
    ASSERT_TRUE(settle([&] { return session->get_command_queue().empty(); }));
    const auto files = list(url + "/pub/missing");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0]->flags & wyn::file_flag_parent);
    ASSERT_TRUE(settle([&] {
        std::lock_guard lock(fixture.registry.dialogs.mutex);
        return !fixture.registry.dialogs.reported.empty();
    }));
    EXPECT_EQ(session->get_session_state(), net::session_connected);
    EXPECT_NE(server.wire().find("\"CWD /pub/missing\""), std::string::npos) << server.wire();
    EXPECT_EQ(server.wire().find("\"LIST /pub/missing\""), std::string::npos) << server.wire();
    EXPECT_EQ(list(url + "/pub").size(), 1u);
}

TEST_F(FtpVsftpd, ChangesInAFolderTheServerOwns)
{
    vsftpd_server server;
    const fs::path pub = fs::path(server.root()) / "pub";
    std::ofstream(pub / "f.txt") << "x";
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port);
    ASSERT_TRUE(connect(url));
    list(url + "/pub");
    auto& files = *fixture.filesystem;
    files.make_directory(url + "/pub/new", handler);
    ASSERT_TRUE(settle([&] { return fs::is_directory(pub / "new"); }));
    const std::string wire = server.wire();
    const auto cwd = wire.find("\"CWD /pub\"");
    const auto mkd = wire.find("\"MKD new\"");
    ASSERT_NE(cwd, std::string::npos) << wire;
    ASSERT_NE(mkd, std::string::npos) << wire;
    EXPECT_LT(cwd, mkd);
    ASSERT_TRUE(settle([&] { return server.wire().find("\"LIST /pub\"", mkd) != std::string::npos; }));

    files.rename_file(url + "/pub/f.txt", url + "/pub/g.txt", handler);
    ASSERT_TRUE(settle([&] { return fs::exists(pub / "g.txt"); }));
    ASSERT_TRUE(settle([&] {
        for (const auto& file : list(url + "/pub"))
            if (file->path == url + "/pub/g.txt")
                return true;
        return false;
    }));
    files.delete_file(url + "/pub/g.txt", handler);
    ASSERT_TRUE(settle([&] { return !fs::exists(pub / "g.txt"); }));
    ASSERT_TRUE(settle([&] { return list(url + "/pub").size() == 2u; }));
    files.delete_file(url + "/pub/new", handler);
    ASSERT_TRUE(settle([&] { return !fs::exists(pub / "new"); }));
    EXPECT_TRUE(handler.questions.empty());
}

TEST_F(FtpVsftpd, ImplicitTls)
{
    temp_dir dir;
    test_ca ca(dir.path());
    trusted_ca trust(ca.cert_path());
    const auto good = ca.issue("good", "IP:127.0.0.1");
    const auto other = ca.issue("other", "DNS:other.example");
    for (const auto* cert : {&good, &other}) {
        const bool matches = cert == &good;
        SCOPED_TRACE(matches);
        vsftpd_server server(vsftpd_settings{{"ssl_enable", "YES"}, {"implicit_ssl", "YES"},
                              {"allow_anon_ssl", "YES"}, {"force_anon_logins_ssl", "YES"},
                              {"force_anon_data_ssl", "NO"}, {"require_ssl_reuse", "NO"},
                              {"rsa_cert_file", cert->cert},
                              {"rsa_private_key_file", cert->key}});
        std::ofstream(fs::path(server.root()) / "pub" / "f.txt") << "x";
        const std::string url = "ftps://127.0.0.1:" + std::to_string(server.port);
        handler.questions.clear();
        auto session = connect(url);
        if (matches) {
            ASSERT_TRUE(session);
            EXPECT_EQ(session->get_server_info().protocol, net::protocol_ftps);
            const auto files = list(url + "/pub");
            ASSERT_EQ(files.size(), 2u);
            EXPECT_EQ(files[1]->path, url + "/pub/f.txt");
            EXPECT_NE(server.wire().find("\"USER ftp\""), std::string::npos);
            session->disconnect();
            // A saved FTP record with its TLS switch on speaks TLS from the first byte too.
            net::wyn_net_server_info record;
            record.protocol = net::protocol_ftp;
            record.host = "127.0.0.1";
            record.port = static_cast<std::uint16_t>(server.port);
            record.enable_ssl = true;
            auto saved = fixture.filesystem->connect_session(record, wyn::call_sync, progress,
                                                             handler);
            ASSERT_TRUE(saved);
            const std::string saved_url = "ftp://127.0.0.1:" + std::to_string(server.port);
            urls_.push_back(saved_url);
            EXPECT_EQ(list(saved_url + "/pub").size(), 2u);
            saved->disconnect();
        } else {
            // The handshake fails before any FTP line: a server that can't be trusted.
            EXPECT_FALSE(session);
            ASSERT_EQ(handler.questions.size(), 1u);
            EXPECT_EQ(handler.questions[0].status, wyn::status_error_cant_connect);
            EXPECT_EQ(server.wire().find("USER"), std::string::npos);
        }
    }
}

}  // namespace
