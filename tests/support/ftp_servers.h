// FTP servers that tests start on 127.0.0.1: pyftpdlib driven by tests/net/ftp_server.py, and
// vsftpd in the foreground. Each takes a free port and a fresh folder, and stops with the object.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/test_servers.h"
#include "support/test_support.h"

namespace jup_test {

// pyftpdlib rooted at a fresh folder; `extra` goes to tests/net/ftp_server.py. The server binds
// a port of the system's choosing and writes it to a file: a port picked before the server
// starts may be taken meanwhile (by another test's passive listener, say), and the test would
// then talk to a stranger while its own server has exited.
class ftp_server {
public:
    explicit ftp_server(const std::vector<std::string>& extra = {},
                        const std::string& address = "127.0.0.1")
        : process_(command(extra, address), dir_ / "server.log")
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(port_file())) {
            if (!process_.running() || std::chrono::steady_clock::now() > end)
                throw std::runtime_error("ftp server did not start: " + log());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        port = std::stoi(read_file(port_file()));
        if (!wait_for_port(port, address))
            throw std::runtime_error("ftp server does not answer: " + log());
    }
    std::string log() const { return read_file(dir_ / "server.log"); }
    // Ends the server at once: its connections close under their clients.
    void stop() { process_.stop(); }
    // The folder the server serves.
    const std::string& root() const { return root_; }
    int port = 0;

private:
    std::string port_file() const { return dir_ / "port"; }
    std::vector<std::string> command(const std::vector<std::string>& extra,
                                     const std::string& address)
    {
        root_ = dir_ / "root";
        std::filesystem::create_directories(root_);
        std::vector<std::string> argv = {system_python(), net_script("ftp_server.py"),
                                         "--port", "0", "--port-file", port_file(),
                                         "--root", root_, "--address", address};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
    temp_dir dir_;
    std::string root_;
    server_process process_;
};

using vsftpd_settings = std::map<std::string, std::string>;

// vsftpd in the foreground on a free port, anonymous only, serving a fresh folder with a
// subfolder "pub" owned by the server's user. `extra` adds or replaces settings.
class vsftpd_server {
public:
    explicit vsftpd_server(const vsftpd_settings& extra = {})
    {
        root_ = dir_ / "root";
        std::filesystem::create_directories(std::filesystem::path(root_) / "pub");
        std::filesystem::create_directories(dir_ / "empty");
        chmod(dir_.path().c_str(), 0755);
        chmod(root_.c_str(), 0555);
        chmod((dir_ / "empty").c_str(), 0555);
        const std::string pub = (std::filesystem::path(root_) / "pub").string();
        const passwd* ftp_user = getpwnam("ftp");
        if (!ftp_user || chown(pub.c_str(), ftp_user->pw_uid, ftp_user->pw_gid) != 0)
            throw std::runtime_error("vsftpd_server: can't give pub to ftp");
        std::map<std::string, std::string> config = {
            {"listen", "YES"}, {"background", "NO"}, {"listen_address", "127.0.0.1"},
            {"anonymous_enable", "YES"},
            {"local_enable", "NO"}, {"no_anon_password", "YES"}, {"anon_root", root_},
            {"anon_upload_enable", "YES"}, {"anon_mkdir_write_enable", "YES"},
            {"anon_other_write_enable", "YES"}, {"anon_umask", "022"}, {"write_enable", "YES"},
            {"pasv_address", "127.0.0.1"}, {"port_enable", "YES"},
            {"connect_from_port_20", "NO"}, {"secure_chroot_dir", dir_ / "empty"},
            {"seccomp_sandbox", "NO"}, {"xferlog_enable", "YES"},
            {"xferlog_std_format", "NO"}, {"log_ftp_protocol", "YES"},
            {"vsftpd_log_file", dir_ / "wire.log"}, {"utf8_filesystem", "NO"}};
        for (const auto& [key, value] : extra)
            config[key] = value;
        // vsftpd cannot take a port of the system's choosing: the free port picked here may be
        // taken before it binds (it then exits, and the port may answer for someone else).
        // A server that died at its start is started again on another port.
        for (int attempt = 0;; ++attempt) {
            port = free_port();
            config["listen_port"] = std::to_string(port);
            std::ofstream file(dir_ / "vsftpd.conf");
            for (const auto& [key, value] : config)
                file << key << "=" << value << "\n";
            file.close();
            process_ = std::make_unique<server_process>(
                std::vector<std::string>{"/bin/sh", "-c", "exec /usr/sbin/vsftpd \"$0\" 0>&1",
                                         dir_ / "vsftpd.conf"},
                dir_ / "server.log");
            const bool up = wait_for_port(port);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (up && process_->running())
                return;
            if (attempt == 4)
                throw std::runtime_error("vsftpd did not start: " +
                                         read_file(dir_ / "server.log"));
        }
    }
    // The protocol lines the server logged.
    std::string wire() const { return read_file(dir_ / "wire.log"); }
    const std::string& root() const { return root_; }
    std::string dir(const std::string& name) const { return dir_ / name; }
    int port = 0;

private:
    temp_dir dir_;
    std::string root_;
    std::unique_ptr<server_process> process_;
};

}  // namespace jup_test
