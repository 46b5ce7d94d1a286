// Changing archives through the archive file system, beside `7z d` and `7z a` doing the same on
// copies of the same archives with the same 7-Zip module, as ratios. Usage:
// archive_update_bench [PARTS [MIB]] (PARTS: some of a, b; MIB: the size of (b)'s file, 1024 by
// default).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/archive_bench_data.h"
#include "core/cmdline/wyn_shell_words.h"
#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "support/tree_snapshot.h"

namespace {

using jup_bench::clock_type;
using jup_bench::make_small_files;
using jup_bench::seconds_since;

// Paths and sizes of an archive's items, as 7z lists them.
std::string listing(const std::string& dir, const std::string& archive)
{
    return jup_test::shell_output(
        dir, "7z l -slt " + wyn::shell_quote(archive) +
                 " | grep -E '^(Path|Size) = ' | tail -n +2 | paste - - | sort");
}

struct timing {
    double ours = 1e9;
    double theirs = 1e9;
    // 7z followed by a sync of the archive it wrote, as our rewrite syncs the new archive
    // before it takes the old one's place (what keeps an update safe against a crash). Only
    // that file: a sync of everything would also count what other programs wrote meanwhile.
    double theirs_synced = 1e9;
    bool equal = true;
};

// One change, the best of three runs each, every run on fresh copies of `archive`.
template <typename Ours>
timing measure(jup_test::archive_env& env, const std::string& archive, const std::string& ext,
               const std::string& tool_command, Ours&& ours)
{
    const std::string dir = env.dir.path();
    const std::string mine = "ours." + ext;
    const std::string theirs = "theirs." + ext;
    timing t;
    for (int round = 0; round < 3; ++round) {
        jup_test::run_shell(dir, "rm -f " + mine + " " + theirs + " && cp " +
                                     wyn::shell_quote(archive) + " " + mine + " && cp " +
                                     wyn::shell_quote(archive) + " " + theirs + " && sync");
        auto start = clock_type::now();
        jup_test::run_shell(dir, "7z " + tool_command + " " + theirs + " " +
                                     (tool_command.starts_with("a") ? "new.bin" : "d0/f0.txt"));
        const double tool = seconds_since(start);
        t.theirs = std::min(t.theirs, tool);
        start = clock_type::now();
        jup_test::run_shell(dir, "sync " + theirs);
        t.theirs_synced = std::min(t.theirs_synced, tool + seconds_since(start));
        // A fresh file system each round: nothing cached from the round before.
        auto fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
        start = clock_type::now();
        ours(*fs, std::string(ext == "zip" ? "zip" : "7z") + ":/" + env.path(mine));
        t.ours = std::min(t.ours, seconds_since(start));
        if (round == 0) t.equal = listing(dir, mine) == listing(dir, theirs);
    }
    jup_test::run_shell(dir, "rm -f " + mine + " " + theirs);
    return t;
}

void report(const char* label, const timing& t)
{
    std::printf("%-44s ours %8.3f s   7z %8.3f s   ratio %.2f   7z + sync %8.3f s   ratio %.2f"
                "   lists %s\n",
                label, t.ours, t.theirs, t.ours / t.theirs, t.theirs_synced,
                t.ours / t.theirs_synced, t.equal ? "equal" : "DIFFER");
    std::fflush(stdout);
}

void run_part(jup_test::archive_env& env, const char* name, const std::string& archive,
              const std::string& ext, const std::string& deleted)
{
    const auto remove = [&](wyn::zip::wyn_7zip_filesystem& fs, const std::string& root) {
        fs.delete_file(root + "/" + deleted, wyn::throw_error_handler);
    };
    const auto append = [&](wyn::zip::wyn_7zip_filesystem& fs, const std::string& root) {
        auto archive_object = fs.process_archive_path(root, true, wyn::throw_error_handler);
        auto file = env.local->create_file_by_path(env.path("new.bin"), wyn::throw_error_handler);
        archive_object->append_files({file}, {root + "/new.bin"}, nullptr,
                                     wyn::throw_error_handler);
    };
    report((std::string(name) + " delete one entry").c_str(),
           measure(env, archive, ext, "d -bd -bso0", remove));
    report((std::string(name) + " append 1 MiB").c_str(),
           measure(env, archive, ext, "a -bd -bso0", append));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string parts = argc > 1 ? argv[1] : "ab";
    const long mib = argc > 2 ? std::stol(argv[2]) : 1024;
    jup_test::archive_env env;
    const std::string dir = env.dir.path();
    jup_test::run_shell(dir, "head -c 1M /dev/urandom > new.bin");
    if (parts.find('a') != std::string::npos) {
        make_small_files(dir + "/small");
        jup_test::run_shell(dir + "/small", "7z a -tzip -bd -bso0 ../small.zip d*");
        run_part(env, "(a) zip of 20,000 x 4 KiB:", env.path("small.zip"), "zip", "d0/f0.txt");
    }
    if (parts.find('b') != std::string::npos) {
        std::filesystem::create_directories(dir + "/large/d0");
        jup_test::run_shell(dir + "/large", "head -c " + std::to_string(mib) +
                                                "M /dev/urandom > d0/f0.txt && 7z a -mx=1 -bd "
                                                "-bso0 ../large.7z d0/f0.txt");
        run_part(env, "(b) 7z of one large file:", env.path("large.7z"), "7z", "d0/f0.txt");
    }
    return 0;
}
