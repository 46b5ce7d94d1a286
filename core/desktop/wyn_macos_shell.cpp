/*
 * Opens local files by running an external opener program, decides how listed entries are flagged
 * or left out, and puts text on the clipboard. An open picks the opener command, starts it without
 * a shell and waits briefly for its exit status, so the calling thread blocks for about three
 * seconds at most. Listing tests each entry against two path sets, which are read from the options
 * at the first listing and kept until they are reloaded. Opening answers true on failure, whereas
 * the clipboard call answers true on success.
 */
#include "core/desktop/wyn_macos_shell.h"

#include <QClipboard>
#include <QGuiApplication>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <list>
#include <optional>
#include <thread>
#include <vector>

#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

extern char** environ;

namespace wyn::macos {

namespace {

const char* const c_hidden_paths_key = "shell.hidden_paths";
const char* const c_excluded_paths_key = "shell.excluded_paths";
const std::list<std::string> c_default_hidden_paths = {"/proc", "/sys", "/dev", "/run",
                                                       "/lost+found"};

// An opener that runs longer than this has started an application in its own foreground
// (xdg-open does so for some desktops): the open is taken as done.
constexpr auto c_opener_verdict_time = std::chrono::seconds(3);

// Entries without trailing slashes, so that "/proc/" in the options matches "/proc".
std::set<std::string> to_path_set(const std::list<std::string>& paths)
{
    std::set<std::string> out;
    // Taken by value because the trimming below changes it.
    for (std::string path : paths) {
        // The size test keeps the root: "/" stays "/", and "//" becomes "/" rather than an empty
        // string.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (!path.empty())
            out.insert(path);
    }
    return out;
}

bool is_executable_file(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
    // because directories usually pass the X_OK check too.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Answers the first match in PATH order as an absolute path, or an empty string when PATH is unset
// or holds no such program.
std::string find_on_path(const std::string& name)
{
    const char* path_env = std::getenv("PATH");
    const std::string dirs = path_env ? path_env : "";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        // With no further colon, find gives npos and min turns it into the length. For "/a:/b" the
        // entries are [0, 2) and [3, 5); begin then becomes 6, past the length 5, and the loop
        // ends.
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::string dir = dirs.substr(begin, end - begin);
        // An empty entry would mean the working folder: never look for an opener there.
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = dir + "/" + name;
            if (is_executable_file(candidate))
                return candidate;
        }
        begin = end + 1;
    }
    return {};
}

// The opener's arguments, the program first.
std::vector<std::string> opener_command(const std::string& configured, const std::string& path)
{
    std::string program = configured;
    if (program.empty()) {
        program = find_on_path("gio");
        if (program.empty())
            program = find_on_path("xdg-open");
    }
    if (program.empty())
        return {};
    // Compares the file name alone, so a configured "/usr/bin/gio" also gets its "open" argument.
    if (path_api::filename_of(program) == "gio")
        return {program, "open", path};
    return {program, path};
}

// Runs the command without a shell in a session of its own, with default signal handling
// and stdin from /dev/null. Answers the child's id, or nothing when it could not start.
std::optional<pid_t> spawn(const std::vector<std::string>& command)
{
    // The pointers borrow the strings of `command`, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t defaults;
    sigfillset(&defaults);
    // A signal mask and ignored signals are inherited across exec, so both are reset; otherwise
    // the opener, and whatever it launches, could run with signals such as SIGTERM blocked or
    // ignored.
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a path already. It returns the error
    // number itself instead of setting errno.
    const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    // Released before the error check, so that both outcomes free them.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        WYN_LOG(0) << "shell: cannot start " << print::print_path(command[0]) << ": errno "
                   << error;
        return std::nullopt;
    }
    return pid;
}

// The opener's exit status, or nothing while it still runs after the verdict time; then a
// thread of its own collects it, so that it never lingers as a zombie.
std::optional<int> wait_for_verdict(pid_t pid)
{
    // The steady clock keeps the deadline right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + c_opener_verdict_time;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // This is the raw wait status, not the exit code: exit code 1 arrives as 256 on Linux. The
        // caller takes it apart with WIFEXITED and WEXITSTATUS.
        if (done == pid)
            return status;
        // The child cannot be waited for. On Linux -1 does not satisfy WIFEXITED, so `exec`
        // reports an abnormal end.
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms: a quick opener is noticed at once, a
        // slow one costs few wake-ups.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    // The id is captured by value because this function returns while the thread still waits.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}

}  // namespace

