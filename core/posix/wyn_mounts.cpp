/*
 * Reads the process's mount table into records and classifies them by mount point, file system
 * type and source. read_mounts parses the table anew on each call, and find_mount picks from it
 * the deepest mount holding a resolved path. The predicates build on each other:
 * is_volume_unmountable finds the mount and asks is_user_unmountable, which first requires
 * is_storage_mount. Nothing is cached, so a result describes the table at the time of the call.
 */
#include "core/posix/wyn_mounts.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace wyn::posix {

namespace {

// The mount table writes space, tab, newline and backslash as three octal digits.
std::string unescape_octal(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Four characters must remain, the backslash and its three digits: \040 becomes character
        // 32, a space. A backslash without three octal digits after it is kept as it is.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Compares whole items between commas, so "ro" does not match "errors=remount-ro".
bool has_option(const std::string& options, const std::string& option)
{
    std::istringstream list(options);
    std::string item;
    while (std::getline(list, item, ','))
        if (item == option) return true;
    return false;
}

// Parses one line: "ID PARENT MAJ:MIN ROOT MOUNT_POINT OPTIONS [OPTIONAL...] - TYPE SOURCE
// SUPER_OPTIONS".
bool parse_line(const std::string& line, wyn_mount& out)
{
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point, options;
    if (!(fields >> id >> parent >> device >> root >> mount_point >> options)) return false;
    std::string field;
    // The number of optional fields varies, so they are skipped up to the lone dash; a line
    // without one is rejected by the test below.
    while (fields >> field && field != "-") {
    }
    if (field != "-") return false;
    std::string fs_type, source, super_options;
    if (!(fields >> fs_type >> source)) return false;
    // The super options may be absent; the line is still accepted.
    fields >> super_options;
    out.id = std::atoi(id.c_str());
    out.mount_point = unescape_octal(mount_point);
    out.source = unescape_octal(source);
    out.fs_type = unescape_octal(fs_type);
    // Read-only can be set on this mount alone or on the whole file system, so either list is
    // enough.
    out.read_only = has_option(options, "ro") || has_option(super_options, "ro");
    return true;
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// `mount_point` holds `path` when it is "/" or equals the path or a leading folder of it.
bool holds(const std::string& mount_point, const std::string& path)
{
    if (mount_point == "/") return true;
    if (!starts_with(path, mount_point)) return false;
    // The next character must be a slash, so /mnt/a holds /mnt/a/b but not /mnt/ab.
    return path.size() == mount_point.size() || path[mount_point.size()] == '/';
}

}  // namespace

std::vector<wyn_mount> read_mounts()
{
    std::vector<wyn_mount> mounts;
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        wyn_mount mount;
        if (parse_line(line, mount)) mounts.push_back(std::move(mount));
    }
    return mounts;
}

bool find_mount(const std::string& path, wyn_mount& out)
{
    // The path is resolved first because a link may lead to another mount than its own text
    // suggests. realpath allocates the result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return false;
    const std::string real = resolved.get();
    // Points into the local list, so the match is copied to out before that list goes away.
    const wyn_mount* best = nullptr;
    const auto mounts = read_mounts();
    for (const auto& mount : mounts)
        if (holds(mount.mount_point, real) &&
            (!best || mount.mount_point.size() >= best->mount_point.size()))
            best = &mount;
    if (!best) return false;
    out = *best;
    return true;
}

bool is_network_mount(const wyn_mount& mount)
{
    static const char* const network_types[] = {
        "nfs",       "nfs4", "cifs",  "smb3",       "smbfs", "ncpfs",       "afs",        "ceph",
        "glusterfs", "9p",   "davfs", "fuse.sshfs", "sshfs", "fuse.rclone", "fuse.davfs2"};
    for (const char* type : network_types)
        if (mount.fs_type == type) return true;
    return false;
}

bool is_removable_mount(const wyn_mount& mount)
{
    // The trailing slashes leave out mounts at /media and /run/media themselves.
    return starts_with(mount.mount_point, "/media/") ||
           starts_with(mount.mount_point, "/run/media/");
}

bool is_fuse_mount(const wyn_mount& mount)
{
    return mount.fs_type == "fuse" || mount.fs_type == "fuseblk" ||
           starts_with(mount.fs_type, "fuse.");
}

bool is_storage_mount(const wyn_mount& mount)
{
    const std::string& point = mount.mount_point;
    if (point == "/" || holds("/boot", point)) return false;
    for (const char* system : {"/proc", "/sys", "/dev", "/snap", "/var/lib/snapd"})
        if (holds(system, point)) return false;
    if (holds("/run", point) && !holds("/run/media", point)) return false;
    // Comes before the type, loop device and directory tests, so an image loop-mounted below
    // /run/media/ still counts as storage.
    if (is_removable_mount(mount)) return true;
    static const char* const system_types[] = {
        "proc",       "sysfs",     "devtmpfs",    "devpts",  "tmpfs",  "ramfs",
        "cgroup",     "cgroup2",   "pstore",      "bpf",     "securityfs", "debugfs",
        "tracefs",    "configfs",  "fusectl",     "mqueue",  "hugetlbfs",  "autofs",
        "binfmt_misc", "efivarfs", "nsfs",        "rpc_pipefs", "selinuxfs", "squashfs",
        "overlay",    "nfsd",      "fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs"};
    for (const char* type : system_types)
        if (mount.fs_type == type) return false;
    // A share's folder is not examined: a server that is down would stop the caller.
    if (is_network_mount(mount) || is_fuse_mount(mount)) return true;
    if (starts_with(mount.source, "/dev/loop")) return false;
    struct stat status {};
    // A mount point whose stat fails is left out as well.
    return ::stat(point.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_user_unmountable(const wyn_mount& mount)
{
    if (!is_storage_mount(mount)) return false;
    // Local disks qualify by a source under /dev/; a storage mount with a source such as tank/data
    // needs one of the other tests to pass.
    return is_network_mount(mount) || is_removable_mount(mount) || is_fuse_mount(mount) ||
           starts_with(mount.source, "/dev/");
}

bool is_volume_unmountable(const std::string& path)
{
    wyn_mount mount;
    return find_mount(path, mount) && is_user_unmountable(mount);
}

}  // namespace wyn::posix
