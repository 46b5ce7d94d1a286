// What the local file system asks of the desktop about volumes and file kinds. The core only
// declares these; the desktop layer implements them and the program's entry installs them on
// the local file system. Without them the local file system still works: unmounting reports
// "not implemented" and file kinds fall back to a plain word.
#pragma once

#include <string>

namespace wyn::posix {

// Unmounts or ejects a mounted volume through the desktop's disk service.
class wyn_volume_ejector {
public:
    virtual ~wyn_volume_ejector() = default;
    // Unmounts the file system mounted at `mount_point`. Returns 0 when done, else a system
    // error number that says why it was refused (EBUSY: in use, EACCES: not authorised,
    // ENOSYS: no disk service). Any thread; blocks until the service answers.
    virtual int unmount(const std::string& mount_point) = 0;
    // Unmounts and then ejects (or powers off) the drive behind `mount_point`; the same
    // results as `unmount`. A drive that cannot be ejected is only unmounted.
    virtual int eject(const std::string& mount_point) = 0;
};

// The desktop's localised word for the kind of a file ("Folder", "PNG image").
class wyn_file_kind_provider {
public:
    virtual ~wyn_file_kind_provider() = default;
    // Empty when the desktop knows no kind for the path. Any thread.
    virtual std::string get_file_kind(const std::string& path) = 0;
};

}  // namespace wyn::posix