wyn_macos_shell::wyn_macos_shell()
    : hidden_paths_(to_path_set(c_default_hidden_paths))
{
}

wyn_macos_shell::~wyn_macos_shell() = default;

bool wyn_macos_shell::exec(const std::string& path, bool)
{
    // An embedded null character would cut the argument short at c_str(), and the opener would get
    // a different path from the one asked for.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
        WYN_LOG(1) << "shell: only local paths are opened: " << print::print_path(path);
        return true;
    }
    const std::vector<std::string> command = opener_command(opener_, path);
    if (command.empty()) {
        WYN_LOG(0) << "shell: neither gio nor xdg-open is installed, cannot open "
                   << print::print_path(path);
        return true;
    }
    const std::optional<pid_t> pid = spawn(command);
    if (!pid)
        return true;
    const std::optional<int> status = wait_for_verdict(*pid);
    // No status means the opener outlived the verdict time, which counts as success. This test
    // must come before the status is dereferenced below.
    if (!status) {
        WYN_LOG(2) << "shell: opened " << print::print_path(path) << " (the opener still runs)";
        return false;
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
        WYN_LOG(2) << "shell: opened " << print::print_path(path);
        return false;
    }
    if (WIFEXITED(*status))
        WYN_LOG(0) << "shell: " << print::print_path(command[0]) << " could not open "
                   << print::print_path(path) << ", exit status " << WEXITSTATUS(*status);
    else
        WYN_LOG(0) << "shell: " << print::print_path(command[0]) << " ended abnormally opening "
                   << print::print_path(path);
    return true;
}

void wyn_macos_shell::reload_paths()
{
    wyn_service* services = get_services_insance();
    if (!services) {
        hidden_paths_ = to_path_set(c_default_hidden_paths);
        excluded_paths_.clear();
        // Leaves the flag down, so that the next listing tries the options again.
        paths_from_options_ = false;
        return;
    }
    std::list<std::string> hidden;
    services->options.get_values(c_hidden_paths_key, hidden);
    // An empty list falls back to the defaults, while an empty excluded list below simply excludes
    // nothing.
    hidden_paths_ = to_path_set(hidden.empty() ? c_default_hidden_paths : hidden);
    std::list<std::string> excluded;
    services->options.get_values(c_excluded_paths_key, excluded);
    excluded_paths_ = to_path_set(excluded);
    paths_from_options_ = true;
}

void wyn_macos_shell::load_paths_once()
{
    // The shell is made before the options are read: the lists are read at the first listing.
    if (!paths_from_options_)
        reload_paths();
}

bool wyn_macos_shell::pre_add_file(std::shared_ptr<wyn_file> file)
{
    if ((file->flags & file_flag_directory) && (file->flags & file_flag_parent))
        return true;
    load_paths_once();
    // Both sets match whole paths only: "/proc" in a set does not cover "/proc/1". Exclusion is
    // tested first, so it wins for a path in both sets.
    if (excluded_paths_.count(file->path))
        return false;
    std::uint32_t flags = file->flags;
    const auto slash = file->path.rfind('/');
    // The first character of the last component: in "/home/u/.git" the last slash is at 7, so
    // index 8 gives the dot.
    const char first = slash == std::string::npos ? file->path[0] : file->path[slash + 1];
    if (first == '.' || hidden_paths_.count(file->path))
        flags |= file_flag_hidden;
    if ((flags & file_flag_directory) && is_directory_bundle(file->path))
        flags |= file_flag_package;
    file->flags = flags;
    return true;
}

bool wyn_macos_shell::is_directory_bundle(const std::string&)
{
    return false;
}

bool wyn_macos_shell::copy_text_to_clipboard(const std::string& text)
{
    // The cast also gives null when there is no application object at all, so both cases end here.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        WYN_LOG(1) << "shell: no clipboard without the desktop application";
        return false;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    // The explicit length keeps text after an embedded null character.
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

}  // namespace wyn::macos
