// Reads a folder of 100,000 files into a panel and sorts it, beside `ls -l` of the same
// folder in the same run.
//
//   build/bench/panel_read_bench [FOLDER]
//
// Without FOLDER a temporary one with 100,000 files is made and removed afterwards.
#include <fcntl.h>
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

#include "core/macos/wyn_macos_dialogs.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/wyn_context.h"
#include "core/wyn_file_ordering.h"
#include "core/wyn_filesystem_man.h"
#include "core/wyn_formatter_man.h"
#include "core/wyn_formatters.h"
#include "core/wyn_keyboard_manager.h"
#include "core/wyn_localize.h"
#include "core/wyn_options.h"
#include "core/wyn_preferences.h"
#include "core/wyn_processor.h"
#include "core/wyn_security_storage.h"
#include "core/wyn_shortcut_man.h"
#include "core/wyn_terminal.h"
#include "core/wyn_traverse_queue.h"
#include "core/wyn_viewer_stub.h"

namespace {

constexpr int c_file_count = 100000;
constexpr int c_rounds = 5;

// The desktop services a panel reaches while it reads: none of them does anything here.
class idle_shell : public wyn::wyn_shell_face {
public:
    bool exec(const std::string&, bool) override { return true; }
    bool pre_add_file(std::shared_ptr<wyn::wyn_file>) override { return true; }
    bool is_directory_bundle(const std::string&) override { return false; }
    bool copy_text_to_clipboard(const std::string&) override { return false; }
};

class idle_system : public wyn::wyn_system_face {
public:
    bool lookup_executable(const std::string&, const std::string&, std::string&, std::string&,
                           int) override
    {
        return false;
    }
    bool create_process(const std::string&, const std::string&, bool) override { return false; }
    void* load_plugin(const std::string&) override { return nullptr; }
    void* get_plugin_function(void*, const std::string&) override { return nullptr; }
    bool get_version_info(wyn::wyn_version_info&) override { return false; }
    std::shared_ptr<wyn::wyn_thread_state> create_thread_state() override { return {}; }
    std::shared_ptr<wyn::wyn_root_impersonalizator> create_impersonalizator() override
    {
        return {};
    }
    std::string get_current_language_suffix() override { return "en"; }
};

class idle_downloader : public wyn::wyn_downloader_face {
public:
    bool init() override { return true; }
    void download(const std::string&, std::string&, wyn::wyn_error_handler&) override {}
};

// A table that shows nothing; the panel only needs someone to tell.
class null_view : public wyn::wyn_view_ctrl {
public:
    void fire_content_changed(wyn::wyn_content_change_type, int) override {}
    void fire_row_changed(int) override {}
    int get_current_row() override { return 0; }
    void set_current_row(int) override {}
    void set_focus() override {}
    void set_brief_mode(bool) override {}
    bool is_brief_mode() override { return false; }
    int get_brief_page() override { return 1; }
    void get_bounds(wyn::wyn_rect&) override {}
    void inplace_rename(int) override {}
};

struct services {
    explicit services(const std::string& options_path)
        : filesystem_man(std::make_shared<wyn::posix::wyn_posix_filesystem>()),
          keyboard_manager(processor),
          options(options_path),
          default_options(options_path + ".defaults"),
          preferences(options),
          terminal(processor),
          viewer(system),
          registry(shortcut_man, formatter_man, filesystem_man, processor, keyboard_manager,
                   localize, traverse_queue, options, default_options, preferences, shell,
                   dialogs, system, terminal, viewer, downloader, security_storage)
    {
        wyn::get_services_insance() = &registry;
    }
    ~services() { wyn::get_services_insance() = nullptr; }

