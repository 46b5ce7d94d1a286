/*
 * Gives each run of the program a mark made of boot, process id and process start time, and uses
 * it to clear away what runs that have ended left behind. Staged files carry the mark in their
 * name, private folders in a marker file inside them. Both cleanups read the mark back, pass over
 * this run's own, and ask `is_ended_run` whether the process behind it is gone. Whatever has no
 * well-formed mark, or belongs to another user, is left alone.
 */
#include "core/posix/wyn_run_marks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::posix {

namespace {

// A staged name is this prefix, the mark, "-", some hex digits and the suffix; `staged_name_mark`
// takes it apart again.
constexpr std::string_view c_staged_prefix = ".jup-";
constexpr std::string_view c_staged_suffix = ".part";

// The 22nd field of /proc/<pid>/stat: the start time in clock ticks after boot. The command
// name (field 2) may hold blanks and parentheses, so fields are counted after its last ")".
bool read_start_time(const std::string& pid, std::string& start)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    if (!stat) return false;
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // The text after the last ")" begins with field 3, so counting starts there: in "42 (a) b) S 1
    // ..." the S is field 3. A line with fewer than 22 fields gives false.
    for (int index = 3; index <= 22 && (fields >> field); ++index) {
        if (index == 22) {
            start = field;
            return true;
        }
    }
    return false;
}

// The first 8 hex digits of the boot id, its hyphens skipped. The fallback has 8 digits too, since
// `is_ended_run` refuses a mark whose boot part has another length.
std::string boot_tag()
{
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(file, id);
    std::string tag;
    for (char c : id) {
        if (tag.size() == 8) break;
        if (std::isxdigit(static_cast<unsigned char>(c))) tag.push_back(c);
    }
    return tag.size() == 8 ? tag : "00000000";
}

bool all_digits(std::string_view text)
{
    // An empty text is refused, so a mark with a missing part, such as "0123abcd--9000", does not
    // pass as well formed.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool all_hex(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

long long boot_time()
{
    // Wall clock minus time since boot, suspended time included: at 1000000 with 4000 seconds
    // since boot this is 996000. It is worked out once, so later clock changes don't move the
    // limit within a run.
    static const long long value = [] {
        timespec since_boot{};
        ::clock_gettime(CLOCK_BOOTTIME, &since_boot);
        return static_cast<long long>(std::time(nullptr)) - since_boot.tv_sec;
    }();
    return value;
}

}  // namespace

const std::string& run_mark()
{
    static const std::string mark = [] {
        const std::string pid = std::to_string(::getpid());
        std::string start;
        // "0" keeps the mark in its three-part form with digits only, which the parser needs.
        if (!read_start_time(pid, start)) start = "0";
        return boot_tag() + "-" + pid + "-" + start;
    }();
    return mark;
}

