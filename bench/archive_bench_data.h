// What the archive benchmarks share: a clock and the tree of 20,000 small files.
#pragma once

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "support/test_support.h"

namespace jup_bench {

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// 200 folders "dN" of 100 files "fN.txt" of 4 KiB of printable bytes, the same every run.
inline void make_small_files(const std::string& root)
{
    std::mt19937 generator(1);
    std::string data(4096, '\0');
    for (int folder = 0; folder < 200; ++folder) {
        const std::string dir = root + "/d" + std::to_string(folder);
        std::filesystem::create_directories(dir);
        for (int file = 0; file < 100; ++file) {
            for (auto& c : data) c = static_cast<char>(generator() % 64 + 32);
            jup_test::write_file(dir + "/f" + std::to_string(file) + ".txt", data);
        }
    }
}

}  // namespace jup_bench
