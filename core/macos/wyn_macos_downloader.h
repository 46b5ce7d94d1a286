// The downloader: fetches a URL into memory.
#pragma once

#include "wyn_faces.h"

namespace wyn::macos {

// Minimal form: every download is refused with status 1023 offered to the handler.
class wyn_macos_downloader : public wyn_downloader_face {
public:
    bool init() override;
    void download(const std::string& url, std::string& text, wyn_error_handler& handler) override;
};

}  // namespace wyn::macos
