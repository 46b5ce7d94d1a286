// Find and directory statistics through the commands, headless, beside find, grep and du on
// the same tree in the same run: 100 folders of 1,000 files of 4 KiB, 101 of them holding a
// marker, about 1% of them with a name the mask finds. (a) find by name against
// `find DIR -name`, (b) find by content against `grep -rlF`, (c) statistics against
// `du -s`. Warm cache, one run each. Prints the times and the ratios (command / tool) and
// checks the found sets and the counts against the tools. Uses a folder under $TMPDIR (or
// /tmp) and removes it at the end.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "core/commands/wyn_directory_stat_command.h"
#include "core/commands/wyn_find_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"

namespace {

namespace fs = std::filesystem;

// The filler written by write_file() is lower-case only, so this upper-case text occurs only where
// it is put.
constexpr const char* c_marker = "JUPBENCHMARKER";

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the command in a shell and collects its standard output until end of file; pclose() then
// waits for the shell to end. A timed call therefore includes starting the shell and reading the
// output.
std::string capture(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) std::exit(1);
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Splits at newlines into a set, so two results compare equal whatever order they were delivered
// in. Text after the last newline is dropped; find and grep end each path with one.
std::set<std::string> lines_of(const std::string& text)
{
    std::set<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.insert(text.substr(start, end - start));
    return out;
}

// The seed alone decides the filler, so a file number gives the same bytes in each run. The
// unsigned arithmetic wraps, which is well defined.
void write_file(const std::string& path, bool marked, unsigned seed)
{
    std::string data(4096, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + (seed = seed * 1103515245u + 12345u) % 26);
    // The marker is 14 characters long and replaces 14, at offsets 2000 to 2013, so the size stays
    // at the 4096 bytes that the write below is checked against.
    if (marked) data.replace(2000, std::strlen(c_marker), c_marker);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd == -1 || ::write(fd, data.data(), data.size()) != 4096) std::exit(1);
    ::close(fd);
}

// A ratio above 1 means the command was slower: 0.30 s against 0.20 s prints 1.50. Differing
// results are printed, and the run goes on.
void report(const char* what, double ours, double tool, const char* tool_name, bool same)
{
    std::printf("%-30s command %7.3f s   %-12s %7.3f s   ratio %.2f   %s\n", what, ours, tool_name,
                tool, ours / tool, same ? "same result" : "RESULTS DIFFER");
}

class bench {
public:
    // Members are initialized before this body runs, so `local` is ready here although it is
    // declared after `reg`.
    bench() { reg.filesystem_man.add_filesystem(local); }

    // The paths the find command delivers to its result panel.
    std::set<std::string> find(const std::string& dir, const std::string& mask,
                               const std::string& text)
    {
        auto command = std::make_shared<wyn::command::wyn_find_command>(context(dir));
        command->invoke();
        auto pattern = std::make_shared<wyn::command::wyn_search_pattern>(mask);
        // An empty text makes this a search by name alone; main() uses that for (a) and passes an
        // empty mask with a text for (b).
        pattern->enable_content = !text.empty();
        pattern->text = text;
        jup_test::cursor_view view;
        auto results = std::make_shared<wyn::wyn_context>(wyn::location_left, false, 90);
        results->init(&view, nullptr);
        command->start_search(pattern, results);
        wait(*command);
        std::set<std::string> found;
        // The loop ends at the first row for which get_file() returns nothing.
        for (int row = 0; auto file = results->get_file(row); ++row) found.insert(file->path);
        return found;
    }

    // Files and bytes below `dir`/`name`, counted by the statistics command.
    std::pair<std::uint64_t, std::uint64_t> stat(const std::string& dir, const std::string& name)
    {
        // The view and the panel are declared before the context and the command that refer to
        // them by plain pointers, so they are destroyed after those.
        jup_test::cursor_view view;
        wyn::wyn_context panel(wyn::location_left, false, 91);
        panel.init(&view, nullptr);
        panel.set_current_path(dir, 0);
        // Puts the cursor on the folder to be counted; the command receives no name, only the
        // panel as its active view.
        for (int row = 0; auto file = panel.get_file(row); ++row)
            if (file->path == dir + "/" + name) view.current = row;
        auto made = context(dir);
        made->active_view = &panel;
        auto command = std::make_shared<wyn::command::wyn_directory_stat_command>(made);
        command->invoke();
        wait(*command);
        return {command->stat()->files_count(), command->stat()->dirs_capacity()};
    }

private:
    std::shared_ptr<wyn::command::wyn_command_context> context(const std::string& dir)
    {
        auto made = std::make_shared<wyn::command::wyn_command_context>();
        made->current_directory = dir;
        made->target_directory = dir;
        made->source_filesystem = local;
        return made;
    }

