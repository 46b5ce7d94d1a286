// Listing large archives through the archive model, beside `7z l` of the same archive with the
// same 7-Zip module: time and peak memory of each, every run in a process of its own.
// Usage: archive_list_bench [ENTRIES [RUNS]] (1,000,000 entries and 3 runs by default).
//  (a) ENTRIES items: folders "dNNNN/" of 1,000 empty files each, as a zip;
//  (b) one item 30,000 folders deep, as a zip.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/archive_bench_data.h"
#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "support/zip_writer.h"

namespace {

using jup_bench::clock_type;
using jup_bench::seconds_since;

struct measured {
    double seconds = 0;
    double megabytes = 0;
};

// Runs `body` in a child process; its wall time and peak resident memory.
template <typename F>
measured in_child(F&& body)
{
    std::fflush(stdout);
    const auto start = clock_type::now();
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return {seconds_since(start), usage.ru_maxrss / 1024.0};
}

measured run_7z(const std::string& dir, const std::string& archive)
{
    return in_child([&] {
        ::execl("/bin/sh", "sh", "-c",
                ("cd '" + dir + "' && 7z l '" + archive + "' > /dev/null").c_str(), nullptr);
    });
}

// Opens the archive and lists its root and one folder, as a panel entering it does.
measured run_ours(const std::string& archive, std::size_t* listed, std::size_t* model)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {};
    const measured m = in_child([&] {
        ::close(pipe_ends[0]);
        jup_test::archive_env env;
        auto fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
        wyn::wyn_file_list root;
        fs->read_directory("zip:/" + archive, root, wyn::call_sync, wyn::throw_error_handler,
                           nullptr);
        wyn::wyn_file_list folder;
        if (root.size() > 1)
            fs->read_directory(root.back()->path, folder, wyn::call_sync, wyn::throw_error_handler,
                               nullptr);
        std::shared_ptr<wyn::wyn_file> file;
        env.registry->filesystem_man.get_by_path(archive, file, wyn::throw_error_handler);
        auto opened = fs->open_archive(file, false, nullptr, wyn::throw_error_handler);
        const std::size_t numbers[2] = {root.size() + folder.size(),
                                        opened ? opened->model_memory() : 0};
        if (::write(pipe_ends[1], numbers, sizeof numbers) != sizeof numbers) ::_exit(1);
    });
    ::close(pipe_ends[1]);
    std::size_t numbers[2] = {0, 0};
    if (::read(pipe_ends[0], numbers, sizeof numbers) != sizeof numbers) numbers[0] = 0;
    ::close(pipe_ends[0]);
    *listed = numbers[0];
    *model = numbers[1];
    return m;
}

// The setting up of the registry alone, to tell the model's memory from the program's.
measured run_empty()
{
    return in_child([] {
        jup_test::archive_env env;
        auto fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
    });
}

void report(const char* label, const std::string& dir, const std::string& archive, int runs,
            std::size_t entries)
{
    std::vector<measured> ours, theirs;
    std::size_t listed = 0, model = 0;
    for (int run = 0; run < runs; ++run) {
        theirs.push_back(run_7z(dir, archive));
        ours.push_back(run_ours(archive, &listed, &model));
    }
    const auto range = [](const std::vector<measured>& all, double measured::*field) {
        double low = 1e18, high = 0;
        for (const auto& m : all) {
            low = std::min(low, m.*field);
            high = std::max(high, m.*field);
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.2f-%.2f", low, high);
        return std::string(text);
    };
    std::printf(
        "%-30s ours %s s %s MB   7z l %s s %s MB   model %.1f MB, %.0f B/entry, "
        "%zu listed\n",
        label, range(ours, &measured::seconds).c_str(), range(ours, &measured::megabytes).c_str(),
        range(theirs, &measured::seconds).c_str(), range(theirs, &measured::megabytes).c_str(),
        model / 1048576.0, entries ? double(model) / double(entries) : 0.0, listed);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned long entries = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    jup_test::temp_dir dir;
    const measured empty = run_empty();
    std::printf("the program without an archive: %.1f MB\n", empty.megabytes);

    {
        std::vector<jup_test::zip_item> items;
        items.reserve(entries);
        for (unsigned long folder = 0; items.size() < entries; ++folder) {
            char name[32];
            std::snprintf(name, sizeof name, "d%04lu/", folder);
            items.push_back({name, {}, 040755});
            for (unsigned file = 0; file < 1000 && items.size() < entries; ++file) {
                char leaf[48];
                std::snprintf(leaf, sizeof leaf, "d%04lu/f%04u.txt", folder, file);
                items.push_back({leaf, {}});
            }
        }
        jup_test::write_zip(dir / "many.zip", items);
    }
    char label[64];
    std::snprintf(label, sizeof label, "(a) zip, %lu entries", entries);
    report(label, dir.path(), dir / "many.zip", runs, entries);

    jup_test::write_zip(dir / "deep.zip", {{jup_test::deep_folders(30000) + "f.txt", "deepest"}});
    report("(b) zip, 30,000 levels", dir.path(), dir / "deep.zip", runs, 30001);
    return 0;
}
