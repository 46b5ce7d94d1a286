// What the file tasks of every protocol share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "packers/jup_net/wyn_net_filesystem.h"
#include "packers/jup_net/wyn_net_session.h"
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

// The session a task goes on with: `session` while its connection lives; once it has ended,
// the file system's session for `path`, logged in anew with the lost one's record, so that
// the items after a lost connection are copied again. `session` when no new one logs in.
template <typename session_type>
std::shared_ptr<session_type> live_session(const std::shared_ptr<session_type>& session,
                                           const std::string& path, wyn_error_handler& handler)
{
    if (session->is_live())
        return session;
    const auto filesystem = std::dynamic_pointer_cast<wyn_net_filesystem>(session->get_fs());
    if (!filesystem)
        return session;
    auto fresh = std::dynamic_pointer_cast<session_type>(
        filesystem->find_or_reconnect(path, handler));
    return fresh ? fresh : session;
}

}  // namespace wyn::net::detail
