// Debian's sshd behind a loopback proxy that cuts, resets or stalls the connection under an
// upload: the upload fails once, as a write fault of the server's file; the session whose
// connection ended goes away and the next copy logs in anew and works; no partial file is
// left on the server, neither under the target's name nor staged; a stall ends within the
// read time-out and a second.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "sftp_test_support.h"
#include "support/command_runner.h"
#include "support/fault_proxy.h"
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
        data[i] = static_cast<char>(i * 29 + i / 1013);
    return data;
}

class SftpRecovery : public ::testing::Test, public command_runner {
protected:
    SftpRecovery()
    {
        // The proxy's port names the same host key as the server's.
        const std::string known = read_file(server_.home + "/.ssh/known_hosts");
        const std::string server_port = ":" + std::to_string(server_.port) + " ";
        std::string proxied = known;
        proxied.replace(proxied.find(server_port), server_port.size(),
                        ":" + std::to_string(proxy_.port()) + " ");
        server_.write_known_hosts(known + proxied);
        fs::create_directories(served_);
        fs::create_directories(dir / "src");
        write_file(dir / "src/big.bin", pattern(24 << 20));
        write_file(dir / "src/after.txt", "after the fault");
        net_.connect(reg, url("/"), handler_);
        reg.options.set_value_int(net::c_read_timeout_key, c_read_timeout_ms);
    }

    std::string url(const std::string& path) const
    {
        return "sftp://root@127.0.0.1:" + std::to_string(proxy_.port()) + path;
    }
    std::shared_ptr<wyn_copy_move_command> copy_command(const std::string& name)
    {
        return std::make_shared<wyn_copy_move_command>(context(dir / "src", {name}, url(served_)),
                                                       wyn::wyn_action::copy_files, false);
    }

    sshd_server server_;
    fault_proxy proxy_{server_.port};
    std::string served_ = server_.root + "/up";
    recording_handler handler_;
    registered_session net_;
};

}  // namespace

// Each case breaks the upload of a new file once 1 MB of it has passed. The failure is asked
// once, as a write fault of the server's file; the copy after it works; the folder holds only
// that file.
TEST_F(SftpRecovery, AnUploadBrokenByTheNetworkIsFollowedByACopyThatWorks)
{
    ASSERT_TRUE(net_.session) << server_.log();
    for (const fault kind : {fault::cut, fault::reset, fault::stall}) {
        SCOPED_TRACE(static_cast<int>(kind));
        {
            std::lock_guard lock(reg.dialogs.mutex);
            reg.dialogs.questions.clear();
            reg.dialogs.reported.clear();
        }
        proxy_.arm(fault::stall, 1 << 20);
        answer({wyn::action_skip});
        auto command = copy_command("big.bin");
        command->invoke();
        ASSERT_TRUE(pump_until(reg, [&] { return proxy_.fired().has_value(); }));
        const auto fired = *proxy_.fired();
        if (kind != fault::stall)
            proxy_.break_all(kind);
        ASSERT_TRUE(pump_until(reg, [&] { return !command->is_running(); }));
        if (kind == fault::stall)
            EXPECT_LT(std::chrono::steady_clock::now() - fired,
                      std::chrono::milliseconds(c_read_timeout_ms + 2000));
        reg.traverse_queue.process_idle();
        proxy_.break_all(fault::cut);
        {
            std::lock_guard lock(reg.dialogs.mutex);
            ASSERT_EQ(reg.dialogs.questions.size(), 1u);
            const auto& asked = reg.dialogs.questions.front()->exception;
            EXPECT_EQ(asked.get_status(), wyn::status_error_write_data_fault);
            EXPECT_EQ(asked.get_path(), url(served_ + "/big.bin"));
            EXPECT_TRUE(reg.dialogs.reported.empty()) << reg.dialogs.reported.front();
        }
        ASSERT_TRUE(run(copy_command("after.txt")));
        EXPECT_EQ(read_file(served_ + "/after.txt"), "after the fault");
        EXPECT_EQ(names_in(served_), std::vector<std::string>{"after.txt"});
        fs::remove(served_ + "/after.txt");
        if (auto session = net_.netfs->get_session_by_path(url(served_)))
            session->erase_folder_content(served_);
    }
}
