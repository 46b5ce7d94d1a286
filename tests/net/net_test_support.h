// Helpers of the network tests: a registry with short time-outs and the plug-in's reactor,
// a receiver and connection callbacks that record what they got, the scripted line server;
// the FTP servers come from support/ftp_servers.h.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packers/jup_net/wyn_net_connection.h"
#include "packers/jup_net/wyn_net_filesystem.h"
#include "packers/jup_net/wyn_net_progress.h"
#include "packers/jup_net/wyn_net_session.h"
#include "support/fake_services.h"
#include "support/ftp_servers.h"
#include "support/test_servers.h"
#include "support/test_support.h"

namespace jup_test {

// The names in a local folder, sorted.
inline std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records every line a command enters into its progress; cancelled on demand.
class recording_progress : public wyn::net::wyn_net_progress {
public:
    void add_text(const std::string& text, wyn::wyn_progress_entry_type type) override
    {
        std::lock_guard lock(mutex_);
        entries.push_back({text, type});
    }
    bool is_cancelled() override { return cancelled; }
    // A copy taken under the lock, for a thread other than the one the command runs on.
    std::vector<std::pair<std::string, int>> snapshot()
    {
        std::lock_guard lock(mutex_);
        return entries;
    }

    std::vector<std::pair<std::string, int>> entries;
    std::atomic<bool> cancelled{false};

private:
    std::mutex mutex_;
};

// Polls `done` every 5 ms; false after `timeout`.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The registry with time-outs of a second, and the network file system, whose constructor
// starts the reactor thread that every connection runs on.
class net_fixture {
public:
    explicit net_fixture(int timeout_ms = 1000)
    {
        // The log exists before the reactor thread that writes to it.
        test_log();
        registry.options.set_value_int(wyn::net::c_connect_timeout_key, timeout_ms);
        registry.options.set_value_int(wyn::net::c_read_timeout_key, timeout_ms);
        filesystem = std::make_shared<wyn::net::wyn_net_filesystem>(nullptr);
    }

    std::shared_ptr<wyn::net::wyn_net_connection> make_connection()
    {
        return std::make_shared<wyn::net::wyn_net_connection>(filesystem->transport());
    }

    test_registry registry;
    std::shared_ptr<wyn::net::wyn_net_filesystem> filesystem;
};

// Everything a connection reported, counted under a lock.
struct connection_events {
    void watch(wyn::net::wyn_net_connection& connection)
    {
        connection.set_error_callback([this](const wyn::net::wyn_net_result& result) {
            std::lock_guard lock(mutex);
            errors.push_back(result.status);
        });
        connection.set_disconnect_callback([this] {
            std::lock_guard lock(mutex);
            ++disconnects;
        });
    }
    std::function<void()> on_connected()
    {
        return [this] {
            std::lock_guard lock(mutex);
            ++connects;
        };
    }
    int connected_count() const
    {
        std::lock_guard lock(mutex);
        return connects;
    }
    int disconnect_count() const
    {
        std::lock_guard lock(mutex);
        return disconnects;
    }
    std::vector<int> error_list() const
    {
        std::lock_guard lock(mutex);
        return errors;
    }

    mutable std::mutex mutex;
    int connects = 0;
    int disconnects = 0;
    std::vector<int> errors;
};

class recording_receiver : public wyn::net::wyn_net_inbound_handler {
public:
    void on_recv(const std::string& data) override
    {
        std::lock_guard lock(mutex_);
        chunks_.push_back(data);
    }
    std::string receiver_name() const override { return "recorder"; }
    void on_recv_timeout() override { ++timeouts; }
    void on_recv_closed() override { ++closed; }

    std::vector<std::string> chunks() const
    {
        std::lock_guard lock(mutex_);
        return chunks_;
    }
    std::string all() const
    {
        std::string out;
        for (const auto& chunk : chunks())
            out += chunk;
        return out;
    }

    // How often the connection said its read time-out passed, and that it ended.
    std::atomic<int> timeouts{0};
    std::atomic<int> closed{0};

private:
    mutable std::mutex mutex_;
    std::vector<std::string> chunks_;
};

// tests/net/line_server.py on a free port in the given mode, waited for.
class line_server {
    temp_dir dir_;

public:
    explicit line_server(const std::string& mode, int bytes = 0,
                         const std::vector<std::string>& extra = {})
        : port(free_port()), process_(command(mode, bytes, extra), dir_ / "server.log")
    {
        if (!wait_for_port(port))
            throw std::runtime_error("line server did not start");
    }
    // The lines the server received so far.
    std::string received() const { return read_file(dir_ / "server.log"); }

    const int port;

private:
    std::vector<std::string> command(const std::string& mode, int bytes,
                                     const std::vector<std::string>& extra) const
    {
        std::vector<std::string> argv = {system_python(), net_script("line_server.py"),
                                         "--port", std::to_string(port), "--mode", mode,
                                         "--bytes", std::to_string(bytes)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    server_process process_;
};

// The network file system among a test registry's file systems, with one session connected
// synchronously. At the end the session leaves the file system's list: its cached entries
// hold the file system, which would otherwise outlive the test with its reactor thread.
struct registered_session {
    void connect(test_registry& reg, const std::string& url, wyn::wyn_error_handler& handler)
    {
        test_log();
        // Reached only by a real fault, however loaded the machine: a test of a time-out sets
        // its own.
        reg.options.set_value_int(wyn::net::c_connect_timeout_key, 30000);
        reg.options.set_value_int(wyn::net::c_read_timeout_key, 30000);
        netfs = std::make_shared<wyn::net::wyn_net_filesystem>(nullptr);
        reg.filesystem_man.add_filesystem(netfs);
        netfs->connect_session(url, wyn::call_sync, std::make_shared<wyn::net::wyn_net_progress>(),
                               handler);
        session = netfs->get_session_by_path(url);
    }
    ~registered_session()
    {
        if (session)
            session->disconnect();
        session.reset();
        if (netfs)
            netfs->on_idle();
    }

    std::shared_ptr<wyn::net::wyn_net_filesystem> netfs;
    std::shared_ptr<wyn::net::wyn_net_session> session;
};

}  // namespace jup_test
