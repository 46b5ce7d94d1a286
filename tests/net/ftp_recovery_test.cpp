// An FTP server whose connections break under an upload, through a loopback proxy that cuts,
// resets or stalls them, or that crashes and comes back: the upload fails once, named as an
// upload of the server's file; the next copy logs in anew with the credentials of the lost
// session (the panel's address carries no password) and works; no partial file is left on
// the server, neither under the target's name nor staged; a stalled transfer ends within the
// read time-out and a second.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "net/net_test_support.h"
#include "packers/jup_net/wyn_net_session.h"
#include "support/command_runner.h"
#include "support/fault_proxy.h"
#include "support/ftp_servers.h"
#include "support/recording_handler.h"

namespace net = wyn::net;
namespace fs = std::filesystem;
using namespace jup_test;
using wyn::command::wyn_copy_move_command;
using fault = fault_proxy::fault;

namespace {

constexpr int c_read_timeout_ms = 3000;

std::string pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 13 + i / 1021);
    return data;
}

class FtpRecovery : public ::testing::Test, public command_runner {
protected:
    FtpRecovery()
    {
        fs::create_directories(served_);
        fs::create_directories(dir / "src");
        write_file(dir / "src/big.bin", pattern(8 << 20));
        write_file(dir / "src/after.txt", "after the fault");
        start_server();
        net_.connect(reg, "ftp://user:pass@127.0.0.1:" + std::to_string(proxy_->port()) + "/",
                     handler_);
        reg.options.set_value_int(net::c_read_timeout_key, c_read_timeout_ms);
    }

    void start_server()
    {
        server_ = std::make_unique<ftp_server>(std::vector<std::string>{"--root", served_});
        if (proxy_)
            proxy_->set_target(server_->port);
        else
            proxy_ = std::make_unique<fault_proxy>(server_->port, true);
    }
    // The address as a saved panel shows it: the user, no password.
    std::string url(const std::string& path) const
    {
        return "ftp://user@127.0.0.1:" + std::to_string(proxy_->port()) + path;
    }
    bool copy(const std::string& name)
    {
        return run(std::make_shared<wyn_copy_move_command>(
            context(dir / "src", {name}, url("/")), wyn::wyn_action::copy_files, false));
    }
    std::vector<std::string> served_names() const { return names_in(served_); }

    temp_dir served_dir_;
    std::string served_ = served_dir_ / "served";
    std::unique_ptr<ftp_server> server_;
    std::unique_ptr<fault_proxy> proxy_;
    recording_handler handler_;
    registered_session net_;
};

}  // namespace

// Each case breaks the upload of a new 8 MB file once 256 KB of it have passed. The failure
// is asked once, as a write fault of the server's file; the copy after it works; the server
// holds only that file.
TEST_F(FtpRecovery, AnUploadBrokenByTheNetworkOrTheServerIsFollowedByACopyThatWorks)
{
    ASSERT_TRUE(net_.session) << server_->log();
    const std::vector<std::pair<std::string, fault>> strikes = {
        {"cut", fault::cut}, {"reset", fault::reset}, {"stall", fault::stall},
        {"crash", fault::stall}};
    for (const auto& [name, kind] : strikes) {
        SCOPED_TRACE(name);
        {
            std::lock_guard lock(reg.dialogs.mutex);
            reg.dialogs.questions.clear();
            reg.dialogs.reported.clear();
        }
        proxy_->arm(fault::stall, 256 << 10, true);
        answer({wyn::action_skip});
        auto command = std::make_shared<wyn_copy_move_command>(
            context(dir / "src", {"big.bin"}, url("/")), wyn::wyn_action::copy_files, false);
        command->invoke();
        ASSERT_TRUE(pump_until(reg, [&] { return proxy_->fired().has_value(); }));
        const auto fired = *proxy_->fired();
        if (name == "crash") {
            server_->stop();
        } else if (kind != fault::stall) {
            proxy_->break_all(kind);
        }
        ASSERT_TRUE(pump_until(reg, [&] { return !command->is_running(); }));
        const auto ended = std::chrono::steady_clock::now();
        reg.traverse_queue.process_idle();
        if (kind == fault::stall && name == "stall") {
            // One deadline for the whole command, not one per connection in a row.
            EXPECT_LT(ended - fired, std::chrono::milliseconds(c_read_timeout_ms + 2000));
        }
        if (name == "crash") {
            start_server();
            proxy_->break_all(fault::cut);
        }
        {
            std::lock_guard lock(reg.dialogs.mutex);
            ASSERT_EQ(reg.dialogs.questions.size(), 1u);
            const auto& asked = reg.dialogs.questions.front()->exception;
            EXPECT_EQ(asked.get_status(), wyn::status_error_write_data_fault);
            EXPECT_EQ(asked.get_path(), url("/big.bin"));
            EXPECT_TRUE(reg.dialogs.reported.empty()) << reg.dialogs.reported.front();
        }
        // The session's record lends the password the address lacks.
        ASSERT_TRUE(copy("after.txt"));
        EXPECT_EQ(read_file(served_ + "/after.txt"), "after the fault");
        EXPECT_EQ(served_names(), std::vector<std::string>{"after.txt"});
        fs::remove(served_ + "/after.txt");
        for (auto& listed : {"/"})
            if (auto session = net_.netfs->get_session_by_path(url(listed)))
                session->erase_folder_content(listed);
    }
}

