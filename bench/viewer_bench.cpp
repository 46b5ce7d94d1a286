// Opens a 1.09 GB file of numbered rows in the viewer core, headless, beside `head -n 60`
// and `wc -l` of the same file, and searches it beside `grep -c -F`.
//
//   build/bench/viewer_bench [FILE]
//
// Without FILE, `seq 1 120000000` is written to a temporary file, removed afterwards.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/posix/wyn_posix_filesystem.h"
#include "support/fake_services.h"
#include "support/test_support.h"
#include "viewer/core/wyn_viewer.h"
#include "viewer/core/wyn_viewer_data_source.h"
#include "viewer/core/wyn_viewer_render.h"
#include "viewer/core/wyn_viewer_search.h"

namespace {

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct tool_run {
    double seconds = 0;
    long peak_kib = 0;
};

constexpr int c_rounds = 3;

// Runs `command` through sh with its output discarded; its time and peak resident memory.
tool_run run_once(const std::string& command)
{
    const auto start = clock_type::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {since(start), usage.ru_maxrss};
}

// The best of a few runs: the machine may be busy with other work.
tool_run run_tool(const std::string& command)
{
    tool_run best = run_once(command);
    for (int round = 1; round < c_rounds; ++round) {
        const tool_run next = run_once(command);
        best.seconds = std::min(best.seconds, next.seconds);
        best.peak_kib = std::max(best.peak_kib, next.peak_kib);
    }
    return best;
}

long status_kib(const char* key)
{
    std::ifstream status("/proc/self/status");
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

void wait_for(const std::function<bool()>& done)
{
    while (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

int main(int argc, char** argv)
{
    // Rows of a file in another encoding print as what they show.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    jup_test::temp_dir dir;
    std::string file = argc > 1 ? argv[1] : dir / "numbers.txt";
    if (argc <= 1) {
        std::printf("writing seq 1 120000000 to %s ...\n", file.c_str());
        if (std::system(("seq 1 120000000 > '" + file + "'").c_str()) != 0) return 1;
    }
    // Read once, so that every reader below finds the file in the page cache.
    run_once("cat '" + file + "'");

    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    wyn::wyn_bundle_plugin_arg arg{&reg.registry, wyn::wyn_log::instance_ptr()};
    std::shared_ptr<wyn::wyn_viewer_plugin> plugin;
    create_viewer_plugin(&arg, plugin);

    const tool_run head = run_tool("head -n 60 '" + file + "'");
    const tool_run wc = run_tool("wc -l '" + file + "'");
    // grep writes to a file: with its output on /dev/null it stops at the first match.
    const std::string counted = dir / "grep.out";
    const tool_run grep = run_tool("grep -c -F 99999 '" + file + "' > '" + counted + "'");

    // Peak resident memory counts from here.
    {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    const long start_kib = status_kib("VmRSS:");
    double first_rows = 1e9;
    double index = 1e9;
    std::shared_ptr<wyn::viewer::wyn_viewer_render> render;
    std::wstring text;
    for (int round = 0; round < c_rounds; ++round) {
        render.reset();
        const auto start = clock_type::now();
        wyn::viewer::wyn_viewer_data_source source;
        if (!source.construct_render(file, wyn::viewer::wyn_render_options{})) return 1;
        render = source.render();
        render->start_enum(nullptr);
        wait_for([&] { return render->get_row_count() >= 60 || render->is_enum_done(); });
        for (int row = 0; row < 60; ++row) render->get_text(row, 1, text);
        first_rows = std::min(first_rows, since(start));
        wait_for([&] { return render->is_enum_done(); });
        index = std::min(index, since(start));
    }
    const long rows = static_cast<long>(render->get_row_count());

    const auto search_start = clock_type::now();
    wyn::viewer::wyn_viewer_search_engine engine;
    engine.start_search(render, 1, L"99999", nullptr);
    wait_for([&] { return engine.is_search_ready(); });
    const double search = since(search_start);
    // The text of the last row, found once, in the last place of the file.
    std::wstring last_row;
    render->get_text(render->get_row_count() - 1, 1, last_row);
    const std::string last_text(last_row.begin(), last_row.end());
    double search_last = 1e9;
    std::size_t last_hits = 0;
    for (int round = 0; round < c_rounds; ++round) {
        const auto start = clock_type::now();
        wyn::viewer::wyn_viewer_search_engine last_engine;
        last_engine.start_search(render, 1, last_row, nullptr);
        wait_for([&] { return last_engine.is_search_ready(); });
        search_last = std::min(search_last, since(start));
        last_hits = last_engine.result_size();
    }
    const long peak_kib = status_kib("VmHWM:") - start_kib;
    const tool_run grep_last =
        run_tool("grep -c -F '" + last_text + "' '" + file + "' > '" + counted + "'");

    std::printf("rows: %ld (last: %ls)\n", rows,
                (render->get_text(rows - 1, 1, text), text.c_str()));
    std::printf("first 60 rows:  %8.4f s   head -n 60: %8.4f s   ratio %.2f\n", first_rows,
                head.seconds, first_rows / head.seconds);
    std::printf("complete index: %8.4f s   wc -l:      %8.4f s   ratio %.2f\n", index, wc.seconds,
                index / wc.seconds);
    std::printf("search 99999:   %8.4f s   grep -c -F: %8.4f s   ratio %.2f   (%zu hits)\n", search,
                grep.seconds, search / grep.seconds, engine.result_size());
    std::printf("search last row: %8.4f s   grep -c -F: %8.4f s   ratio %.2f   (%zu hits)\n",
                search_last, grep_last.seconds, search_last / grep_last.seconds, last_hits);
    std::printf("peak memory above start: %ld KiB   head: %ld KiB   wc: %ld KiB   grep: %ld KiB\n",
                peak_kib, head.peak_kib, wc.peak_kib, grep.peak_kib);
    std::printf("peak memory ratio: %.1f x wc -l\n", static_cast<double>(peak_kib) / wc.peak_kib);
    return 0;
}
