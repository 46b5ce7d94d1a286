// Starts the real program under the offscreen platform in a private home, reads what it
// prints, checks its log file and ends it the way a desktop session would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::string jup_path()
{
    const char* dir = std::getenv("JUP_BIN_DIR");
    return std::string(dir ? dir : ".") + "/jup";
}

class running_jup {
public:
    explicit running_jup(const jup_test::temp_dir& home)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            setenv("HOME", home.path().c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const std::string path = jup_path();
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
    }

    ~running_jup()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fd_);
    }

    // Reads standard output until `done(output)` holds or the program ends; a generous bound
    // keeps a hung program from hanging the suite.
    template <typename Predicate>
    bool wait_until(Predicate done)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done(output)) {
            if (std::chrono::steady_clock::now() > give_up)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return done(output);
            output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    bool wait_for(const std::string& text)
    {
        return wait_until([&](const std::string& out) { return out.find(text) != out.npos; });
    }

    // Waits for the end of the line that begins with `start`.
    bool wait_for_line(const std::string& start)
    {
        return wait_until([&](const std::string& out) {
            const auto at = out.find(start);
            return at != out.npos && out.find('\n', at) != out.npos;
        });
    }

    // Sends `signo` and returns the exit status.
    int stop(int signo)
    {
        kill(pid_, signo);
        wait_until([](const std::string&) { return false; });
        int status = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > give_up) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(20000);
        }
        pid_ = -1;
        return status;
    }

    pid_t pid() const { return pid_; }

    std::string output;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

TEST(startup, banner_self_check_log_file_and_clean_end_on_sigterm)
{
    jup_test::temp_dir home;
    running_jup jup(home);
    // The report's last line ends the start-up.
    ASSERT_TRUE(jup.wait_for_line("[  7] test_parse_size running... ")) << jup.output;

    const int status = jup.stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string& out = jup.output;
    const std::regex stamp(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d  )");
    const std::string banner = "jUP is started, build " + std::to_string(JUP_VERSION_BUILD);
    for (const std::string& line :
         {banner, std::string("Platform: Linux"), std::string("log level: 3"),
          std::string("jUP is initialized")}) {
        const auto at = out.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << out;
        ASSERT_GE(at, 19u);
        EXPECT_TRUE(std::regex_match(out.substr(at - 19, 19), stamp)) << out.substr(at - 19, 19);
    }
    EXPECT_LT(out.find("jUP is started"), out.find("jUP is initialized"));
    // Plug-in threads log while the report runs; their whole lines may fall between a case's
    // "running... " and its result, so the report is read without them.
    const std::string report =
        std::regex_replace(out, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d  [^\n]*\n)"), "");
    EXPECT_NE(report.find("running 7 case (s)...\n"), std::string::npos) << out;
    EXPECT_NE(report.find("[  1] test_path_normalize running... OK\n"), std::string::npos) << out;
    EXPECT_NE(report.find("[  7] test_parse_size running... OK\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;

    const std::string log_path = home / "state/jup/logs/jup.log";
    const std::string log = jup_test::read_file(log_path);
    EXPECT_NE(log.find("Platform: Linux\n"), std::string::npos) << log;
    EXPECT_NE(log.find("jUP is initialized\n"), std::string::npos) << log;
    // The self-check report goes to standard output only.
    EXPECT_EQ(log.find("test_path_normalize"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(stat(log_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((home / "state/jup/logs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(startup, maps_no_library_that_waits_for_its_first_use)
{
    jup_test::temp_dir home;
    running_jup jup(home);
    // Logged once the first panel is loaded and active.
    ASSERT_TRUE(jup.wait_for("processor view is activated: ")) << jup.output;
    const std::string pid = std::to_string(jup.pid());
    ASSERT_TRUE(jup_test::maps_file("libQt6Widgets.so", pid));
    // Archives, servers, devices, pictures in other formats, the viewers and the web page.
    for (const char* name :
         {"7z.so", "libssh2.so", "libssl.so", "libcrypto.so", "libimobiledevice", "imageformats/",
          "jup_viewer.so", "jup_preview.so", "jup_web.so"})
        EXPECT_FALSE(jup_test::maps_file(name, pid)) << name;
}

TEST(startup, second_start_keeps_the_first_log_as_jup_0)
{
    jup_test::temp_dir home;
    for (int run = 0; run < 2; ++run) {
        running_jup jup(home);
        ASSERT_TRUE(jup.wait_for("jUP is initialized")) << jup.output;
        const int status = jup.stop(SIGINT);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string previous = jup_test::read_file(home / "state/jup/logs/jup.0");
    const std::string current = jup_test::read_file(home / "state/jup/logs/jup.log");
    EXPECT_NE(previous.find("jUP is initialized"), std::string::npos);
    EXPECT_NE(current.find("jUP is initialized"), std::string::npos);
    // Each file holds one run: one banner apiece.
    EXPECT_EQ(current.find("jUP is started"), current.rfind("jUP is started"));
}

}  // namespace
