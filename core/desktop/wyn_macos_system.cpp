#include "core/desktop/wyn_macos_system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wyn_log.h"
#include "wyn_path_api.h"

extern char** environ;

namespace wyn::macos {

namespace {

const char* const c_plugin_suffix = ".so";
const char* const c_fallback_shell = "/bin/sh";
const char* const c_default_terminal = "x-terminal-emulator";
const char* const c_terminal_option = "terminal.emulator";

std::string program_version_text()
{
    return std::to_string(JUP_VERSION_MAJOR) + "." + std::to_string(JUP_VERSION_MINOR) + "." +
           std::to_string(JUP_VERSION_BUILD);
}

std::string env_value(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The user's login shell runs typed commands, so that their aliases' programs and their
// shell's syntax work; only an absolute path to an executable is trusted as such.
std::string user_shell()
{
    const std::string shell = env_value("SHELL");
    struct stat info {};
    if (!shell.empty() && shell.front() == '/' && ::stat(shell.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode) && ::access(shell.c_str(), X_OK) == 0)
        return shell;
    return c_fallback_shell;
}

// The locale that names the language of messages, in the C library's order of precedence.
std::string messages_locale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = env_value(name);
        if (!value.empty())
            return value;
    }
    return {};
}

bool is_russian_locale(const std::string& locale)
{
    // "ru", "ru_RU", "ru_RU.UTF-8", "ru_UA@euro": the language ends at the first separator.
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    return language.size() == 2 && (language[0] | 0x20) == 'r' && (language[1] | 0x20) == 'u';
}

// The environment of a started program: ours, with PWD naming its working directory so that
// shells in it do not inherit our own folder's name.
std::vector<std::string> child_environment(const std::string& directory)
{
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry)
        if (directory.empty() || std::strncmp(*entry, "PWD=", 4) != 0)
            env.emplace_back(*entry);
    if (!directory.empty())
        env.push_back("PWD=" + directory);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

[[noreturn]] void report_and_exit(int report_fd, int error)
{
    ssize_t written;
    do {
        written = ::write(report_fd, &error, sizeof error);
    } while (written < 0 && errno == EINTR);
    ::_exit(127);
}

// Runs in the forked child, where only async-signal-safe calls are allowed. Forks once more
// and leaves at once, so the started program is adopted by init and never becomes our zombie.
[[noreturn]] void run_detached_child(char* const* argv, char* const* envp, const char* directory,
                                     int report_fd)
{
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0)
        report_and_exit(report_fd, errno);
    if (grandchild > 0)
        ::_exit(0);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);

    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd > 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::close(null_fd);
    }
    if (directory && ::chdir(directory) != 0)
        report_and_exit(report_fd, errno);
    // Our own descriptors (files, sockets) must not live on in the started program.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execvpe(argv[0], argv, envp);
    report_and_exit(report_fd, errno);
}

// Starts `args` detached with `directory` (when not empty) as its working directory. Returns 0
// once the program runs, else the error number of the step that failed.
int spawn_detached(std::vector<std::string> args, const std::string& directory)
{
    std::vector<std::string> env = child_environment(directory);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    const char* dir = directory.empty() ? nullptr : directory.c_str();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (child == 0) {
        ::close(report[0]);
        run_detached_child(argv.data(), envp.data(), dir, report[1]);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without a word when exec succeeds; a failed step writes its errno.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof error)
        return error ? error : ECHILD;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ECHILD;
    return 0;
}

}  // namespace

wyn_macos_system::wyn_macos_system() : version_text_(program_version_text()) {}

void wyn_macos_system::set_plugin_dir(std::string dir)
{
    plugin_dir_ = std::move(dir);
}

void wyn_macos_system::set_version_text(std::string text)
{
    version_text_ = std::move(text);
    version_[0] = version_[1] = version_[2] = 0;
}

bool wyn_macos_system::lookup_executable(const std::string&, const std::string&, std::string&,
                                         std::string&, int)
{
    return true;
}