bool is_ended_run(std::string_view mark, bool made_before_boot)
{
    const auto first = mark.find('-');
    const auto second = first == std::string_view::npos ? first : mark.find('-', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view boot = mark.substr(0, first);
    const std::string pid(mark.substr(first + 1, second - first - 1));
    const std::string_view start = mark.substr(second + 1);
    // Checked before the pid becomes part of a /proc path: only digits get that far. A malformed
    // mark counts as not ended, so its file or folder stays.
    if (boot.size() != 8 || !all_hex(boot) || !all_digits(pid) || !all_digits(start)) return false;
    // Under another boot tag the pid says nothing about the processes running now, so only the
    // file's age decides; something changed since this boot is kept.
    if (boot != std::string_view(run_mark()).substr(0, 8)) return made_before_boot;
    std::string now;
    if (!read_start_time(pid, now)) {
        // Gone, unless the process can't be looked at: then it is taken for live.
        struct stat info {};
        return ::stat(("/proc/" + pid).c_str(), &info) != 0 && errno == ENOENT;
    }
    // Process ids are used again. If pid 42 now started at tick 9500 and the mark says 9000, it is
    // another process and the marked run has ended.
    return now != start;
}

std::string_view staged_name_mark(std::string_view name)
{
    // The suffix and prefix have 5 characters each, so a name needs at least 11; this also keeps
    // the two from overlapping in the substr below.
    if (name.size() <= c_staged_prefix.size() + c_staged_suffix.size() ||
        name.substr(0, c_staged_prefix.size()) != c_staged_prefix ||
        name.substr(name.size() - c_staged_suffix.size()) != c_staged_suffix)
        return {};
    std::string_view middle = name.substr(c_staged_prefix.size(),
                                          name.size() - c_staged_prefix.size() - c_staged_suffix.size());
    // For ".jup-0123abcd-42-9000-f00d.part" the last hyphen cuts off "f00d" and leaves the mark
    // "0123abcd-42-9000". The result is a view into `name`, which must outlive it.
    const auto last = middle.rfind('-');
    if (last == std::string_view::npos || !all_hex(middle.substr(last + 1))) return {};
    const std::string_view mark = middle.substr(0, last);
    // Three parts: boot, pid, start.
    if (std::count(mark.begin(), mark.end(), '-') != 2) return {};
    return mark;
}

bool made_before_boot(long long modified)
{
    return modified < boot_time();
}

void remove_ended_staged_files(const std::string& folder)
{
    static std::mutex mutex;
    static std::unordered_set<std::string> seen;
    {
        std::lock_guard lock(mutex);
        // The folder is noted before it is read, so each spelling of a path is tried once per
        // process, even when opening it fails. The lock covers only this set, not the slow
        // directory work.
        if (!seen.insert(folder).second) return;
    }
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const std::string_view mark = staged_name_mark(name);
        if (mark.empty() || mark == run_mark()) continue;
        struct stat info {};
        // Only plain files of the effective user go further; a link with a matching name is not
        // followed and stays.
        if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (!is_ended_run(mark, made_before_boot(info.st_mtim.tv_sec))) continue;
        // This path is only for the log. The removal goes by name within the open directory, so it
        // still hits the listed folder if that is renamed meanwhile.
        const std::string path = (folder == "/" ? "" : folder) + "/" + std::string(name);
        if (::unlinkat(dir_fd, entry->d_name, 0) == 0)
            WYN_LOG(1) << "copy: removed what an ended run left unfinished: "
                       << print::print_path(path);
    }
    ::closedir(dir);
}

void mark_private_folder(const std::string& folder)
{
    const std::string path = folder + "/.jup-run";
    // O_EXCL leaves an existing marker as it is. Without a marker the folder is passed over by
    // `remove_ended_private_folders` and so stays.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd == -1) return;
    const std::string text = run_mark() + "\n";
    [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

void remove_ended_private_folders(const std::string& parent, std::string_view prefix)
{
    DIR* dir = ::opendir(parent.c_str());
    if (!dir) return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat info {};
        if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const std::string folder = parent + "/" + name;
        // A folder that merely shares the prefix has no marker and is kept.
        const int marker = ::open((folder + "/.jup-run").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (marker == -1) continue;
        char buffer[96];
        const ssize_t count = ::read(marker, buffer, sizeof buffer - 1);
        struct stat marked {};
        const bool stat_ok = ::fstat(marker, &marked) == 0;
        ::close(marker);
        if (count <= 0 || !stat_ok) continue;
        // The line end written by `mark_private_folder` has to go, or the start time would fail
        // the digits check and no folder would ever count as ended.
        std::string_view mark(buffer, static_cast<std::size_t>(count));
        while (!mark.empty() && (mark.back() == '\n' || mark.back() == '\r')) mark.remove_suffix(1);
        // The age is that of the marker, written once, not of the folder, whose time changes with
        // its entries.
        if (mark == run_mark() || !is_ended_run(mark, made_before_boot(marked.st_mtim.tv_sec)))
            continue;
        std::error_code error;
        // Reports failure through `error` and removes links inside as links. A folder that can't
        // be removed whole does not stop the loop.
        std::filesystem::remove_all(folder, error);
        if (!error)
            WYN_LOG(1) << "removed the temporary folder of an ended run: " << print::print_path(folder);
    }
    ::closedir(dir);
}

}  // namespace wyn::posix
