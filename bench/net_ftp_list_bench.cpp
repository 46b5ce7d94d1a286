// Lists a folder of 20,000 files on vsftpd over loopback into an FTP session's cache (LIST
// on a passive data connection, then the parse into file objects), beside curl listing the
// same folder from the same server in the same run. Prints the median seconds of five runs
// and the ratio session / curl. Then times the parse alone on the text of that listing, the
// tokenizing parser beside the regular expressions it replaced, and prints the time per line
// of each (median of five runs). Needs root (vsftpd) like the tests that start it.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/ftp_listing_regex_reference.h"
#include "bench/net_bench_support.h"
#include "packers/jup_net/wyn_ftp_listing.h"
#include "packers/jup_net/wyn_ftp_session.h"
#include "tests/net/net_test_support.h"
#include "tests/support/recording_handler.h"

namespace {

constexpr int c_files = 20000;
constexpr int c_runs = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    jup_test::net_fixture net(30000);
    jup_test::vsftpd_server server;
    const std::filesystem::path pub = std::filesystem::path(server.root()) / "pub";
    for (int i = 0; i < c_files; ++i)
        std::ofstream(pub / ("file_" + std::to_string(i) + ".dat")) << i;
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port);

    jup_test::recording_handler handler;
    auto session = net.filesystem->connect_session(
        url, wyn::call_sync, std::make_shared<wyn::net::wyn_net_progress>(), handler);
    if (!session) {
        std::fprintf(stderr, "no session\n");
        return 1;
    }
    std::vector<double> ours, curl;
    for (int run = 0; run < c_runs; ++run) {
        curl.push_back(jup_bench::curl_seconds({}, url + "/pub/"));
        session->erase_folder_content("/pub");
        wyn::wyn_file_list list;
        const auto start = std::chrono::steady_clock::now();
        session->read_directory(url + "/pub", list, wyn::call_sync, handler, nullptr);
        ours.push_back(jup_bench::seconds_since(start));
        if (list.size() != c_files + 1) {
            std::fprintf(stderr, "listed %zu entries\n", list.size());
            return 1;
        }
        net.registry.traverse_queue.process_idle();
    }
    const double c = median(curl), o = median(ours);
    std::printf("list %d files   curl %.3f s   session %.3f s   ratio session/curl %.2f\n",
                c_files, c, o, o / c);
    session->disconnect();

    std::string text;
    if (jup_test::run_command({"curl", "-s", url + "/pub/"}, &text) != 0) {
        std::fprintf(stderr, "curl failed\n");
        return 1;
    }
    const auto lines = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const int year = static_cast<int>(
        std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now)).year());
    std::vector<double> tokens, regexes;
    for (int run = 0; run < c_runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        const auto parsed = wyn::net::ftp::parse_listing(text, now);
        tokens.push_back(jup_bench::seconds_since(start));
        start = std::chrono::steady_clock::now();
        const auto reference = jup_bench::parse_listing_with_regex(text, year);
        regexes.push_back(jup_bench::seconds_since(start));
        if (parsed.size() != c_files || reference.size() != c_files) {
            std::fprintf(stderr, "parsed %zu and %zu entries\n", parsed.size(),
                         reference.size());
            return 1;
        }
    }
    // Nanoseconds per line: the median, the fastest and the slowest run.
    const auto per_line = [&](const std::vector<double>& runs) {
        return std::array<double, 3>{median(runs) / lines * 1e9,
                                     *std::min_element(runs.begin(), runs.end()) / lines * 1e9,
                                     *std::max_element(runs.begin(), runs.end()) / lines * 1e9};
    };
    const auto t = per_line(tokens), r = per_line(regexes);
    std::printf("parse %.0f lines   tokens %.0f ns/line (%.0f-%.0f)   regex %.0f ns/line "
                "(%.0f-%.0f)   ratio tokens/regex %.3f\n",
                lines, t[0], t[1], t[2], r[0], r[1], r[2], t[0] / r[0]);
    return 0;
}
