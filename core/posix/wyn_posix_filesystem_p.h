// Helpers shared by the source files of the local file system.
#pragma once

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

// The target of the symbolic link `path`, whatever its length; false when unreadable.
bool read_link(const std::string& path, std::string& target);

}  // namespace wyn::posix::detail
