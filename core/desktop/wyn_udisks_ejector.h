// Unmounting and ejecting volumes through the desktop's disk service (UDisks2 on the system
// bus).
#pragma once

#include "core/posix/wyn_desktop_volume_services.h"

namespace wyn::macos {

// Asks UDisks2 to unmount the file system of a mount point (and, for eject, to eject or power
// off its drive); without the service on the bus such a request answers ENOSYS. A share or a
// FUSE file system is unmounted by its own tool (fusermount, umount, gio), whose refusal
// comes back as the error number of its reason. Blocks until the service or tool answers (it
// may ask the user for authorisation first).
class wyn_udisks_ejector : public posix::wyn_volume_ejector {
public:
    int unmount(const std::string& mount_point) override;
    int eject(const std::string& mount_point) override;
};

}  // namespace wyn::macos
