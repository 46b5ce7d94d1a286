// Servers that can't be trusted are refused with a text that says which server and what is
// wrong, and nothing is sent after the handshake: certificates of an unknown authority, for
// another host, self-signed (vsftpd, implicit TLS); an SSH host missing from known_hosts,
// whose key the user may accept (then remembered in OpenSSH's format) or not, and a changed
// host key, which is never accepted from the question.
#include <gtest/gtest.h>

#include <filesystem>

#include "net/net_test_support.h"
#include "packers/jup_net/wyn_ssh_keys.h"
#include "sftp_test_support.h"
#include "support/recording_handler.h"

namespace fs = std::filesystem;
namespace net = wyn::net;
using namespace jup_test;

namespace {

// "SHA256:..." of a public key file, as ssh-keygen prints it.
std::string fingerprint_of(const std::string& public_key_file)
{
    std::string out;
    run_command({"ssh-keygen", "-l", "-E", "sha256", "-f", public_key_file}, &out);
    const auto start = out.find("SHA256:");
    return start == std::string::npos ? out : out.substr(start, out.find(' ', start) - start);
}

class ServerTrust : public ::testing::Test {
protected:
    ~ServerTrust() override
    {
        for (const auto& url : urls_)
            if (auto session = fixture.filesystem->get_session_by_path(url))
                session->disconnect();
        fixture.filesystem->on_idle();
    }
    std::shared_ptr<net::wyn_net_session> connect(const std::string& url)
    {
        urls_.push_back(url);
        return fixture.filesystem->connect_session(url, wyn::call_sync, progress, handler);
    }

