// Copy and delete through the commands, headless, beside cp, cp -r and rm -r of the same
// data in the same run: (a) one 1 GiB file, (b) 20,000 files of 4 KiB in 200 folders (also
// beside eight cp -r processes over the folders at once, what the disk allows), and the
// deletion of (b); (m) a move of 2,000 files of 4 KiB in 20 folders from /dev/shm to
// the disk, where each file and its folder are made durable before the source goes, beside
// mv and beside the command's own copy of the same tree (which syncs nothing). Prints the
// times and the ratios (command / tool). Uses a folder under $TMPDIR (or /tmp) and removes
// it at the end.
//
// Part c copies the tree of (b) with the command alone, three times, for a profiler (the
// copies are removed by another process).
//
//   build/bench/copy_delete_bench [PARTS]    PARTS: any of a, b, c, d, m (default abd)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_delete_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "support/fake_services.h"

namespace {

namespace fs = std::filesystem;

double seconds(const std::function<void()>& work)
{
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void write_bytes(const std::string& path, std::size_t size, unsigned seed)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string block(std::min<std::size_t>(size, 1 << 20), '\0');
    std::size_t written = 0;
    unsigned value = seed;
    while (written < size) {
        const std::size_t step = std::min(block.size(), size - written);
        for (std::size_t i = 0; i < step; i += 64)
            block[i] = static_cast<char>(value = value * 1103515245u + 12345u);
        if (::write(fd, block.data(), step) != static_cast<ssize_t>(step)) std::exit(1);
        written += step;
    }
    ::close(fd);
}

class bench {
public:
    bench()
    {
        reg.filesystem_man.add_filesystem(local);
        reg.dialogs.controller.answers.clear();
    }

    void run(const std::shared_ptr<wyn::command::wyn_command>& command)
    {
        command->invoke();
        while (command->is_running()) {
            reg.traverse_queue.process_idle();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        reg.traverse_queue.process_idle();
        if (!reg.dialogs.reported.empty() || !reg.dialogs.questions.empty()) {
            std::fprintf(stderr, "the command failed or asked\n");
            std::exit(1);
        }
    }

    void copy(const std::string& from_dir, const std::string& name, const std::string& to)
    {
        run(std::make_shared<wyn::command::wyn_copy_move_command>(
            context(from_dir, name, to), wyn::wyn_action::copy_files, false));
    }

    void move(const std::string& from_dir, const std::string& name, const std::string& to)
    {
        run(std::make_shared<wyn::command::wyn_copy_move_command>(
            context(from_dir, name, to), wyn::wyn_action::move_files, false));
    }

    void remove(const std::string& from_dir, const std::string& name)
    {
        reg.dialogs.controller.answer_dialog(0);
        run(std::make_shared<wyn::command::wyn_delete_command>(context(from_dir, name, from_dir)));
    }

private:
    std::shared_ptr<wyn::command::wyn_command_context> context(const std::string& dir,
                                                               const std::string& name,
                                                               const std::string& target)
    {
        auto made = std::make_shared<wyn::command::wyn_command_context>();
        made->current_directory = dir;
        made->target_directory = target;
        made->source_filesystem = local;
        made->files.push_back(
            local->create_file_by_path(dir + "/" + name, wyn::throw_error_handler));
        return made;
    }

    jup_test::test_registry reg;
    std::shared_ptr<wyn::posix::wyn_posix_filesystem> local =
        std::make_shared<wyn::posix::wyn_posix_filesystem>();
};

void report(const char* what, double ours, double tool, const char* tool_name)
{
    std::printf("%-34s command %8.3f s   %-6s %8.3f s   ratio %.2f\n", what, ours, tool_name, tool,
                ours / tool);
}

void make_small_tree(const std::string& root, int folders, int files)
{
    for (int d = 0; d < folders; ++d) {
        const std::string folder = root + "/d" + std::to_string(d);
        fs::create_directories(folder);
        for (int f = 0; f < files; ++f)
            write_bytes(folder + "/f" + std::to_string(f), 4096,
                        static_cast<unsigned>(d * files + f));
    }
}

// (m) A move from tmpfs to the disk copies and deletes; the move makes each new file and its
// folder durable first. The copy of the same tree by the command shows what that costs.
void move_between_file_systems(bench& b, const std::string& base)
{
    struct stat disk {}, shm {};
    if (::stat(base.c_str(), &disk) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        disk.st_dev == shm.st_dev) {
        std::printf("(m) not measured: /dev/shm is not a file system of its own here\n");
        return;
    }
    std::string pattern = "/dev/shm/jup-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    const std::string shm_base = pattern;
    const std::string target = base + "/moved";
    fs::create_directories(target);
    double by_mv = 1e9, by_move = 1e9, by_copy = 1e9;
    for (int round = 0; round < 2; ++round) {
        make_small_tree(shm_base + "/mv", 20, 100);
        make_small_tree(shm_base + "/ours", 20, 100);
        by_mv = std::min(by_mv, seconds([&] { shell("mv " + shm_base + "/mv " + target); }));
        by_move = std::min(by_move, seconds([&] { b.move(shm_base, "ours", target); }));
        fs::remove_all(target + "/mv");
        fs::remove_all(target + "/ours");
        ::sync();
        make_small_tree(shm_base + "/ours", 20, 100);
        by_copy = std::min(by_copy, seconds([&] { b.copy(shm_base, "ours", target); }));
        fs::remove_all(target + "/ours");
        fs::remove_all(shm_base + "/ours");
        ::sync();
    }
    report("(m) move 2,000 files of 4 KiB", by_move, by_mv, "mv");
    report("    its copy alone, nothing synced", by_copy, by_mv, "mv");
    std::printf("    syncing before each delete costs %.3f s, %.2f ms per file\n",
                by_move - by_copy, (by_move - by_copy) * 1e3 / 2000);
    fs::remove_all(shm_base);
    fs::remove_all(target);
}

}  // namespace

int main(int argc, char** argv)
{
    // Parts: "a" the large file, "b" the small files, "d" deleting them (after "b"), "m" the
    // move between file systems.
    const std::string part = argc > 1 ? argv[1] : "abd";
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/jup-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) return 1;
    const std::string base = pattern;
    const std::string src = base + "/src", ours = base + "/ours", theirs = base + "/theirs";
    fs::create_directories(src);
    fs::create_directories(ours);
    fs::create_directories(theirs);
    bench b;

