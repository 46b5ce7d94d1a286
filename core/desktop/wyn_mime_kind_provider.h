// The desktop's word for the kind of a file, from the shared MIME database.
#pragma once

#include "core/posix/wyn_desktop_volume_services.h"

namespace wyn::macos {

// The comment of the file's MIME type ("folder", "plain text document"), by name and
// contents; empty for an unknown type.
class wyn_mime_kind_provider : public posix::wyn_file_kind_provider {
public:
    std::string get_file_kind(const std::string& path) override;
};

}  // namespace wyn::macos
