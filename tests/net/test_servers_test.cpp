// The helpers every network test stands on: a free port, a server started and stopped by its
// PID, and a throw-away authority whose certificates a TLS client accepts or refuses.
#include <gtest/gtest.h>

#include "support/test_servers.h"
#include "support/test_support.h"

namespace {

// Returns the exit status of s_client. Without -verify_return_error it would carry on after a
// failed check and could still end with 0; -verify_ip also requires the certificate to name
// 127.0.0.1.
int verify_with_openssl(int port, const std::string& ca_file)
{
    return jup_test::run_command({"openssl", "s_client", "-connect",
                                  "127.0.0.1:" + std::to_string(port), "-CAfile", ca_file,
                                  "-verify_return_error", "-verify_ip", "127.0.0.1"});
}

TEST(TestServers, HttpsServerWithTheTestAuthorityIsTrustedAndASelfSignedOneIsNot)
{
    jup_test::temp_dir dir;
    jup_test::test_ca ca(dir.path());
    const auto good = ca.issue("good", "IP:127.0.0.1,DNS:localhost");
    // It names the same address as the good one, so a refusal comes from its missing issuer and
    // not from a wrong name.
    const auto stranger = ca.self_signed("stranger", "IP:127.0.0.1");

    struct row {
        jup_test::test_ca::issued cert;
        int expected_status;
    };
    for (const row& r : {row{good, 0}, row{stranger, 1}}) {
        const int port = jup_test::free_port();
        jup_test::server_process server({jup_test::system_python(),
                                         jup_test::net_script("https_server.py"), "--port",
                                         std::to_string(port), "--dir", dir.path(), "--cert",
                                         r.cert.cert, "--key", r.cert.key},
                                        dir / "server.log");
        ASSERT_TRUE(jup_test::wait_for_port(port)) << r.cert.cert;
        // Only zero against non-zero is compared: the 1 in the stranger's row stands for any
        // failing status.
        EXPECT_EQ(verify_with_openssl(port, ca.cert_path()) != 0, r.expected_status != 0)
            << r.cert.cert;
        // Stopped by hand, ahead of the destructor, so that running() can still be asked.
        server.stop();
        EXPECT_FALSE(server.running());
    }
}

TEST(TestServers, StoppedServerFreesItsPort)
{
    jup_test::temp_dir dir;
    const int port = jup_test::free_port();
    {
        jup_test::server_process server({jup_test::system_python(),
                                         jup_test::net_script("https_server.py"), "--port",
                                         std::to_string(port), "--dir", dir.path()});
        // Without this wait the last check would also pass for a server that never came up.
        ASSERT_TRUE(jup_test::wait_for_port(port));
    }
    // The server object went out of scope above, so its destructor alone has to free the port.
    EXPECT_FALSE(jup_test::wait_for_port(port, std::chrono::milliseconds(200)));
}

}  // namespace
