// What the file tasks of every protocol share.
#pragma once

#include <cstdint>
#include <string>

#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_file.h"

namespace wyn::net::detail {

// A folder to descend into: links to folders are removed or copied as links, never entered.
inline bool is_folder_flags(std::uint32_t flags)
{
    return (flags & file_flag_directory) && !(flags & file_flag_link);
}

inline bool is_folder(const wyn_file& file)
{
    return is_folder_flags(file.flags);
}

// Makes the host-side folder `target` of a download before anything inside it is opened;
// one that exists already is no failure: a copy merges.
inline bool make_host_folder(const std::string& target, wyn_error_handler& handler)
{
    auto filesystem = get_services()->filesystem_man.get_by_path(target, handler);
    if (!filesystem)
        return false;
    if (auto existing = filesystem->create_file_by_path(target, silent_error_handler))
        return is_folder(*existing);
    filesystem->make_directory(target, handler);
    auto made = filesystem->create_file_by_path(target, silent_error_handler);
    return made && is_folder(*made);
}

}  // namespace wyn::net::detail
