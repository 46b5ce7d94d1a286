// The SFTP tests' server: Debian's sshd, offering the public key only, on 127.0.0.1 with a configuration, an ed25519 host
// key and authorized keys of its own, and a home folder (HOME while the server lives) whose
// .ssh holds known_hosts and the client key id_rsa. The served tree is a folder of its own.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "net_test_support.h"
#include "packers/jup_net/wyn_net_session.h"
#include "packers/jup_net/wyn_sftp_command.h"
#include "packers/jup_net/wyn_sftp_session.h"

namespace jup_test {

inline void run_checked(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

// What both test servers share: a port, a folder with the served tree and a home folder
// (HOME while the server lives), the server process and its log.
class ssh_test_server {
public:
    ssh_test_server() : port(free_port())
    {
        home = dir_ / "home";
        root = dir_ / "served";
        run_checked("mkdir -p " + home + "/.ssh " + root);
        // Other users (the password tests') reach the served folder.
        ::chmod(dir_.path().c_str(), 0755);
        old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home.c_str(), 1);
    }
    ~ssh_test_server()
    {
        process_.reset();
        ::setenv("HOME", old_home_.c_str(), 1);
    }
    ssh_test_server(const ssh_test_server&) = delete;
    ssh_test_server& operator=(const ssh_test_server&) = delete;

    std::string log() const { return read_file(dir_ / "server.log"); }
    // "[127.0.0.1]:PORT TYPE KEY" for a public key file's text.
    std::string known_line(const std::string& public_key) const
    {
        const auto end = public_key.find(' ', public_key.find(' ') + 1);
        return "[127.0.0.1]:" + std::to_string(port) + " " + public_key.substr(0, end) + "\n";
    }
    void write_known_hosts(const std::string& text) const
    {
        write_file(home + "/.ssh/known_hosts", text);
    }

    const int port;
    std::string home;
    std::string root;

protected:
    // Starts the server and waits until it listens.
    void start(const std::vector<std::string>& argv, const char* name)
    {
        process_ = std::make_unique<server_process>(argv, dir_ / "server.log");
        if (!wait_for_port(port))
            throw std::runtime_error(std::string(name) + " did not start: " + log());
    }

    temp_dir dir_;

private:
    std::string old_home_;
    std::unique_ptr<server_process> process_;
};

class sshd_server : public ssh_test_server {
public:
    // `key_passphrase` encrypts the client key when not empty; `password_auth` offers
    // passwords (before the key) as well. The client key is ~/.ssh/id_rsa (PEM), or
    // ~/.ssh/id_ed25519 for `key_type` "ed25519"; with `key_in_home` false it is made
    // outside ~/.ssh, at `client_key()`, for an agent to hold.
    explicit sshd_server(const std::string& key_passphrase = {}, bool password_auth = false,
                         const std::string& key_type = "rsa", bool key_in_home = true)
    {
        ::mkdir("/run/sshd", 0755);
        run_checked("mkdir -p " + dir_ / "keys");
        run_checked("ssh-keygen -q -t ed25519 -N '' -f " + dir_ / "host_key");
        const std::string folder = key_in_home ? home + "/.ssh" : dir_.path();
        client_key_ = folder + (key_type == "ed25519" ? "/id_ed25519" : "/id_rsa");
        run_checked("ssh-keygen -q -t " +
                    (key_type == "ed25519" ? std::string("ed25519") : "rsa -b 2048 -m PEM") +
                    " -N '" + key_passphrase + "' -f " + client_key_);
        write_file(dir_ / "keys/root", read_file(client_key_ + ".pub"));
        write_file(dir_ / "sshd_config",
                   "Port " + std::to_string(port) +
                       "\nListenAddress 127.0.0.1\nHostKey " + dir_ / "host_key" +
                       "\nPidFile " + dir_ / "sshd.pid" + "\nAuthorizedKeysFile " +
                       dir_ / "keys/%u" +
                       "\nStrictModes no\nPasswordAuthentication " +
                       (password_auth ? "yes" : "no") + "\n"
                       "KbdInteractiveAuthentication no\n"
                       // libssh2 1.10 signs with an RSA key by ssh-rsa (SHA-1) only, which
                       // OpenSSH 9.2 refuses unless allowed.
                       "PubkeyAcceptedAlgorithms +ssh-rsa\n"
                       "PermitRootLogin prohibit-password\nUsePAM no\nLogLevel DEBUG1\n"
                       "Subsystem sftp internal-sftp -l INFO\n");
        write_known_hosts(known_line(read_file(dir_ / "host_key.pub")));
        start({"/usr/sbin/sshd", "-D", "-e", "-f", dir_ / "sshd_config"}, "sshd");
    }

    const std::string& client_key() const { return client_key_; }
    std::string host_key_pub() const { return dir_ / "host_key.pub"; }

