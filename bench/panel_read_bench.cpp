// Reads a folder of 100,000 files into a panel and sorts it, beside `ls -l` of the same
// folder and beside the floor of any such read, a single-thread loop of `readdir` and one
// `statx` per entry asking for what the panel shows, in the same run.
//
//   build/bench/panel_read_bench [FOLDER]
//
// Without FOLDER a temporary one with 100,000 files is made and removed afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "core/panel/wyn_file_ordering.h"
#include "core/paths/wyn_formatters.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"

namespace {

constexpr int c_file_count = 100000;
constexpr int c_rounds = 5;

// Returns the shortest of five rounds, as other load on the machine can only lengthen a round.
// `work` runs each time, so it must be repeatable.
double seconds_of(const std::function<void()>& work)
{
    double best = 1e9;
    for (int round = 0; round < c_rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

// Fills the folder with names that aren't created in sorted order. 7919 shares no factor with
// 100,000, so each `i` below that gets its own number and no name repeats. For `i` = 13, 102,947
// wraps to 2947 and the name is `file_002947.md`. The largest product, 791,892,081, still fits an
// int.
void make_folder(const std::string& dir)
{
    const char* const exts[] = {".txt", ".cpp", ".H", "", ".tar.gz", ".JPG", ".md"};
    for (int i = 0; i < c_file_count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/%s%06d%s", i % 3 ? "file_" : "Data_",
                      (i * 7919) % c_file_count, exts[i % 7]);
        const int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd == -1) {
            std::perror("open");
            std::exit(1);
        }
        // Gives sizes from 0 to 65,535 without writing data: `i` = 2000 gives 74,000 - 65,536 =
        // 8464. A failure here is only reported, as the entry itself exists.
        if (::ftruncate(fd, (i * 37) % 65536) != 0)
            std::perror("ftruncate");
        ::close(fd);
    }
    // With these folders the listing has 100,100 entries.
    for (int i = 0; i < 100; ++i)
        std::filesystem::create_directory(dir + "/dir_" + std::to_string(i));
}

// The floor: every entry read and examined once, one thread, nothing kept.
std::size_t readdir_statx_floor(const std::string& dir)
{
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return 0;
    // The descriptor belongs to the stream and is closed by `closedir`. Passing it to `statx` lets
    // each name be looked up relative to the folder, without walking the full path again.
    const int fd = ::dirfd(folder);
    std::size_t count = 0;
    std::uint64_t bytes = 0;
    while (const dirent* entry = ::readdir(folder)) {
        struct statx status {};
        // Links are examined themselves and not followed. An entry that can't be examined, such as
        // one deleted in the meantime, isn't counted.
        if (::statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &status) == 0) {
            ++count;
            bytes += status.stx_size;
        }
    }
    ::closedir(folder);
    // Using `bytes` in the result keeps the sizes from being an unused value; it changes the count
    // only if they add up to exactly 1. The count includes `.` and `..`, so the generated folder
    // gives 100,102.
    return count + (bytes == 1 ? 1 : 0);
}