    // (a) One large file; the better of three rounds each, in turns, so that neither gains
    // from going first.
    if (part.find('a') != std::string::npos) {
        write_bytes(src + "/big", std::size_t{1} << 30, 7);
        shell("cat " + src + "/big > /dev/null");
        double best_ours = 1e9, best_cp = 1e9;
        for (int round = 0; round < 3; ++round) {
            const auto by_cp = [&] { shell("cp " + src + "/big " + theirs); };
            const auto by_command = [&] { b.copy(src, "big", ours); };
            if (round % 2 == 0) {
                best_cp = std::min(best_cp, seconds(by_cp));
                best_ours = std::min(best_ours, seconds(by_command));
            } else {
                best_ours = std::min(best_ours, seconds(by_command));
                best_cp = std::min(best_cp, seconds(by_cp));
            }
            fs::remove(theirs + "/big");
            fs::remove(ours + "/big");
            ::sync();
        }
        report("(a) copy one 1 GiB file", best_ours, best_cp, "cp");
        fs::remove(src + "/big");
    }
    if (part.find('m') != std::string::npos) move_between_file_systems(b, base);
    if (part.find('c') != std::string::npos) {
        make_small_tree(src + "/many", 200, 100);
        ::sync();
        for (int round = 0; round < 3; ++round) {
            const std::string into = ours + "/" + std::to_string(round);
            fs::create_directories(into);
            std::printf("(c) the command's copy of 20,000 files of 4 KiB: %.3f s\n",
                        seconds([&] { b.copy(src, "many", into); }));
        }
        shell("rm -r " + base);
        return 0;
    }
    if (part.find('b') == std::string::npos) {
        fs::remove_all(base);
        return 0;
    }

    // (b) Many small files.
    for (int d = 0; d < 200; ++d) {
        const std::string folder = src + "/many/d" + std::to_string(d);
        fs::create_directories(folder);
        for (int f = 0; f < 100; ++f)
            write_bytes(folder + "/f" + std::to_string(f), 4096,
                        static_cast<unsigned>(d * 100 + f));
    }
    // What the disk allows: eight cp -r at once, each over every eighth folder.
    std::string eight_cp = "cd " + src + "/many && mkdir " + theirs + "/eight && (";
    for (int process = 0; process < 8; ++process) {
        eight_cp += "cp -r";
        for (int d = process; d < 200; d += 8) eight_cp += " d" + std::to_string(d);
        eight_cp += " " + theirs + "/eight & ";
    }
    eight_cp += "wait)";
    // The better of two rounds, in turns; the copies of the last round are deleted below.
    double cp_many = 1e9, ours_many = 1e9, eight_many = 1e9;
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            fs::remove_all(theirs + "/many");
            fs::remove_all(ours + "/many");
        }
        fs::remove_all(theirs + "/eight");
        const auto by_cp = [&] { shell("cp -r " + src + "/many " + theirs); };
        const auto by_command = [&] { b.copy(src, "many", ours); };
        const auto by_eight = [&] { shell(eight_cp); };
        if (round == 0) {
            cp_many = std::min(cp_many, seconds(by_cp));
            ours_many = std::min(ours_many, seconds(by_command));
            eight_many = std::min(eight_many, seconds(by_eight));
        } else {
            eight_many = std::min(eight_many, seconds(by_eight));
            ours_many = std::min(ours_many, seconds(by_command));
            cp_many = std::min(cp_many, seconds(by_cp));
        }
    }
    fs::remove_all(theirs + "/eight");
    report("(b) copy 20,000 files of 4 KiB", ours_many, cp_many, "cp -r");
    report("    beside eight cp -r at once", ours_many, eight_many, "8 cp");
    std::printf("    eight cp -r at once / cp -r: %.2f\n", eight_many / cp_many);
    // The command also keeps modes and times, which plain cp -r does not.
    const double cp_kept = seconds(
        [&] { shell("cp -r --preserve=mode,timestamps " + src + "/many " + theirs + "/kept"); });
    report("    beside cp keeping modes, times", ours_many, cp_kept, "cp -rp");
    fs::remove_all(theirs + "/kept");
    if (part.find('d') != std::string::npos) {
        const double rm_many = seconds([&] { shell("rm -r " + theirs + "/many"); });
        const double del_many = seconds([&] { b.remove(ours, "many"); });
        report("    delete them", del_many, rm_many, "rm -r");
    }

    fs::remove_all(base);
    return 0;
}
