// What the network benchmarks share: the clock and curl fetching the same address.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_servers.h"

namespace jup_bench {

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times a whole curl process, its start included, with the body discarded. `extra` goes before the
// address, so it can hold further options.
inline double curl_seconds(const std::vector<std::string>& extra, const std::string& url)
{
    std::vector<std::string> argv = {"curl", "-s", "-o", "/dev/null"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(url);
    const auto start = std::chrono::steady_clock::now();
    // A failed transfer ends the benchmark, so its time never enters a ratio.
    if (jup_test::run_command(argv) != 0) {
        std::fprintf(stderr, "curl failed: %s\n", url.c_str());
        std::exit(1);
    }
    return seconds_since(start);
}

}  // namespace jup_bench
