// The session keyring against a real Secret Service (gnome-keyring on a private session bus),
// against a bus without one, and without a bus at all.
//
// GLib keeps the first session bus a process meets, so every case runs its checks in a fresh
// child copy of this program that sees only the bus address the case gives it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/wyn_secret_service_keyring.h"
#include "support/test_support.h"

extern char** environ;

namespace {

constexpr const char* c_child_marker = "JUP_KEYRING_TEST_CHILD";
const std::string c_secret = "Tr0ub4dor&3 \xff\x01";

bool in_child() { return std::getenv(c_child_marker) != nullptr; }

bool program_exists(const std::string& name)
{
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (access((std::string(dir) + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The current environment with the given entries ("NAME=value") put in place of their names.
std::vector<std::string> environment_with(const std::vector<std::string>& entries)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& own : entries)
            replaced |= entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), entries.begin(), entries.end());
    return env;
}

// Starts `argv` with the given environment and `input` on standard input. Standard output
// goes to `stdout_fd` (or /dev/null when it is -1), standard error to `stderr_path` when
// given. Answers the process id, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int stdout_fd = -1, const std::string& input = "",
            const std::string& stderr_path = "")
{
    int input_fds[2];
    if (pipe(input_fds) != 0)
        return -1;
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
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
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
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!wait_for(pid, std::chrono::seconds(10)))
        ADD_FAILURE() << "process " << pid << " did not stop";
}

// A private session bus in a temporary home, with or without gnome-keyring serving the
// Secret Service on it. The bus has no activatable services: nothing starts behind our back.
class private_session {
public:
    explicit private_session(bool with_keyring)
    {
        mkdir((dir_ / "home").c_str(), 0700);
        mkdir((dir_ / "data").c_str(), 0700);
        mkdir((dir_ / "runtime").c_str(), 0700);
        jup_test::write_file(
            dir_ / "bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" + dir_.path() + "</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
        if (!start_bus())
            return;
        const auto env = environment_with(
            {"HOME=" + (dir_ / "home"), "XDG_DATA_HOME=" + (dir_ / "data"),
             "XDG_CONFIG_HOME=" + (dir_ / "home"), "XDG_RUNTIME_DIR=" + (dir_ / "runtime"),
             "DBUS_SESSION_BUS_ADDRESS=" + address_});
        if (with_keyring) {
            // An empty line is the password of a new login keyring, which becomes the
            // default collection. Without it the keyring would ask through a prompter window.
            keyring_pid_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock",
                                  "--components=secrets"}, env, -1, "\n", daemon_log());
            const pid_t waiter = spawn({"gdbus", "wait", "--address", address_, "--timeout",
                                        "20", "org.freedesktop.secrets"}, env, -1, "",
                                       daemon_log());
            ready_ = keyring_pid_ > 0 && waiter > 0 &&
                     wait_for(waiter, std::chrono::seconds(30)) == 0;
        } else {
            ready_ = true;
        }
    }

    ~private_session()
    {
        stop(keyring_pid_);
        stop(bus_pid_);
    }

    bool ready() const { return ready_; }
    // What the bus and the keyring said on standard error.
    std::string daemon_messages() const { return jup_test::read_file(daemon_log()); }
    const std::string& address() const { return address_; }

private:
    std::string daemon_log() const { return dir_ / "daemons.log"; }

    bool start_bus()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        bus_pid_ = spawn({"dbus-daemon", "--config-file=" + (dir_ / "bus.conf"), "--nofork",
                          "--print-address=1"}, environment_with({}), fds[1], "", daemon_log());
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            address_ += c;
        close(fds[0]);
        return bus_pid_ > 0 && !address_.empty();
    }

    jup_test::temp_dir dir_;
    pid_t bus_pid_ = -1;
    pid_t keyring_pid_ = -1;
    std::string address_;
    bool ready_ = false;
};

// Runs the current test again in a child that sees `bus_address` as its session bus, and
// answers its exit status (nothing when it hung).
std::optional<int> run_child(const std::string& bus_address)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const pid_t child =
        spawn({"/proc/self/exe", filter},
              environment_with({std::string(c_child_marker) + "=1",
                                "DBUS_SESSION_BUS_ADDRESS=" + bus_address}),
              STDOUT_FILENO);
    if (child <= 0)
        return -1;
    return wait_for(child, std::chrono::seconds(120));
}

