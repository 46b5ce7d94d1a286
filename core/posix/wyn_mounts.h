// The mounted volumes of the system, read from the kernel's mount table of this process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wyn::posix {

struct wyn_mount {
    std::string mount_point;
    // What is mounted: a device path such as /dev/sdb1, a server share, or a pseudo name.
    std::string source;
    std::string fs_type;
    bool read_only = false;
    // The kernel's number of the mount, the volume's reference in the log; -1 when unknown.
    int id = -1;
};

// Every mount visible to this process, in mount order. Empty when the table can't be read.
std::vector<wyn_mount> read_mounts();

// The mount that holds `path` (symbolic links followed): the one with the longest mount
// point that is a leading part of the resolved path, the latest of equal ones. False when the
// path cannot be resolved or nothing matches.
bool find_mount(const std::string& path, wyn_mount& out);

// A file system a user stores files on: a disk, removable media, a network share or a FUSE
// file system (sshfs); not the root, /boot, the system's pseudo and memory file systems,
// mounts under /proc, /sys, /dev or /run (but /run/media), snaps, loop devices, nor a single
// file bound into place. The places list shows exactly these.
bool is_storage_mount(const wyn_mount& mount);
// A storage mount that has a way out: a disk the disk service holds, a network share or a
// FUSE mount (the unmount itself may still be refused, with its reason).
bool is_user_unmountable(const wyn_mount& mount);
bool is_network_mount(const wyn_mount& mount);
bool is_removable_mount(const wyn_mount& mount);
// A file system served by a user-space process through FUSE ("fuse.sshfs", "fuseblk").
bool is_fuse_mount(const wyn_mount& mount);

// Whether the volume that holds `path` may be unmounted by the user (false when the path
// cannot be resolved). The places list offers exactly these volumes.
bool is_volume_unmountable(const std::string& path);

}  // namespace wyn::posix
