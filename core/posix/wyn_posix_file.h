// An entry of the local file system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wyn_file.h"

namespace wyn {

// The mode as ten characters like "drwxr-xr-x": the kind of entry (d directory, l link,
// s socket, p fifo, c and b devices, - anything else), then read, write and execute for
// owner, group and other, with s/S and t/T for the set-id and sticky bits.
std::string print_posix_attributes(std::uint32_t mode);

namespace posix {

class wyn_posix_file : public wyn_file {
public:
    wyn_posix_file(std::shared_ptr<wyn_filesystem> filesystem, std::string path, std::uint64_t size,
                   wyn_time modification_time, std::uint32_t flags, std::uint32_t native_attributes)
        : wyn_file(std::move(filesystem), std::move(path), size, modification_time, flags,
                   native_attributes)
    {
    }

    int get_file_type() const override { return file_type_local; }
};

}  // namespace posix
}  // namespace wyn