    // Drives the command from this thread: queued work is processed between polls, with a pause of
    // at least 200 microseconds each time. That pause is part of the measured times.
    void wait(wyn::command::wyn_command& command)
    {
        while (command.is_running()) {
            reg.traverse_queue.process_idle();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Work queued after the last pass in the loop but before the command stopped running would
        // otherwise stay undelivered, and results could be missing.
        reg.traverse_queue.process_idle();
    }

    jup_test::test_registry reg;
    std::shared_ptr<wyn::posix::wyn_posix_filesystem> local =
        std::make_shared<wyn::posix::wyn_posix_filesystem>();
};

}  // namespace

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp() replaces the six X characters in place, so it needs this writable string, and
    // `base` is copied only afterwards. An empty TMPDIR counts as unset.
    std::string made = std::string(tmp && *tmp ? tmp : "/tmp") + "/jup-bench-XXXXXX";
    if (!::mkdtemp(made.data())) return 1;
    const std::string base = made;
    const std::string tree = base + "/tree";
    for (int d = 0; d < 100; ++d) {
        const std::string folder = tree + "/d" + std::to_string(d);
        fs::create_directories(folder);
        for (int f = 0; f < 1000; ++f) {
            // Numbers run from 0 to 99999 across the folders, so names are unique in the whole
            // tree. The remainder 7 gives ten hits in each folder, 1,000 in total.
            const int n = d * 1000 + f;
            // Every hundredth file has a name the mask finds.
            const std::string name = (n % 100 == 7 ? "hit" : "file") + std::to_string(n) + ".dat";
            // The remainder 3 marks one file in each of the 100 folders; number 99999, the last
            // file written, is the 101st.
            write_file(folder + "/" + name, n % 1000 == 3 || n == 99999, static_cast<unsigned>(n));
        }
    }
    // Warm the cache: names, then contents.
    capture("find " + tree + " > /dev/null; grep -rlF " + c_marker + " " + tree + " > /dev/null");
    bench b;

    std::set<std::string> theirs, ours;
    // Both sides are timed up to a finished set of paths, so the tool's time includes parsing its
    // output.
    const double find_name =
        seconds([&] { theirs = lines_of(capture("find " + tree + " -name 'hit*.*'")); });
    const double ours_name = seconds([&] { ours = b.find(tree, "hit", ""); });
    report("(a) find by name", ours_name, find_name, "find -name", ours == theirs);
    std::printf("    %zu files found\n", ours.size());

    const double grep_text = seconds(
        [&] { theirs = lines_of(capture("grep -rlF " + std::string(c_marker) + " " + tree)); });
    const double ours_text = seconds([&] { ours = b.find(tree, "", c_marker); });
    report("(b) find by content", ours_text, grep_text, "grep -rlF", ours == theirs);
    std::printf("    %zu files found\n", ours.size());

    const double du = seconds([&] { capture("du -s " + tree + " > /dev/null"); });
    std::pair<std::uint64_t, std::uint64_t> counted;
    const double ours_stat = seconds([&] { counted = b.stat(base, "tree"); });
    // du reports allocated disk space rather than file lengths, so the expected count and bytes
    // come from find, outside the timing. The path in each line keeps files of equal size distinct
    // in the set.
    const auto sizes = lines_of(capture("find " + tree + " -type f -printf '%p %s\\n'"));
    std::uint64_t bytes = 0;
    // The size follows the last space, so spaces in the path do no harm: "/tmp/x/hit7.dat 4096"
    // adds 4096.
    for (const auto& line : sizes) bytes += std::stoull(line.substr(line.rfind(' ') + 1));
    report("(c) directory statistics", ours_stat, du, "du -s",
           counted.first == sizes.size() && counted.second == bytes);
    std::printf("    %llu files, %llu bytes\n", static_cast<unsigned long long>(counted.first),
                static_cast<unsigned long long>(counted.second));

    fs::remove_all(base);
    return 0;
}