    idle_shell shell;
    // Without a main window its scripted stand-in answers: cancelled, aborted.
    wyn::macos::wyn_macos_dialogs dialogs;
    idle_system system;
    idle_downloader downloader;
    wyn::wyn_shortcut_man shortcut_man;
    wyn::wyn_formatter_man formatter_man;
    wyn::wyn_filesystem_man filesystem_man;
    wyn::wyn_processor processor;
    wyn::wyn_keyboard_manager keyboard_manager;
    wyn::wyn_localize localize;
    wyn::wyn_traverse_queue traverse_queue;
    wyn::wyn_options options;
    wyn::wyn_options default_options;
    wyn::wyn_preferences preferences;
    wyn::wyn_terminal terminal;
    wyn::wyn_viewer_stub viewer;
    wyn::wyn_security_storage security_storage;
    wyn::wyn_service registry;
};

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
        if (::ftruncate(fd, (i * 37) % 65536) != 0)
            std::perror("ftruncate");
        ::close(fd);
    }
    for (int i = 0; i < 100; ++i)
        std::filesystem::create_directory(dir + "/dir_" + std::to_string(i));
}

long max_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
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
        services s(work + "/options.xml");
        null_view view;
        wyn::wyn_context panel(wyn::location_left, false, 1);
        panel.init(&view, nullptr);

        const std::string ls = "ls -l '" + dir + "' > /dev/null";
        status = std::system(ls.c_str());  // warms the caches for both

        // Memory of one listing held by the panel: heap in use and the peak resident size.
        const auto heap_before = mallinfo2().uordblks;
        const long rss_before = max_rss_kb();
        panel.set_current_path(dir, 0);
        const auto heap_after = mallinfo2().uordblks;
        const long rss_after = max_rss_kb();
        const int entries = panel.get_file_count(true);

        const double ls_time = seconds_of([&] { status |= std::system(ls.c_str()); });
        const double read_time = seconds_of([&] { panel.set_current_path(dir, 0); });

        wyn::wyn_file_list listed;
        panel.get_files(listed);
        const std::vector<std::shared_ptr<wyn::wyn_file>> rows(listed.begin(), listed.end());
        auto sort_time = [&](wyn::wyn_attribute attribute) {
            return seconds_of([&] {
                auto copy = rows;
                wyn::sort_files(copy, attribute, wyn::sorting_ascending);
            });
        };
        const double by_name = sort_time(wyn::attribute_filename);
        const double by_size = sort_time(wyn::attribute_size);
        const double by_date = sort_time(wyn::attribute_date);
        const double by_predicate = seconds_of([&] {
            auto copy = rows;
            std::sort(copy.begin(), copy.end(),
                      wyn::wyn_compare_items(true, wyn::attribute_filename,
                                             wyn::sorting_ascending));
        });
        const double switch_size = seconds_of([&] {
            panel.switch_sorting(wyn::attribute_size, wyn::sorting_ascending);
            panel.switch_sorting(wyn::attribute_date, wyn::sorting_descending);
        }) / 2;

        std::printf("folder: %s, %d entries, best of %d rounds\n", dir.c_str(), entries,
                    c_rounds);
        std::printf("ls -l                          %8.1f ms\n", ls_time * 1e3);
        std::printf("panel read + sort by name      %8.1f ms   ratio to ls -l %.2f\n",
                    read_time * 1e3, read_time / ls_time);
        std::printf("sort by file name (keys)       %8.1f ms\n", by_name * 1e3);
        std::printf("sort by size (keys)            %8.1f ms\n", by_size * 1e3);
        std::printf("sort by date (keys)            %8.1f ms\n", by_date * 1e3);
        std::printf("sort by file name (predicate)  %8.1f ms\n", by_predicate * 1e3);
        std::printf("switch sorting (re-read+sort)  %8.1f ms   ratio to ls -l %.2f\n",
                    switch_size * 1e3, switch_size / ls_time);
        std::printf("heap per entry                 %8.0f bytes\n",
                    static_cast<double>(heap_after - heap_before) / entries);
        std::printf("peak RSS growth per entry      %8.0f bytes\n",
                    (rss_after - rss_before) * 1024.0 / entries);
    }
    std::filesystem::remove_all(work);
    return status == 0 ? 0 : 1;
}
