#include "support/secret_service_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace jup_test {

namespace {

constexpr const char* c_bus_child_marker = "JUP_KEYRING_TEST_CHILD";

// The current environment with the given entries ("NAME=value") put in place of their names.
std::vector<std::string> environment_with(const std::vector<std::string>& entries)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& own : entries)
            replaced |= entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), entries.begin(), entries.end());
    return env;
}

// Starts `argv` with the given environment and `input` on standard input. Standard output
// goes to `stdout_fd` (or /dev/null when it is -1), standard error to `stderr_path` when
// given. Answers the process id, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int stdout_fd = -1, const std::string& input = "", const std::string& stderr_path = "")
{
    int input_fds[2];
    if (pipe(input_fds) != 0) return -1;
    // A few bytes fit in the pipe's buffer: no need to wait for the reader.
    const bool written =
        write(input_fds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(input_fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, input_fds[0]);
    if (stdout_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!stderr_path.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);

    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    if (!written || posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()))
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(input_fds[0]);
    return pid;
}

// The exit status of `pid`, or nothing when it has not ended within `limit` (it is then
// killed): a guard against a hang, not a measure of speed.
std::optional<int> wait_for(pid_t pid, std::chrono::seconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!wait_for(pid, std::chrono::seconds(10)))
        ADD_FAILURE() << "process " << pid << " did not stop";
}

}  // namespace

bool in_bus_child()
{
    return std::getenv(c_bus_child_marker) != nullptr;
}

bool program_exists(const std::string& name)
{
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
    return false;
}

bool secret_service_tools_installed()
{
    return program_exists("dbus-daemon") && program_exists("gnome-keyring-daemon") &&
           program_exists("gdbus");
}

private_session::private_session(bool with_keyring)
{
    mkdir((dir_ / "home").c_str(), 0700);
    mkdir((dir_ / "data").c_str(), 0700);
    mkdir((dir_ / "runtime").c_str(), 0700);
    write_file(
        dir_ / "bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
            dir_.path() +
            "</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
    if (!start_bus()) return;
    const auto env = environment_with(
        {"HOME=" + (dir_ / "home"), "XDG_DATA_HOME=" + (dir_ / "data"),
         "XDG_CONFIG_HOME=" + (dir_ / "home"), "XDG_RUNTIME_DIR=" + (dir_ / "runtime"),
         "DBUS_SESSION_BUS_ADDRESS=" + address_});
    if (with_keyring) {
        // An empty line is the password of a new login keyring, which becomes the
        // default collection. Without it the keyring would ask through a prompter window.
        keyring_pid_ =
            spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env,
                  -1, "\n", daemon_log());
        const pid_t waiter = spawn(
            {"gdbus", "wait", "--address", address_, "--timeout", "20", "org.freedesktop.secrets"},
            env, -1, "", daemon_log());
        ready_ = keyring_pid_ > 0 && waiter > 0 && wait_for(waiter, std::chrono::seconds(30)) == 0;
    } else {
        ready_ = true;
    }
}

private_session::~private_session()
{
    stop(keyring_pid_);
    stop(bus_pid_);
}

std::string private_session::daemon_messages() const
{
    return read_file(daemon_log());
}

bool private_session::start_bus()
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    bus_pid_ = spawn(
        {"dbus-daemon", "--config-file=" + (dir_ / "bus.conf"), "--nofork", "--print-address=1"},
        environment_with({}), fds[1], "", daemon_log());
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
    return bus_pid_ > 0 && !address_.empty();
}

// Runs the current test again in a child that sees `bus_address` as its session bus, and
// answers its exit status (nothing when it hung).
std::optional<int> run_child(const std::string& bus_address)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const pid_t child = spawn({"/proc/self/exe", filter},
                              environment_with({std::string(c_bus_child_marker) + "=1",
                                                "DBUS_SESSION_BUS_ADDRESS=" + bus_address}),
                              STDOUT_FILENO);
    if (child <= 0) return -1;
    return wait_for(child, std::chrono::seconds(120));
}

}  // namespace jup_test
