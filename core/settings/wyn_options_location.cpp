/*
 * Decides which file holds the settings, and words the message for when settings or log cannot be
 * kept. The folders are gathered first and handed to the choice, which otherwise looks only at the
 * file system. For the user file, the executable's folder has to pass every check on its volume
 * and on writing; otherwise the home folder is used. An empty path means that no absolute folder
 * was at hand, and the message has its own wording for that.
 */
#include "core/settings/wyn_options_location.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "wyn_log.h"
#include "wyn_path_api.h"

namespace wyn {

namespace {

const char c_user_file_name[] = "jup.xml";
const char c_default_file_name[] = "jup_def.xml";

// Volumes whose files live on another machine (or behind a user-space driver that may be
// one): settings there follow the network, not the user of this machine.
bool is_remote_file_system(decltype(statfs::f_type) type)
{
    static const unsigned long remote_types[] = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x65735546,  // FUSE
        0x73757245,  // Coda
        0x564C,      // NCP
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x01021997,  // 9P
        0x00C36400,  // Ceph
        0x47504653,  // GPFS
        0x0BD00BD0,  // Lustre
    };
    // Where f_type is a signed 32-bit type, 0xFF534D42 arrives as a negative number; the cast lets
    // it match the table again.
    for (unsigned long remote : remote_types)
        if (static_cast<unsigned long>(type) == remote)
            return true;
    return false;
}

bool same_device(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    // A failed stat counts as a different device, so the decision then falls to the write test.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// access() alone trusts permission bits; a real file proves that creating one works here.
bool can_create_files_in(const std::string& dir)
{
    if (access(dir.c_str(), W_OK) != 0)
        return false;
    std::string probe = dir + "/.jup-write-test-XXXXXX";
    // mkstemp replaces the X's inside the string itself, so afterwards `probe` holds the real name
    // that unlink needs.
    int fd = mkstemp(probe.data());
    if (fd < 0)
        return false;
    bool written = write(fd, "x", 1) == 1;
    // A full volume may accept the new file but not its data, and some file systems report that
    // only on close. close stands left of && so that it runs even after a failed write.
    written = close(fd) == 0 && written;
    unlink(probe.c_str());
    return written;
}

bool is_local_absolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

// A relative folder would depend on where the program was started from: none is used.
std::string join(const std::string& dir, const char* name)
{
    if (!is_local_absolute(dir))
        return {};
    return path_api::append_path(dir, name, "");
}

// Creates `dir` and its missing parents, each private to the user.
void make_private_dirs(const std::string& dir)
{
    // For "/a/b" the loop stops at position 2 and at the end, making "/a" and then "/a/b".
    // Starting at 1 skips the root.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        std::string prefix = dir.substr(0, pos);
        // A folder that already exists is accepted and keeps its mode.
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            WYN_LOG(0) << "unable to create the settings folder " << prefix << ": "
                       << std::strerror(errno);
            return;
        }
    }
}

}  // namespace

wyn_config_dirs wyn_config_dirs::current()
{
    wyn_config_dirs dirs;
    dirs.exec_dir = path_api::get_exec_dir();
    dirs.resource_dir = path_api::get_resource_dir();
    dirs.home_dir = path_api::get_jup_home_dir();
    return dirs;
}

bool is_location_home_dir(const std::string& exec_dir, const std::string& root_dir)
{
    struct statfs volume {};
    struct statvfs volume_flags {};
    if (exec_dir.empty() || statfs(exec_dir.c_str(), &volume) != 0 ||
        statvfs(exec_dir.c_str(), &volume_flags) != 0) {
        WYN_LOG(2) << "config path is in user path: unable to detect volume characteristics";
        return true;
    }
    if (volume_flags.f_flag & ST_RDONLY) {
        WYN_LOG(2) << "config path is in user path: executable at read only volume";
        return true;
    }
    if (is_remote_file_system(volume.f_type)) {
        WYN_LOG(2) << "config path is in user path: executable at non-local volume";
        return true;
    }
    // A program in "/opt/x" on the root partition has the same device number as "/" and is turned
    // away; one on a separately mounted drive goes on to the last test.
    if (same_device(exec_dir, root_dir)) {
        WYN_LOG(2) << "config path is in user path: executable at root volume";
        return true;
    }
    // The only test that creates a file, so it comes after the volume tests.
    if (!can_create_files_in(exec_dir)) {
        WYN_LOG(2) << "config path is in user path: executable folder is not writable";
        return true;
    }
    WYN_LOG(2) << "config path is nearby executable";
    return false;
}

std::string detect_config_path(bool user, const wyn_config_dirs& dirs)
{
    if (!user) {
        for (const std::string* dir : {&dirs.resource_dir, &dirs.exec_dir}) {
            std::string path = join(*dir, c_default_file_name);
            if (!path.empty() && access(path.c_str(), F_OK) == 0)
                return path;
        }
        // Neither file exists: the path is still returned, naming where the defaults would be.
        return join(dirs.resource_dir.empty() ? dirs.exec_dir : dirs.resource_dir,
                    c_default_file_name);
    }
    std::string path;
    if (is_location_home_dir(dirs.exec_dir, dirs.root_dir)) {
        // A failure here is only logged; the path is returned all the same.
        if (is_local_absolute(dirs.home_dir))
            make_private_dirs(dirs.home_dir);
        path = join(dirs.home_dir, c_user_file_name);
    } else {
        path = join(dirs.exec_dir, c_user_file_name);
    }
    WYN_LOG(1) << "config path: " << path;
    return path;
}

std::string storage_notice(const std::string& settings_file, const std::string& log_folder)
{
    std::string folder;
    path_api::split_path(settings_file, &folder, nullptr, nullptr, nullptr);
    // Creating a file in a folder takes both write and search permission, so both are asked for.
    // The folder is tested, not the file, because saving renames a new file into place.
    const bool settings_kept = !settings_file.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
    const bool log_kept = ::access(log_folder.c_str(), W_OK | X_OK) == 0;
    std::string text;
    if (settings_file.empty())
        text += "Settings cannot be kept: there is no folder for them.";
    else if (!settings_kept)
        text += "Settings cannot be kept: the folder \"" + folder + "\" cannot be written.";
    if (!log_kept)
        text += std::string(text.empty() ? "" : "\n") + "The log cannot be kept: the folder \"" +
                log_folder + "\" cannot be written.";
    return text;
}

}  // namespace wyn