    net_fixture fixture{5000};
    recording_handler handler;
    std::shared_ptr<recording_progress> progress = std::make_shared<recording_progress>();
    std::vector<std::string> urls_;
};

TEST_F(ServerTrust, CertificatesThatDoNotVerifyAreRefusedWithTheirReason)
{
    temp_dir dir;
    test_ca ca(dir.path());
    temp_dir other_dir;
    test_ca unknown_ca(other_dir.path());
    trusted_ca trust(ca.cert_path());
    const struct {
        const char* name;
        test_ca::issued cert;
        std::string reason;
    } cases[] = {
        {"unknown authority", unknown_ca.issue("stranger", "IP:127.0.0.1"),
         "its certificate is issued by an unknown authority"},
        {"other host", ca.issue("other", "DNS:other.example"),
         "its certificate is made out for another host, not for 127.0.0.1"},
        {"self-signed", ca.self_signed("alone", "IP:127.0.0.1"),
         "its certificate is self-signed, no known authority vouches for it"},
    };
    // OpenSSL is opened by the first TLS handshake.
    EXPECT_FALSE(maps_file("libssl.so"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vsftpd_server server(vsftpd_settings{{"ssl_enable", "YES"}, {"implicit_ssl", "YES"},
                                             {"allow_anon_ssl", "YES"},
                                             {"force_anon_logins_ssl", "YES"},
                                             {"require_ssl_reuse", "NO"},
                                             {"rsa_cert_file", c.cert.cert},
                                             {"rsa_private_key_file", c.cert.key}});
        handler.questions.clear();
        const std::string port = std::to_string(server.port);
        EXPECT_FALSE(connect("ftps://127.0.0.1:" + port));
        ASSERT_EQ(handler.questions.size(), 1u);
        const auto& shown = handler.questions[0];
        EXPECT_EQ(shown.status, wyn::status_error_cant_connect);
        EXPECT_EQ(shown.allowed, unsigned(wyn::action_abort));
        EXPECT_EQ(shown.text.rfind("The server 127.0.0.1:" + port + " is not trusted: " +
                                       c.reason + ".\nCertificate subject: ",
                                   0),
                  0u)
            << shown.text;
        EXPECT_NE(shown.text.find("\nIssued by: CN="), std::string::npos) << shown.text;
        EXPECT_NE(shown.text.find("nothing was sent to the server"), std::string::npos);
        EXPECT_EQ(server.wire().find("USER"), std::string::npos) << server.wire();
    }
    EXPECT_TRUE(maps_file("libssl.so"));
}

class HostKeys : public ::testing::Test {
protected:
    HostKeys() { test_log(); }
    ~HostKeys() override
    {
        if (session)
            session->disconnect();
        fixture.filesystem->on_idle();
    }
    std::shared_ptr<net::wyn_net_session> connect()
    {
        session = connect_sftp_session(fixture, server.port, "root", "", handler);
        if (session && session->get_session_state() != net::session_connected)
            session.reset();
        return session;
    }
    std::string known_hosts() const { return read_file(server.home + "/.ssh/known_hosts"); }
    // Whether sshd saw a login attempt, which comes only after the host key was accepted.
    bool login_attempted() const
    {
        const std::string log = server.log();
        return log.find("userauth-request") != std::string::npos ||
               log.find("Accepted publickey") != std::string::npos;
    }

    sshd_server server;
    net_fixture fixture{5000};
    recording_handler handler;
    std::shared_ptr<net::wyn_net_session> session;
};

TEST_F(HostKeys, AnUnknownHostIsAskedAboutAndRememberedOnlyWhenAccepted)
{
    fs::remove(server.home + "/.ssh/known_hosts");
    const std::string fingerprint = fingerprint_of(server.host_key_pub());
    const std::string name = "[127.0.0.1]:" + std::to_string(server.port);

    // Cancel: nothing is remembered and nothing is sent after the handshake.
    handler.answers = {wyn::action_abort};
    EXPECT_FALSE(connect());
    ASSERT_EQ(handler.questions.size(), 1u);
    const auto asked = handler.questions[0];
    EXPECT_EQ(asked.place, wyn::place_host_key);
    EXPECT_EQ(asked.allowed, unsigned(wyn::action_connect | wyn::action_abort));
    EXPECT_EQ(asked.text.rfind("The authenticity of the server " + name +
                                   " can't be established: it is not among the known hosts (",
                               0),
              0u)
        << asked.text;
    EXPECT_NE(asked.text.find("\nED25519 key fingerprint is " + fingerprint + "."),
              std::string::npos)
        << asked.text;
    EXPECT_FALSE(fs::exists(server.home + "/.ssh/known_hosts"));
    EXPECT_FALSE(login_attempted()) << server.log();

    // Connect and remember: the OpenSSH line is added and the login goes on.
    handler.questions.clear();
    handler.answers = {wyn::action_connect};
    ASSERT_TRUE(connect()) << server.log();
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(known_hosts(), server.known_line(read_file(server.host_key_pub())));
    EXPECT_EQ(fs::status(server.home + "/.ssh/known_hosts").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The next connection asks nothing.
    session->disconnect();
    session.reset();
    handler.questions.clear();
    ASSERT_TRUE(connect());
    EXPECT_TRUE(handler.questions.empty());
    EXPECT_EQ(known_hosts(), server.known_line(read_file(server.host_key_pub())));
}

TEST_F(HostKeys, AChangedHostKeyIsRefusedWithBothFingerprintsAndTheLineToCheck)
{
    const std::string other = server.other_host_key();
    const std::string file = "# mine\n" + server.known_line(other);
    server.write_known_hosts(file);
    handler.answers = {wyn::action_connect};
    EXPECT_FALSE(connect());
    ASSERT_EQ(handler.questions.size(), 1u);
    const auto& shown = handler.questions[0];
    EXPECT_EQ(shown.status, wyn::status_error_cant_connect);
    EXPECT_EQ(shown.allowed, unsigned(wyn::action_abort));
    const std::string name = "[127.0.0.1]:" + std::to_string(server.port);
    const std::string expected =
        "WARNING: the host key of " + name + " has changed!\n"
        "Someone may be intercepting the connection (a man-in-the-middle attack), or the "
        "server's key has been replaced.\n"
        "Known ED25519 key fingerprint: " + fingerprint_of(server.home + "/../other_key.pub") +
        "\nThe server now offers ED25519 key fingerprint: " +
        fingerprint_of(server.host_key_pub()) + "\nCheck the known key in " + server.home +
        "/.ssh/known_hosts:2. The connection is refused.";
    EXPECT_EQ(shown.text, expected);
    EXPECT_EQ(known_hosts(), file);
    EXPECT_FALSE(login_attempted()) << server.log();
}

TEST(SshKeyText, FingerprintsAndKnownHostNamesAsOpenSshWritesThem)
{
    namespace d = wyn::net::ssh::detail;
    EXPECT_EQ(d::known_host_name("h.example", 22), "h.example");
    EXPECT_EQ(d::known_host_name("127.0.0.1", 2222), "[127.0.0.1]:2222");
    // echo -n abc | sha256sum, in unpadded base64.
    EXPECT_EQ(d::sha256_fingerprint("abc"), "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0");
    const std::string samples[] = {"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)};
    for (const std::string& bytes : samples)
        EXPECT_EQ(d::base64_decode(d::base64_encode(bytes)), bytes);
}

}  // namespace
