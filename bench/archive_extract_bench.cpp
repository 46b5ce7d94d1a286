// Extracting archives through the archive model, beside `7z x` of the same archive with the
// same 7-Zip module, as ratios. Usage: archive_extract_bench [PARTS [MIB]] (PARTS: some of
// a, b, c; MIB: the size of (c), 1024 by default).
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench/archive_bench_data.h"
#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "core/cmdline/wyn_shell_words.h"
#include "support/archive_extract_all.h"
#include "support/tree_snapshot.h"

namespace {

using jup_bench::clock_type;
using jup_bench::make_small_files;
using jup_bench::seconds_since;

double extract_ours(jup_test::archive_env& env, wyn::zip::wyn_7zip_filesystem& fs,
                    const std::string& archive_path, const std::string& out)
{
    const auto start = clock_type::now();
    std::shared_ptr<wyn::wyn_file> file;
    env.registry->filesystem_man.get_by_path(archive_path, file, wyn::throw_error_handler);
    auto archive = fs.open_archive(file, false, nullptr, wyn::throw_error_handler);
    std::filesystem::create_directories(out);
    jup_test::extract_all(*archive, out, env.local, nullptr, wyn::throw_error_handler);
    return seconds_since(start);
}

// The best of three runs of each. Each run starts alone: the archive read, the other's
// output removed and nothing left to write back.
void run_part(jup_test::archive_env& env, wyn::zip::wyn_7zip_filesystem& fs, const char* label,
              const std::string& archive)
{
    const std::string dir = env.dir.path();
    auto settle = [&] {
        std::filesystem::remove_all(dir + "/out_ours");
        std::filesystem::remove_all(dir + "/out_7z");
        jup_test::run_shell(dir, "cat " + wyn::shell_quote(archive) + " > /dev/null && sync");
    };
    double ours = 1e9, theirs = 1e9;
    jup_test::tree_snapshot tree_7z, tree_ours;
    for (int round = 0; round < 3; ++round) {
        settle();
        const auto start = clock_type::now();
        jup_test::run_shell(dir, "7z x -y -bd -oout_7z " + wyn::shell_quote(archive));
        theirs = std::min(theirs, seconds_since(start));
        if (round == 0) tree_7z = jup_test::snapshot_tree(dir + "/out_7z");
        settle();
        ours = std::min(ours, extract_ours(env, fs, archive, dir + "/out_ours"));
        if (round == 0) tree_ours = jup_test::snapshot_tree(dir + "/out_ours");
    }
    settle();
    std::printf("%-34s ours %8.3f s   7z x %8.3f s   ratio %.2f   trees %s\n", label, ours,
                theirs, ours / theirs, tree_ours == tree_7z ? "equal" : "DIFFER");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string parts = argc > 1 ? argv[1] : "abc";
    // The size of (c) in MiB, for trying the benchmark on less.
    const unsigned long big_mib = argc > 2 ? std::stoul(argv[2]) : 1024;
    jup_test::archive_env env;
    auto fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
    env.add(fs);
    const std::string dir = env.dir.path();
    if (parts.find_first_of("ab") != std::string::npos) {
        make_small_files(dir + "/src");
        if (parts.find('a') != std::string::npos) {
            jup_test::run_shell(dir + "/src", "7z a -bd ../small.7z .");
            run_part(env, *fs, "(a) 7z, 20,000 files of 4 KiB", dir + "/small.7z");
        }
        if (parts.find('b') != std::string::npos) {
            jup_test::run_shell(dir + "/src", "7z a -bd -tzip ../small.zip .");
            run_part(env, *fs, "(b) zip, 20,000 files of 4 KiB", dir + "/small.zip");
        }
        std::filesystem::remove_all(dir + "/src");
    }
    if (parts.find('c') != std::string::npos) {
        jup_test::run_shell(dir, "mkdir big && head -c " + std::to_string(big_mib) +
                                     "M /dev/urandom > big/one.bin && "
                                 "cd big && 7z a -bd -tzip -mx1 ../big.zip one.bin && cd .. && "
                                 "rm -r big");
        run_part(env, *fs, ("(c) zip, one file of " + std::to_string(big_mib) + " MiB").c_str(), dir + "/big.zip");
    }
    return 0;
}
