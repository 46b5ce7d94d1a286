// The path functions that read process state: the program's own folders, volumes and
// shared libraries.
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "wyn_log.h"
#include "wyn_path_api.h"

namespace wyn::path_api {

namespace {

struct free_deleter {
    void operator()(char* p) const { std::free(p); }
};

std::string read_link(const char* path)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path, buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string home_dir()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the default below
// the home folder.
std::string xdg_dir(const char* variable, const char* default_below_home)
{
    if (const char* value = std::getenv(variable); value && value[0] == c_path_separator)
        return value;
    return append_path(home_dir(), default_below_home, "");
}

// Mount points in mountinfo escape space, tab, newline and backslash as \ooo.
std::string unescape_mount_point(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const char a = text[i + 1], b = text[i + 2], c = text[i + 3];
            auto octal = [](char ch) { return ch >= '0' && ch <= '7'; };
            if (octal(a) && octal(b) && octal(c)) {
                result += static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (c - '0'));
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

bool is_component_prefix(const std::string& mount_point, const std::string& path)
{
    if (mount_point == c_filesystem_root)
        return !path.empty() && path.front() == c_path_separator;
    return path.starts_with(mount_point) &&
           (path.size() == mount_point.size() || path[mount_point.size()] == c_path_separator);
}

// The path with its folders' links resolved; a final link is kept as it is, since lstat
// describes the link and not its target.
std::string real_path(const std::string& path, bool is_link)
{
    if (!is_link) {
        std::unique_ptr<char, free_deleter> resolved(::realpath(path.c_str(), nullptr));
        return resolved ? std::string(resolved.get()) : std::string();
    }
    std::string dir, name;
    split_path(path, &dir, nullptr, nullptr, &name);
    const std::string real_dir =
        real_path(dir.empty() ? std::string(c_current_directory_name) : dir, false);
    return real_dir.empty() ? real_dir : append_path(real_dir, name, "");
}

}  // namespace

std::string get_exec_dir()
{
    const std::string exe = read_link("/proc/self/exe");
    if (exe.empty())
        return {};
    std::string dir;
    split_path(exe, &dir, nullptr, nullptr, nullptr);
    return dir;
}

std::string get_resource_dir()
{
    return append_path(get_exec_dir(), "../share/jup", "");
}

std::string get_jup_home_dir()
{
    return xdg_dir("XDG_CONFIG_HOME", ".config") + c_path_separator + c_app_identifier;
}

std::string get_jup_state_dir()
{
    return xdg_dir("XDG_STATE_HOME", ".local/state") + c_path_separator + c_app_identifier;
}

bool get_volume_path(const std::string& path, std::string& out)
{
    struct stat path_stat {};
    if (::lstat(path.c_str(), &path_stat) != 0)
        return false;
    const std::string resolved = real_path(path, S_ISLNK(path_stat.st_mode));

    std::ifstream mountinfo("/proc/self/mountinfo");
    std::string line;
    std::string best;
    while (!resolved.empty() && std::getline(mountinfo, line)) {
        // mount id, parent id, major:minor, root, mount point, ...
        std::istringstream fields(line);
        std::string mount_id, parent_id, device, root, escaped_mount_point;
        if (!(fields >> mount_id >> parent_id >> device >> root >> escaped_mount_point))
            continue;
        const std::string mount_point = unescape_mount_point(escaped_mount_point);
        if (!is_component_prefix(mount_point, resolved) || mount_point.size() < best.size())
            continue;
        unsigned major_number = 0, minor_number = 0;
        char colon = 0;
        std::istringstream device_text(device);
        device_text >> major_number >> colon >> minor_number;
        bool same_device = ::makedev(major_number, minor_number) == path_stat.st_dev;
        // Some file systems (overlay, btrfs subvolumes) report another device number to
        // stat than the one in mountinfo; the mount point's own stat settles it.
        struct stat mount_stat {};
        if (!same_device && ::stat(mount_point.c_str(), &mount_stat) == 0)
            same_device = mount_stat.st_dev == path_stat.st_dev;
        // Later lines mount over earlier ones at the same point.
        if (same_device)
            best = mount_point;
    }
    if (!best.empty())
        out = best;
    return !out.empty();
}

void* get_proc_address(const std::string& library, const std::string& function)
{
    // A bare name would be searched along the loader's path: only load what we point at.
    if (library.empty() || library.front() != c_path_separator) {
        WYN_LOG(2) << "error loading: " << library << ", err = not an absolute path";
        return nullptr;
    }
    // Plug-ins stay loaded for the life of the process: the handle is never closed.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        WYN_LOG(2) << "error loading: " << library << ", err = " << (error ? error : "unknown");
        return nullptr;
    }
    return ::dlsym(handle, function.c_str());
}

}  // namespace wyn::path_api
