// Starts the program five times, headless (offscreen platform) in a private home, and prints
// for each run the time from start to the first panel's listing, the resident memory once
// the program has been at rest for two seconds, and the peak resident memory.
//
//   build/bench/startup_bench [JUP]
//
// JUP defaults to build/bin/jup beside this program's folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Logged once the first panel is loaded and becomes the active one.
constexpr const char* c_first_panel = "processor view is activated: ";

long status_kib(pid_t pid, const char* key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long value = 0;
            status >> value;
            return value;
        }
    }
    return 0;
}

struct run_result {
    double seconds = 0;
    long rest_kib = 0;
    long peak_kib = 0;
};

bool run_once(const std::string& jup, run_result& result)
{
    jup_test::temp_dir home;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    const auto start = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(jup.c_str(), jup.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string output;
    bool seen = false;
    const auto give_up = start + std::chrono::seconds(60);
    while (!seen && clock_type::now() < give_up) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
        seen = output.find(c_first_panel) != std::string::npos;
    }
    result.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    if (seen) {
        // At rest: what the program holds once it has nothing left to do.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        result.rest_kib = status_kib(pid, "VmRSS:");
        result.peak_kib = status_kib(pid, "VmHWM:");
    }
    kill(pid, SIGTERM);
    // Drains the output so that the program can end.
    char buffer[4096];
    while (read(out[0], buffer, sizeof buffer) > 0) {
    }
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return seen;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string jup = argc > 1 ? argv[1] : "";
    if (jup.empty()) {
        const std::string self = argv[0];
        const auto slash = self.rfind('/');
        jup = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
              "/../bin/jup";
    }
    constexpr int c_runs = 5;
    std::vector<run_result> runs;
    for (int i = 0; i < c_runs; ++i) {
        run_result result;
        if (!run_once(jup, result)) {
            std::printf("run %d: no first panel within 60 s\n", i + 1);
            return 1;
        }
        std::printf("run %d: first panel %.3f s   at rest %ld KiB   peak %ld KiB\n", i + 1,
                    result.seconds, result.rest_kib, result.peak_kib);
        runs.push_back(result);
    }
    const auto spread = [&](auto field, const char* name, const char* unit, double scale) {
        std::vector<double> values;
        for (const auto& run : runs) values.push_back(static_cast<double>(field(run)) * scale);
        std::sort(values.begin(), values.end());
        std::printf("%-12s min %8.3f   median %8.3f   max %8.3f %s\n", name, values.front(),
                    values[values.size() / 2], values.back(), unit);
    };
    spread([](const run_result& r) { return r.seconds; }, "first panel", "s", 1.0);
    spread([](const run_result& r) { return r.rest_kib; }, "at rest", "MB", 1024.0 / 1e6);
    spread([](const run_result& r) { return r.peak_kib; }, "peak", "MB", 1024.0 / 1e6);
    return 0;
}