// After the control connection was lost, Reload lists the folder through a new session, and
// an address with a trailing slash opens that folder.
TEST_F(FtpRecovery, ReloadAfterALostConnectionListsThroughANewSession)
{
    ASSERT_TRUE(net_.session) << server_->log();
    fs::create_directories(served_ + "/many");
    write_file(served_ + "/many/one.txt", "1");
    // The login's listing of the start folder has arrived.
    ASSERT_TRUE(pump_until(reg, [&] {
        net_.session->on_idle();
        return net_.session->get_command_queue().empty();
    }));
    proxy_->break_all(fault::reset);
    ASSERT_TRUE(pump_until(reg, [&] { return !net_.session->is_live(); }));

    wyn::wyn_file_list listed;
    net_.netfs->read_directory(url("/many"), listed, wyn::call_sync, handler_, nullptr);
    std::vector<std::string> names;
    for (const auto& file : listed)
        names.push_back(file->path);
    EXPECT_EQ(names, (std::vector<std::string>{"..", url("/many/one.txt")}));
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(FtpRecovery, AnAddressWithATrailingSlashOpensThatFolderOnTheFirstConnect)
{
    fs::create_directories(served_ + "/many");
    auto netfs = std::make_shared<net::wyn_net_filesystem>(nullptr);
    const auto file = netfs->create_file_by_path(
        "ftp://user:pass@127.0.0.1:" + std::to_string(server_->port) + "/many/", handler_);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, "ftp://user@127.0.0.1:" + std::to_string(server_->port) + "/many");
    EXPECT_TRUE(file->flags & wyn::file_flag_directory);
    if (auto session = netfs->get_session_by_path(file->path))
        session->disconnect();
    netfs->on_idle();
}

// A server that refuses to give the uploaded file its name: the staged file is deleted and
// the refused rename is asked about; nothing of the file stays.
TEST_F(FtpRecovery, ARefusedRenameOfANewFileLeavesNothing)
{
    temp_dir refusing_dir;
    const std::string refusing_root = refusing_dir / "root";
    fs::create_directories(refusing_root);
    ftp_server refusing({"--root", refusing_root, "--refuse", "RNTO"});
    auto session = net_.netfs->connect_session(
        "ftp://user:pass@127.0.0.1:" + std::to_string(refusing.port) + "/", wyn::call_sync,
        std::make_shared<net::wyn_net_progress>(), handler_);
    ASSERT_TRUE(session) << refusing.log();
    const std::string target = "ftp://user@127.0.0.1:" + std::to_string(refusing.port) + "/";
    answer({wyn::action_skip});
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(
        context(dir / "src", {"after.txt"}, target), wyn::wyn_action::copy_files, false)));
    ASSERT_EQ(asked(), std::vector<wyn::wyn_status>{wyn::status_error_remote_server_error});
    {
        std::lock_guard lock(reg.dialogs.mutex);
        EXPECT_EQ(reg.dialogs.questions.front()->exception.get_place(), wyn::place_rename);
    }
    EXPECT_TRUE(names_in(refusing_root).empty()) << refusing.log();
    session->disconnect();
    net_.netfs->on_idle();
}