    // A public key of another host, for a known_hosts that names this server wrongly.
    std::string other_host_key() const
    {
        run_checked("ssh-keygen -q -t ed25519 -N '' -f " + dir_ / "other_key");
        return read_file(dir_ / "other_key.pub");
    }

private:
    std::string client_key_;
};

// tests/net/sftp_server.py (asyncssh) on a free port, with HOME set to a folder whose
// known_hosts names its key while it lives. Serves `root` as "/".
class asyncssh_server : public ssh_test_server {
public:
    asyncssh_server(const std::string& auth, const std::string& user = "tester",
                    const std::string& password = "secret", const std::string& mode = "sftp")
    {
        start({system_python(), net_script("sftp_server.py"), "--port", std::to_string(port),
               "--mode", mode, "--auth", auth, "--user", user, "--password", password, "--root",
               root, "--host-key-pub", dir_ / "host_key.pub", "--handshake", handshake()},
              "sftp_server.py");
        if (mode != "silent")
            write_known_hosts(known_line(read_file(dir_ / "host_key.pub")));
    }
    // The folder where a progress_sampler and the server's slow steps meet: while a sampler
    // watches there, each slow step waits until the sampler has looked at the progress.
    std::string handshake() const { return dir_.path(); }
};

// A user for password logins, made with useradd (root only) and removed again.
class test_user {
public:
    test_user() : name("jupt" + std::to_string(::getpid()))
    {
        if (::getuid() != 0)
            return;
        made = std::system(("useradd -M -d /nonexistent -s /bin/sh " + name +
                            " >/dev/null 2>&1 && echo '" + name + ":" + password +
                            "' | chpasswd")
                               .c_str()) == 0;
    }
    ~test_user()
    {
        if (made)
            std::system(("userdel " + name + " >/dev/null 2>&1").c_str());
    }

    const std::string name;
    const std::string password = "pass word 1";
    bool made = false;
};

// An SFTP session of the fixture's file system (not in its list), connected synchronously to
// 127.0.0.1:`port` with `user` and `password`; an empty user makes a record without a login.
inline std::shared_ptr<wyn::net::ssh::wyn_sftp_session> connect_sftp_session(
    net_fixture& fixture, int port, const std::string& user, const std::string& password,
    wyn::wyn_error_handler& handler)
{
    auto session = std::make_shared<wyn::net::ssh::wyn_sftp_session>(
        fixture.filesystem, fixture.filesystem->transport());
    wyn::net::wyn_net_server_info info;
    info.protocol = wyn::net::protocol_sftp;
    info.host = "127.0.0.1";
    info.port = static_cast<std::uint16_t>(port);
    info.enable_password = !user.empty();
    info.user = user;
    info.password = password;
    session->connect(info, wyn::call_sync, std::make_shared<wyn::net::wyn_net_progress>(),
                     handler);
    return session;
}

// A connected and logged-in SFTP connection, or a failure that says where it stopped.
struct sftp_login_result {
    std::shared_ptr<wyn::net::ssh::wyn_sftp_connection> connection;
    std::vector<int> connect_errors;
    int login_status = 1;  // not finished
    std::shared_ptr<recording_progress> progress = std::make_shared<recording_progress>();
};

inline sftp_login_result sftp_login(net_fixture& fixture, int port, const std::string& user,
                                    const std::string& password)
{
    sftp_login_result out;
    out.connection =
        std::make_shared<wyn::net::ssh::wyn_sftp_connection>(fixture.filesystem->transport());
    connection_events events;
    events.watch(*out.connection);
    out.connection->connect("127.0.0.1", static_cast<std::uint16_t>(port), false,
                            events.on_connected());
    wait_until([&] { return events.connected_count() > 0 || !events.error_list().empty(); });
    out.connect_errors = events.error_list();
    if (events.connected_count() == 0)
        return out;
    auto login = std::make_shared<
        wyn::net::ssh::wyn_ssh_command_login<wyn::net::ssh::wyn_sftp_command_pwd>>(
        out.connection, wyn::call_async, out.progress);
    login->set_user(user);
    login->set_password(password);
    std::atomic<int> status{1};
    login->set_callback([&] { status = 0; },
                        [&](const wyn::net::wyn_net_result& result) { status = result.status; });
    login->invoke("test");
    wait_until([&] { return status != 1; });
    out.login_status = status;
    return out;
}

// Runs one command to its end; 0 or its failure's network status.
inline int run_command(const std::shared_ptr<wyn::net::wyn_net_command>& command)
{
    auto status = std::make_shared<std::atomic<int>>(1);
    command->set_callback([status] { *status = 0; },
                          [status](const wyn::net::wyn_net_result& result) {
                              *status = result.status;
                          });
    command->invoke("test");
    wait_until([&] { return *status != 1; });
    return *status;
}

template <typename command_type>
std::shared_ptr<command_type> sftp_command(const sftp_login_result& login, const std::string& path)
{
    auto command = std::make_shared<command_type>(login.connection, wyn::call_async,
                                                  std::make_shared<recording_progress>());
    command->set_path(path);
    return command;
}

}  // namespace jup_test
