// The network plug-in's named service "inet.http": HTTP/1.1 requests over plain TCP or TLS,
// each run as one command of the plug-in, its outcome told through the caller's callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "wyn_defs.h"
#include "wyn_faces.h"
#include "wyn_net_result.h"

namespace wyn {
class wyn_progress;
class wyn_error_handler;
}  // namespace wyn

namespace wyn::net {

enum wyn_net_http_method : std::int32_t {
    http_get = 0,
    http_post = 1,
    http_head = 2,
    http_put = 3,
    http_patch = 4,
    http_delete = 5,
    http_link = 6,
    http_unlink = 7,
    http_connect = 8,
    http_options = 9,
    http_trace = 10,
};

struct wyn_http_request {
    // The request target: the URL's path with its query; "/" when the URL has none.
    std::string path;
    std::string host;
    bool multipart = false;
    std::string boundary;
};

struct wyn_http_response {
    // -1 until the status line has been read.
    std::int32_t status = -1;
    // The text after the code, as the server sent it (a carriage return included).
    std::string status_text;
    // The last value of each header name; names compared exactly.
    std::map<std::string, std::string> headers;
};

// Every callback runs on the plug-in's reactor thread and must not block; any may be empty.
struct wyn_net_http_request_args {
    // Fills the next piece of the request body: true with an empty chunk once the body is
    // complete; false closes the connection at once.
    std::function<bool(std::string& chunk, const wyn_http_request&, const wyn_http_response&)>
        on_body;
    // Receives the response body, decoded from chunked framing, in order. A HEAD request
    // gets one call with empty data. The result is not used.
    std::function<bool(const std::string& data, const wyn_http_request&, const wyn_http_response&)>
        on_data;
    // The request failed; `on_done` does not follow.
    std::function<void(const wyn_net_result&, const wyn_http_request&, const wyn_http_response&)>
        on_failure;
    // The whole response has arrived.
    std::function<void(const wyn_http_request&, const wyn_http_response&)> on_done;
    wyn_net_http_method method = http_get;
    bool multipart = false;
    // Used when `multipart` is set.
    std::string boundary;
    // Sent as Content-Length when not 0.
    std::uint32_t content_length = 0;
};

inline constexpr const char* c_http_service_name = "inet.http";

class wyn_http_service_face : public wyn_service_base {
public:
    // Queues a request for an http:// or https:// URL (a user and password in it are
    // ignored); https verifies the server's certificate for the URL's host. Exactly one of
    // `on_done` and `on_failure` ends every request. A synchronous call type returns once it
    // has ended; the progress and the handler are not used. Any thread.
    virtual void run_request(const std::string& url, const wyn_net_http_request_args& args,
                             wyn_call_type call_type, std::shared_ptr<wyn_progress> progress,
                             wyn_error_handler* handler) = 0;
};

}  // namespace wyn::net
