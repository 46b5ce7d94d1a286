// The desktop shell service: opening files with the desktop and listing rules.
#pragma once

#include "wyn_faces.h"

namespace wyn::macos {

// Minimal form until the desktop layer opens files: every request is logged and refused.
class wyn_macos_shell : public wyn_shell_face {
public:
    bool exec(const std::string& path, bool executable) override;
    bool pre_add_file(std::shared_ptr<wyn_file> file) override;
    bool is_directory_bundle(const std::string& path) override;
    bool copy_text_to_clipboard(const std::string& text) override;
};

}  // namespace wyn::macos