const char* const wyn_macos_system::c_keep_terminal_script = "\"$0\" -c \"$1\"; exec \"$0\"";

std::string wyn_macos_system::terminal_emulator()
{
    std::string emulator;
    if (wyn_service* services = get_services_insance())
        emulator = services->options.get_string(c_terminal_option, "");
    if (emulator.empty())
        emulator = env_value("TERMINAL");
    if (emulator.empty())
        emulator = c_default_terminal;
    return emulator;
}

bool wyn_macos_system::create_process(const std::string& command, const std::string& directory,
                                      bool in_terminal)
{
    // The command travels as one argument of the shell and the folder as the working
    // directory: neither is ever pasted into a command text, so no name can inject a command.
    const std::string shell = user_shell();
    std::vector<std::string> args;
    if (in_terminal && command.empty())
        args = {terminal_emulator()};
    else if (in_terminal)
        // The terminal stays open when the command ends, its output still there, with the
        // user's shell in it until the user closes it: a terminal that ran a command and
        // closed at once would show nothing. The command and the shell stay arguments of a
        // fixed script ($1 and $0), never part of it.
        args = {terminal_emulator(), "-e", "/bin/sh", "-c", c_keep_terminal_script, shell,
                command};
    else
        args = {shell, "-c", command};
    const int error = spawn_detached(args, directory);
    if (error != 0) {
        WYN_LOG(0) << "unable to start " << args.front() << " in " << directory << ": "
                   << std::strerror(error);
        return false;
    }
    return true;
}

void* wyn_macos_system::load_plugin(const std::string& name)
{
    const std::string dir = plugin_dir_ ? *plugin_dir_ : path_api::get_exec_dir();
    // Only a library at a path we name is ever loaded: a bare name would make the loader
    // search its own path and load whatever it finds there.
    if (dir.empty() || dir.front() != c_path_separator) {
        WYN_LOG(2) << "error loading: " << name << ", err = the program's folder is unknown";
        return nullptr;
    }
    if (name.empty() || name.find(c_path_separator) != std::string::npos) {
        WYN_LOG(2) << "error loading: " << name << ", err = not a plugin name";
        return nullptr;
    }
    const std::string path = path_api::append_path(dir, name, "") + c_plugin_suffix;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        WYN_LOG(2) << "error loading: " << path << ", err = " << (error ? error : "unknown");
    }
    return handle;
}

void* wyn_macos_system::get_plugin_function(void* handle, const std::string& name)
{
    // A null handle would make dlsym search every library of the process.
    if (!handle)
        return nullptr;
    ::dlerror();
    void* function = ::dlsym(handle, name.c_str());
    if (!function) {
        const char* error = ::dlerror();
        WYN_LOG(2) << "error finding: " << name << ", err = " << (error ? error : "unknown");
    }
    return function;
}

bool wyn_macos_system::get_version_info(wyn_version_info& info)
{
    if (version_[2] == -1)
        return false;
    if (version_[2] == 0) {
        version_[2] = -1;
        int major = 0, minor = 0, build = 0;
        if (std::sscanf(version_text_.c_str(), "%d.%d.%d", &major, &minor, &build) != 3 ||
            major < 0 || minor < 0 || build < 0)
            return false;
        version_[0] = major;
        version_[1] = minor;
        version_[2] = build;
    }
    info = wyn_version_info{version_[0], version_[1], version_[2], 0};
    return true;
}

std::shared_ptr<wyn_thread_state> wyn_macos_system::create_thread_state()
{
    return std::make_shared<wyn_thread_state>();
}

std::shared_ptr<wyn_root_impersonalizator> wyn_macos_system::create_impersonalizator()
{
    return std::make_shared<wyn_root_impersonalizator>();
}

std::string wyn_macos_system::get_current_language_suffix()
{
    return is_russian_locale(messages_locale()) ? "ru" : "en";
}

}  // namespace wyn::macos
