/*
 * Refuses each download by logging the URL and passing a file exception that carries it to the
 * caller's handler.
 */
#include "core/macos/wyn_macos_downloader.h"

#include "wyn_log.h"

namespace wyn::macos {

bool wyn_macos_downloader::init()
{
    return true;
}

void wyn_macos_downloader::download(const std::string& url, std::string&,
                                    wyn_error_handler& handler)
{
    WYN_LOG(2) << "downloader: not available: " << url;
    // The output text stays untouched; if the handler returns, so does this method.
    handler.process_error(wyn_file_exception(status_error_cant_download, place_download, url,
                                             "download file", 0),
                          action_abort);
}

}  // namespace wyn::macos