void expect_no_secret_in_log()
{
    for (const auto& line : jup_test::test_log().lines())
        EXPECT_EQ(line.find(c_secret), std::string::npos) << line;
}

// A keyring that answers nothing: every operation fails at once and stores nothing.
void expect_unavailable_keyring()
{
    wyn::wyn_secret_service_keyring keyring;
    EXPECT_FALSE(keyring.available());
    EXPECT_FALSE(keyring.store("ftp://example.net", "ann", c_secret));
    std::string secret = "left over";
    EXPECT_FALSE(keyring.lookup("ftp://example.net", "ann", secret));
    EXPECT_TRUE(secret.empty());
    EXPECT_FALSE(keyring.erase("ftp://example.net", "ann"));

    int reports = 0;
    for (const auto& line : jup_test::test_log().lines())
        reports += line.find("no Secret Service") != std::string::npos;
    EXPECT_EQ(reports, 1);
    expect_no_secret_in_log();
}

class secret_service_keyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!in_child() && !(program_exists("dbus-daemon") &&
                             program_exists("gnome-keyring-daemon") && program_exists("gdbus")))
            GTEST_SKIP() << "dbus-daemon, gnome-keyring-daemon or gdbus is not installed";
        jup_test::test_log().clear();
    }
};

TEST_F(secret_service_keyring, keeps_replaces_and_erases_secrets)
{
    if (!in_child()) {
        private_session session(true);
        ASSERT_TRUE(session.ready()) << "the private Secret Service did not start:\n"
                                     << session.daemon_messages();
        EXPECT_EQ(run_child(session.address()), 0);
        return;
    }
    wyn::wyn_secret_service_keyring keyring;
    ASSERT_TRUE(keyring.available());

    const std::string service = "sftp://files.example.net:22";
    std::string secret = "left over";
    EXPECT_FALSE(keyring.lookup(service, "ann", secret));
    EXPECT_TRUE(secret.empty());

    const std::string long_secret = c_secret + std::string(200, '\0') + "\xff";
    ASSERT_TRUE(keyring.store(service, "ann", long_secret));
    ASSERT_TRUE(keyring.lookup(service, "ann", secret));
    EXPECT_EQ(secret, long_secret);

    ASSERT_TRUE(keyring.store(service, "ann", c_secret));
    ASSERT_TRUE(keyring.lookup(service, "ann", secret));
    EXPECT_EQ(secret, c_secret);

    // Pairs are kept apart by both names.
    EXPECT_FALSE(keyring.lookup(service, "bob", secret));
    EXPECT_FALSE(keyring.lookup("ftp://files.example.net", "ann", secret));
    ASSERT_TRUE(keyring.store(service, "bob", "bob's"));
    ASSERT_TRUE(keyring.lookup(service, "bob", secret));
    EXPECT_EQ(secret, "bob's");

    EXPECT_TRUE(keyring.erase(service, "ann"));
    EXPECT_FALSE(keyring.lookup(service, "ann", secret));
    EXPECT_TRUE(secret.empty());
    EXPECT_FALSE(keyring.erase(service, "ann"));
    ASSERT_TRUE(keyring.lookup(service, "bob", secret));
    EXPECT_EQ(secret, "bob's");

    // Names travel as UTF-8 text: other bytes are refused, not sent.
    EXPECT_FALSE(keyring.store(service, "\xff\xfe", c_secret));

    expect_no_secret_in_log();
}

TEST_F(secret_service_keyring, bus_without_secret_service_keeps_nothing)
{
    if (!in_child()) {
        private_session session(false);
        ASSERT_TRUE(session.ready()) << "the private session bus did not start:\n"
                                     << session.daemon_messages();
        EXPECT_EQ(run_child(session.address()), 0);
        return;
    }
    expect_unavailable_keyring();
}

TEST_F(secret_service_keyring, dead_session_bus_keeps_nothing)
{
    if (!in_child()) {
        // A socket file that nobody listens on any more, as a crashed bus leaves behind.
        jup_test::temp_dir dir;
        const std::string path = dir / "bus";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
        EXPECT_EQ(run_child("unix:path=" + path), 0);
        return;
    }
    expect_unavailable_keyring();
}

}  // namespace
