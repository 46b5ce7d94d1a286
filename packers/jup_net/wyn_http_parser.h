// Reads an HTTP/1.x response as it arrives in chunks: the status line, the headers, and the
// body framed by Content-Length, by chunked transfer coding, or by the end of the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "wyn_http_service_face.h"

namespace wyn::net::http {

// A status or header line longer than this, or more header lines than this, fails the
// response with bad_http_response.
inline constexpr std::size_t c_http_line_limit = 8 * 1024;
inline constexpr std::size_t c_http_header_limit = 100;

// The method's request word; throws std::out_of_range for a method outside the table.
std::string request_by_method(wyn_net_http_method method);

// Whole-line checks of the status and header forms; false when the line does not have it.
bool parse_status_line(const std::string& line, wyn_http_response& response);
bool parse_header_line(const std::string& line, std::string& name, std::string& value);

class wyn_http_response_parser {
public:
    enum class progress { more, complete, failed };
    using body_sink = std::function<void(std::string_view)>;

    // A HEAD response carries no body whatever its headers say.
    wyn_http_response_parser(bool head, body_sink on_body);

    // Takes the next received bytes. `failed` leaves the reason in `error()`; after
    // `complete` or `failed` further bytes are ignored.
    progress feed(std::string_view data);
    // The connection ended (`read_error`: by a failed read): complete when the body runs to
    // the end of the connection, else error_reading.
    progress finish(bool read_error);

    const wyn_http_response& response() const { return response_; }
    const wyn_net_result& error() const { return error_; }
    bool in_body() const { return state_ == state_body; }

private:
    enum state : int { state_body = 0, state_status = 1, state_headers = 2, state_end = 3 };
    enum class framing { none, length, chunked, until_close };
    enum class chunk_step { size, data, data_end, trailer };

    progress fail(wyn_net_status status, std::string text);
    progress end_of_headers();
    progress take_line_byte(char c, bool& line_done);
    progress feed_body(std::string_view& data);
    progress feed_chunked(std::string_view& data);

    const bool head_;
    body_sink on_body_;
    wyn_http_response response_;
    wyn_net_result error_;
    int state_ = state_status;
    std::string line_;
    std::size_t header_lines_ = 0;
    framing framing_ = framing::none;
    chunk_step chunk_step_ = chunk_step::size;
    std::uint64_t remaining_ = 0;
};

}  // namespace wyn::net::http
