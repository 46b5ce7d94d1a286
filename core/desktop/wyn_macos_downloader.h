// The downloader: fetches a URL into memory.
#pragma once

#include <chrono>

#include "core/desktop/wyn_web_fetch.h"
#include "wyn_faces.h"

namespace wyn::macos {

// Fetches with `wyn_web_fetch`'s rules on the calling thread, which waits in a local event
// loop (a Qt application object must exist). A refused or failed fetch is offered to the
// handler as status 1023 at place 27, operation "download file", the URL as path, abort only.
class wyn_macos_downloader : public wyn_downloader_face {
public:
    bool init() override;
    // Any thread. An error page's body arrives like any other; a failure leaves `text`
    // unchanged, and so does an empty body.
    void download(const std::string& url, std::string& text, wyn_error_handler& handler) override;

    // For tests: a shorter time-out.
    void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

private:
    std::chrono::milliseconds timeout_ = wyn_web_fetch::c_default_timeout;
};

}  // namespace wyn::macos
