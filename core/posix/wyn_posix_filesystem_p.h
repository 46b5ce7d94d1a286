// Helpers shared by the source files of the local file system.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "wyn_faces.h"

namespace wyn::posix::detail {

// The translated text of `key`; `fallback` when no translation (or no registry) is there.
inline std::string localized(const char* key, const char* fallback)
{
    std::string text;
    if (wyn_service* services = get_services_insance()) text = services->localize.load_string(key);
    return text.empty() ? std::string(fallback) : text;
}

// Folders of at least this many entries are examined on a few threads.
inline constexpr std::size_t c_parallel_listing_from = 4096;

// The listing of `path` for `self`: the entries in the order the kernel gives them, each
// failure offered to `handler` on this thread, each entry handed to `shell` (when given)
// before it is appended. From `parallel_from` entries on, the entries are examined on a few
// threads first; the result is the same.
void read_directory(const std::shared_ptr<wyn_filesystem>& self, const std::string& path,
                    wyn_file_list& out, wyn_error_handler& handler, wyn_shell_face* shell,
                    std::size_t parallel_from);

// The target of the symbolic link `path`, whatever its length; false when unreadable.
bool read_link(const std::string& path, std::string& target);

}  // namespace wyn::posix::detail
