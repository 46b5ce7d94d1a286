// Volume questions, unmounting and file-kind texts of the local file system.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <thread>

#include "core/posix/wyn_mounts.h"
#include "core/posix/wyn_posix_exception.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/posix/wyn_posix_filesystem_p.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::posix {

namespace {

// Changes only a to z, so the result does not depend on the locale and other bytes, such as those
// of UTF-8 text, pass through: "ext4" gives "EXT4".
std::string upper_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The last component of `path` without its extension ("/media/Backup.2010" gives "Backup").
std::string volume_label(const std::string& path)
{
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // A dot in first place does not start an extension, so ".data" stays whole. For "/" the name
    // is already empty here, and the caller has to expect that.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

const char* yes_no(bool value)
{
    return value ? "yes" : "no";
}

// Whether the block device `device` says it spins. A partition answers through the disk
// that holds it; what has no block device (memory, the network) does not spin.
bool is_rotational(dev_t device)
{
    // For major 8, minor 1 this is "/sys/dev/block/8:1", a link into the device tree. A whole disk
    // has "queue" right there; a partition's folder lies inside its disk's folder, so ".." leads
    // to the disk's "queue". The first flag that can be read decides.
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (const char* place : {"/queue/rotational", "/../queue/rotational"}) {
        std::ifstream flag(base + place);
        char value = 0;
        if (flag >> value) return value == '1';
    }
    return false;
}

}  // namespace

bool wyn_posix_filesystem::can_unmount_volume(const std::string& path, wyn_error_handler&)
{
    return is_volume_unmountable(path);
}

void wyn_posix_filesystem::unmount_volume(const std::string& path, wyn_error_handler& handler)
{
    WYN_LOG(3) << "posix_fs: umount volume " << print::print_path(path);
    // The mount is looked up inside the attempt, so a retry works with the mounts as they are
    // then, not with what an earlier try found.
    offer_and_retry(handler, [&](bool) {
        wyn_mount mount;
        if (!find_mount(path, mount))
            return failed_attempt(errno != 0 ? errno : ENOENT, place_read_directory, path,
                                  "open_directory/stat", action_abort | action_retry);
        const bool removable = is_removable_mount(mount);
        const bool unmountable = is_user_unmountable(mount);
        WYN_LOG(2) << "volume information: " << path << ": ejectable = " << yes_no(removable)
                   << ": unmountable = " << yes_no(unmountable)
                   << ": network = " << yes_no(is_network_mount(mount));
        // A mount the user may not unmount ends the attempt as done: nothing is unmounted and no
        // question is asked.
        if (!unmountable) return wyn_posix_attempt::done();
        const auto service = ejector();
        // Without a service the error is ENOSYS, which goes the same way as a failed unmount. The
        // service is given the mount point, not `path`, which may lie deeper in the volume.
        const int error = !service     ? ENOSYS
                          : removable ? service->eject(mount.mount_point)
                                      : service->unmount(mount.mount_point);
        if (error == 0) {
            WYN_LOG(2) << "... volume is unmounted, ref = " << mount.id;
            return wyn_posix_attempt::done();
        }
        WYN_LOG(1) << "... failed to eject volume, ref = " << mount.id << ", err = " << error;
        // Skip is among the answers here, unlike after a failed lookup above.
        return failed_attempt(error, place_read_directory, mount.mount_point, "unmount_volume",
                              action_abort | action_retry | action_skip);
    });
}

std::string wyn_posix_filesystem::get_volume_mount_point(const std::string& path,
                                                         wyn_error_handler&)
{
    wyn_mount mount;
    return find_mount(path, mount) ? mount.mount_point : std::string();
}

// `out` is filled only after all three lookups have succeeded, so a false result leaves it as the
// caller gave it.
bool wyn_posix_filesystem::get_volume_stat(const std::string& path, wyn_volume_stat& out,
                                           wyn_error_handler&)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    wyn_mount mount;
    if (!find_mount(path, mount)) return false;
    struct statvfs volume {};
    if (::statvfs(mount.mount_point.c_str(), &volume) != 0) return false;
    // statvfs counts blocks in units of f_frsize; f_bsize serves only where that is 0. With 1000
    // available blocks of 4096 bytes, free_bytes becomes 4096000.
    const std::uint64_t block = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    // f_bavail leaves out the blocks reserved for privileged users, so free space can be less than
    // total minus used. The cast comes before the multiplication to keep it in 64 bits.
    out.free_bytes = static_cast<std::uint64_t>(volume.f_bavail) * block;
    out.total_bytes = static_cast<std::uint64_t>(volume.f_blocks) * block;
    out.filesystem_name = upper_ascii(mount.fs_type);
    const std::string label = volume_label(mount.mount_point);
    if (!label.empty()) out.label = label;
    // A network mount gets the "Removable disk" text too, as only a mount that is neither counts
    // as local.
    const bool local = !is_network_mount(mount) && !is_removable_mount(mount);
    out.description = local ? detail::localized("IDS_LOCAL_FILESYSTEM_LOCAL", "Local disk")
                            : detail::localized("IDS_REMOVABLE_FILESYSTEM_LOCAL", "Removable disk");
    // Either source is enough to set the flag. It is never cleared here, so the caller's earlier
    // value stays for a writable volume.
    if (mount.read_only || (volume.f_flag & ST_RDONLY)) out.read_only = true;
    return true;
}

unsigned wyn_posix_filesystem::parallel_reads(const std::string& path)
{
    constexpr unsigned c_most = 4;
    struct stat status {};
    // stat follows links, so the device asked about is the one that holds the data. A path that
    // can't be looked at gets one reader, as a spinning disk does, where parallel reads would cost
    // seeks.
    if (::stat(path.c_str(), &status) != 0 || is_rotational(status.st_dev)) return 1;
    // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1, and
    // turns 16 into 4.
    return std::clamp(std::thread::hardware_concurrency(), 1u, c_most);
}

bool wyn_posix_filesystem::get_file_stat(const std::string& path, wyn_file_stat& out,
                                         wyn_error_handler&)
{
    struct stat status {};
    // lstat keeps a link a link; with stat the link branch below could never be reached.
    if (::lstat(path.c_str(), &status) != 0) return false;
    const mode_t type = status.st_mode & S_IFMT;
    if (type == S_IFIFO || type == S_IFSOCK) {
        out.description = detail::localized("IDS_FILE_UNIX_STAT_FIFO_SOCKET", "FIFO or socket");
    } else if (type == S_IFCHR || type == S_IFBLK) {
        out.description = detail::localized("IDS_FILE_UNIX_STAT_IO_FILE", "Device");
    } else if (type == S_IFLNK) {
        std::string target;
        if (detail::read_link(path, target))
            out.description =
                detail::localized("IDS_FILE_UNIX_STAT_SYM_LINK_PREFIX", "Link to ") + target;
        else
            out.description = detail::localized("IDS_FILE_UNIX_STAT_SYM_LINK", "Link");
    } else {
        std::string kind;
        if (const auto provider = kind_provider()) kind = provider->get_file_kind(path);
        // Reached without a provider as well as when the provider has no answer, so the
        // description of a file or folder falls back to a general word.
        if (kind.empty())
            kind = detail::localized("IDS_FILE_UNIX_STAT_REG_FILE",
                                     type == S_IFDIR ? "Folder" : "Document");
        out.description = kind;
    }
    return true;
}

}  // namespace wyn::posix