// Linux reports this peak in KiB. It never falls, so the difference of two readings is the growth
// of the peak and is 0 if memory stayed below an earlier one.
long max_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    // `mkdtemp` replaces the six X's in place, so the path has to be a writable string, and `work`
    // then holds the real name.
    std::string work = std::filesystem::temp_directory_path() / "jup-bench-XXXXXX";
    if (!::mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = argc > 1 ? argv[1] : work + "/files";
    if (argc <= 1) {
        std::filesystem::create_directory(dir);
        std::printf("creating %d files in %s ...\n", c_file_count, dir.c_str());
        make_folder(dir);
    }

    int status = 0;
    {
        // The services are declared before the view and the panel, so they are destroyed after
        // them. The block ends before the temporary folder is removed.
        jup_test::test_registry services{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
        jup_test::cursor_view view;
        wyn::wyn_context panel(wyn::location_left, false, 1);
        panel.init(&view, nullptr);

        const std::string ls = "ls -l '" + dir + "' > /dev/null";
        status = std::system(ls.c_str());  // warms the caches for both

        // Memory of one listing held by the panel: heap in use and the peak resident size.
        const auto heap_before = mallinfo2().uordblks;
        const long rss_before = max_rss_kb();
        // This first load is kept out of the timed rounds, so that the memory readings on both
        // sides span a single listing.
        panel.set_current_path(dir, 0);
        const auto heap_after = mallinfo2().uordblks;
        const long rss_after = max_rss_kb();
        const int entries = panel.get_file_count(true);

        // The results are combined with OR, so one failing `ls` is enough to make the program
        // return 1.
        const double ls_time = seconds_of([&] { status |= std::system(ls.c_str()); });
        std::size_t examined = 0;
        const double floor_time = seconds_of([&] { examined = readdir_statx_floor(dir); });
        const double read_time = seconds_of([&] { panel.set_current_path(dir, 0); });

        wyn::wyn_file_list listed;
        panel.get_files(listed);
        // Holds shared pointers to the panel's files. The sorts below reorder copies of this
        // vector, not the panel's own list.
        const std::vector<std::shared_ptr<wyn::wyn_file>> rows(listed.begin(), listed.end());
        // Each round sorts a fresh copy, since a second sort of the same vector would find it in
        // order already. The time to copy the pointers is part of the figure.
        auto sort_time = [&](wyn::wyn_attribute attribute) {
            return seconds_of([&] {
                auto copy = rows;
                wyn::sort_files(copy, attribute, wyn::sorting_ascending);
            });
        };
        const double by_name = sort_time(wyn::attribute_filename);
        const double by_size = sort_time(wyn::attribute_size);
        const double by_date = sort_time(wyn::attribute_date);
        // Sorts the same rows with `std::sort` and the comparison object, to set beside
        // `sort_files` by name.
        const double by_predicate = seconds_of([&] {
            auto copy = rows;
            std::sort(copy.begin(), copy.end(),
                      wyn::wyn_compare_items(true, wyn::attribute_filename,
                                             wyn::sorting_ascending));
        });
        // Each round switches twice, to size and then to date, so that each call changes the order
        // in force. Half the time is one switch: 240 ms for both gives 120 ms.
        const double switch_size = seconds_of([&] {
            panel.switch_sorting(wyn::attribute_size, wyn::sorting_ascending);
            panel.switch_sorting(wyn::attribute_date, wyn::sorting_descending);
        }) / 2;

        std::printf("folder: %s, %d entries, best of %d rounds\n", dir.c_str(), entries,
                    c_rounds);
        std::printf("ls -l                          %8.1f ms\n", ls_time * 1e3);
        std::printf("readdir + statx, one thread    %8.1f ms   (%zu entries)\n",
                    floor_time * 1e3, examined);
        std::printf("panel read + sort by name      %8.1f ms   ratio to ls -l %.2f, to the "
                    "readdir + statx floor %.2f\n",
                    read_time * 1e3, read_time / ls_time, read_time / floor_time);
        std::printf("sort by file name (keys)       %8.1f ms\n", by_name * 1e3);
        std::printf("sort by size (keys)            %8.1f ms\n", by_size * 1e3);
        std::printf("sort by date (keys)            %8.1f ms\n", by_date * 1e3);
        std::printf("sort by file name (predicate)  %8.1f ms\n", by_predicate * 1e3);
        std::printf("switch sorting (re-read+sort)  %8.1f ms   ratio to ls -l %.2f\n",
                    switch_size * 1e3, switch_size / ls_time);
        std::printf("heap per entry                 %8.0f bytes\n",
                    static_cast<double>(heap_after - heap_before) / entries);
        // Converts KiB to bytes before dividing: a growth of 39,100 KiB over 100,100 entries
        // prints as 400 bytes.
        std::printf("peak RSS growth per entry      %8.0f bytes\n",
                    (rss_after - rss_before) * 1024.0 / entries);
    }
    // Deletes only what this program made. A folder named on the command line isn't created under
    // `work` and stays as it was.
    std::filesystem::remove_all(work);
    return status == 0 ? 0 : 1;
}
