// Files through vsftpd with the host's copy command, plain and over implicit TLS: byte-exact
// round trips in passive and active mode, what the server sees for each file, the order in
// which an active upload starts, and the protected data connections an FTPS server insists on
// (TLS on every data connection, the control connection's session resumed).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "core/commands/wyn_copy_move_command.h"
#include "net/net_test_support.h"
#include "support/command_runner.h"
#include "support/recording_handler.h"

namespace fs = std::filesystem;
using namespace jup_test;
using wyn::command::wyn_copy_move_command;

namespace {

std::string random_bytes(std::size_t size)
{
    std::mt19937_64 random(42);
    std::string data(size, '\0');
    for (auto& byte : data)
        byte = static_cast<char>(random());
    return data;
}

struct transfer_case {
    const char* name;
    bool passive;
    bool tls;
};

class FtpVsftpdTransfers : public ::testing::TestWithParam<transfer_case>,
                           public command_runner {
protected:
    FtpVsftpdTransfers() : ca_(ca_dir_.path()), trust_(ca_.cert_path()) {}

    void start()
    {
        vsftpd_settings settings{{"pasv_enable", GetParam().passive ? "YES" : "NO"}};
        if (GetParam().tls) {
            const auto cert = ca_.issue("server", "IP:127.0.0.1");
            settings.insert({{"ssl_enable", "YES"}, {"implicit_ssl", "YES"},
                             {"allow_anon_ssl", "YES"}, {"force_anon_logins_ssl", "YES"},
                             {"force_anon_data_ssl", "YES"}, {"require_ssl_reuse", "YES"},
                             {"rsa_cert_file", cert.cert}, {"rsa_private_key_file", cert.key}});
        }
        server = std::make_unique<vsftpd_server>(settings);
        net_.connect(reg, url("/"), handler);
        ASSERT_TRUE(net_.session) << server->wire();
        netfs = net_.netfs;
    }
    std::string url(const std::string& path) const
    {
        return std::string(GetParam().tls ? "ftps" : "ftp") + "://127.0.0.1:" +
               std::to_string(server->port) + (path == "/" ? "" : path);
    }
    bool copy(const std::shared_ptr<wyn::command::wyn_command_context>& context)
    {
        return run(std::make_shared<wyn_copy_move_command>(context, wyn::wyn_action::copy_files,
                                                           false));
    }

    temp_dir ca_dir_;
    test_ca ca_;
    trusted_ca trust_;
    std::unique_ptr<vsftpd_server> server;
    recording_handler handler;
    std::shared_ptr<wyn::net::wyn_net_filesystem> netfs;
    registered_session net_;
};

}  // namespace

TEST_P(FtpVsftpdTransfers, FilesRoundTripByteExact)
{
    start();
    const std::string data = random_bytes(1 << 20);
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "down");
    write_file(dir / "src/random.bin", data);
    write_file(dir / "src/empty", "");
    test_log().clear();
    ASSERT_TRUE(copy(context(dir / "src", {"random.bin", "empty"}, url("/pub"), local)));
    EXPECT_EQ(read_file(server->root() + "/pub/random.bin"), data);
    EXPECT_TRUE(fs::exists(server->root() + "/pub/empty"));
    EXPECT_EQ(fs::file_size(server->root() + "/pub/empty"), 0u);
    // The data of an upload starts only once the server announced the transfer and the data
    // connection is open, in whichever order these came.
    const auto messages = test_log().messages();
    std::size_t stor_ready = 0, data_ready = 0, starts = 0;
    for (const auto& message : messages) {
        if (message.find("STOR command is ready to start transfer") != std::string::npos)
            ++stor_ready;
        if (message.find("data connection is ready to start transfer") != std::string::npos)
            ++data_ready;
        if (message.find("*UPLOAD command - the data starts") != std::string::npos) {
            ++starts;
            EXPECT_EQ(stor_ready, starts);
            EXPECT_EQ(data_ready, starts);
        }
    }
    EXPECT_EQ(starts, 2u);

    ASSERT_TRUE(copy(context(url("/pub"), {"random.bin", "empty"}, dir / "down", netfs)));
    EXPECT_EQ(read_file(dir / "down/random.bin"), data);
    EXPECT_TRUE(fs::exists(dir / "down/empty"));
    EXPECT_EQ(fs::file_size(dir / "down/empty"), 0u);
    EXPECT_TRUE(asked().empty());

    // Each download on the wire: image type, its size, the data connection, the file.
    const std::string wire = server->wire();
    const std::string mode = GetParam().passive ? "\"PASV\"" : "\"PORT 127,0,0,1,";
    for (const char* name : {"random.bin", "empty"}) {
        SCOPED_TRACE(name);
        const auto retr = wire.find(std::string("\"RETR /pub/") + name + "\"");
        ASSERT_NE(retr, std::string::npos) << wire;
        const auto size = wire.rfind(std::string("\"SIZE /pub/") + name + "\"", retr);
        ASSERT_NE(size, std::string::npos) << wire;
        const auto type = wire.rfind("\"TYPE I\"", size);
        const auto data_mode = wire.find(mode, size);
        EXPECT_NE(type, std::string::npos);
        EXPECT_LT(data_mode, retr);
    }
    if (GetParam().tls) {
        EXPECT_NE(wire.find("\"PBSZ 0\""), std::string::npos) << wire;
        EXPECT_NE(wire.find("\"PROT P\""), std::string::npos) << wire;
    }
}

// Existing targets both ways: skip keeps both files, "overwrite all" is asked once for every
// file and replaces each whole (no temporary name stays in the folder), a download onto a
// local file asks too.
TEST_P(FtpVsftpdTransfers, ExistingTargetsAreAskedAbout)
{
    const std::vector<std::string> names{"f1", "f2", "f3"};
    start();
    const std::string pub = server->root() + "/pub";
    fs::create_directories(dir / "src");
    for (const auto& name : names) {
        write_file(pub + "/" + name, "old " + name);
        write_file(dir / ("src/" + name), "new " + name);
    }
    answer({wyn::action_skip});
    ASSERT_TRUE(copy(context(dir / "src", {"f1"}, url("/pub"), local)));
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
    EXPECT_EQ(read_file(pub + "/f1"), "old f1");
    EXPECT_EQ(read_file(dir / "src/f1"), "new f1");

    reg.dialogs.questions.clear();
    answer({wyn::action_overwrite_all});
    ASSERT_TRUE(copy(context(dir / "src", {"f1", "f2", "f3"}, url("/pub"), local)));
    EXPECT_EQ(asked().size(), 1u);
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(pub))
        listed.push_back(entry.path().filename().string());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);
    for (const auto& name : names)
        EXPECT_EQ(read_file(pub + "/" + name), "new " + name);

    reg.dialogs.questions.clear();
    write_file(dir / "src/f1", "local");
    answer({wyn::action_skip});
    ASSERT_TRUE(copy(context(url("/pub"), {"f1"}, dir / "src", netfs)));
    EXPECT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_path_is_exist});
    EXPECT_EQ(read_file(dir / "src/f1"), "local");
    reg.dialogs.questions.clear();
    answer({wyn::action_overwrite});
    ASSERT_TRUE(copy(context(url("/pub"), {"f1"}, dir / "src", netfs)));
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_EQ(read_file(dir / "src/f1"), "new f1");
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpVsftpdTransfers,
                         ::testing::Values(transfer_case{"Passive", true, false},
                                           transfer_case{"Active", false, false},
                                           transfer_case{"PassiveTls", true, true},
                                           transfer_case{"ActiveTls", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });
