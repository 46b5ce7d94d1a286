/*
 * Turns the bytes of an HTTP/1 response, cut into pieces of any size, into a status, headers and
 * calls of the body sink. `feed` moves from the status line through the headers to the body, where
 * `end_of_headers` has picked how the body's end is found. An unfinished line waits in `line_` and
 * the bytes still due in `remaining_`, so each call goes on where the last one stopped. The end
 * state is final, for success and failure alike. The owner has to call `finish` when the
 * connection closes, as some bodies end only there.
 */
#include "packers/jup_net/wyn_http_parser.h"

#include <boost/algorithm/string/predicate.hpp>

#include <array>
#include <cctype>
#include <limits>
#include <stdexcept>

namespace wyn::net::http {

namespace {

// Indexed by the numeric value of the method, so the order here has to match the enumeration.
constexpr std::array<const char*, 11> c_method_words = {"GET",     "POST",    "HEAD", "PUT",
                                                        "PATCH",   "DELETE",  "LINK", "UNLINK",
                                                        "CONNECT", "OPTIONS", "TRACE"};

// A fixed set of characters, whatever the locale is.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The text after a run of white space at `pos`, which must be at least one character long;
// as the pattern "\s+(.+)$" takes it, a run up to the end leaves its last character as the
// text. False when nothing matches.
bool text_after_space(const std::string& line, std::size_t pos, std::string& text)
{
    std::size_t end = pos;
    while (end < line.size() && is_space(line[end])) ++end;
    if (end == pos) return false;
    // Two spaces at the end of the line give one space as the text; a single one gives false.
    if (end == line.size()) {
        if (end - pos < 2) return false;
        --end;
    }
    text = line.substr(end);
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Header names are compared without case when they decide the framing.
const std::string* find_header(const wyn_http_response& response, std::string_view name)
{
    // The stored names keep the server's spelling, so a plain lookup of "Content-Length" would
    // miss "content-length".
    for (const auto& [key, value] : response.headers)
        if (boost::algorithm::iequals(key, name)) return &value;
    return nullptr;
}

bool parse_decimal(std::string_view text, std::uint64_t& out)
{
    // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the loop cannot
    // overflow. A sign or a space makes it fail.
    if (text.empty() || text.size() > 19) return false;
    out = 0;
    for (char c : text) {
        if (!is_digit(c)) return false;
        out = out * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

bool parse_hex(std::string_view text, std::uint64_t& out)
{
    // Fifteen hex digits fill 60 bits, so the loop cannot overflow. "1A" gives 1 * 16 + 10 = 26.
    if (text.empty() || text.size() > 15) return false;
    out = 0;
    for (char c : text) {
        const int lower = std::tolower(static_cast<unsigned char>(c));
        int digit;
        if (is_digit(c))
            digit = c - '0';
        else if (lower >= 'a' && lower <= 'f')
            digit = lower - 'a' + 10;
        else
            return false;
        out = out * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

}  // namespace

std::string request_by_method(wyn_net_http_method method)
{
    if (method < 0 || static_cast<std::size_t>(method) >= c_method_words.size())
        throw std::out_of_range("HTTP method outside the table");
    return c_method_words[static_cast<std::size_t>(method)];
}

// "HTTP/1.1 200 OK" gives 200 and "OK". The response is written only after the whole line has
// matched, so a bad line leaves it unchanged.
bool parse_status_line(const std::string& line, wyn_http_response& response)
{
    // ^HTTP\/((1.0)|(1.1))\s+(\d+)\s+(.+)$, where "." is any character.
    if (line.size() < 8 || line.compare(0, 6, "HTTP/1") != 0 || (line[7] != '0' && line[7] != '1'))
        return false;
    std::size_t pos = 8;
    if (pos >= line.size() || !is_space(line[pos])) return false;
    while (pos < line.size() && is_space(line[pos])) ++pos;
    std::int64_t code = 0;
    const std::size_t digits = pos;
    while (pos < line.size() && is_digit(line[pos])) {
        code = code * 10 + (line[pos] - '0');
        // Checked after each digit, so a long run of digits is refused long before the 64-bit
        // value could overflow.
        if (code > std::numeric_limits<std::int32_t>::max()) return false;
        ++pos;
    }
    std::string text;
    // The carriage return kept on this line counts as white space here. After "200" and a space it
    // becomes the text itself, so a line with an empty reason still matches; after "OK" it stays
    // at the end of the text.
    if (pos == digits || !text_after_space(line, pos, text)) return false;
    response.status = static_cast<std::int32_t>(code);
    response.status_text = std::move(text);
    return true;
}

bool parse_header_line(const std::string& line, std::string& name, std::string& value)
{
    // A name, a colon, white space and a value. The name ends at the first colon, as header
    // names hold none; a value may hold ": " itself.
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!text_after_space(line, colon + 1, value)) return false;
    name = line.substr(0, colon);
    return true;
}

wyn_http_response_parser::wyn_http_response_parser(bool head, body_sink on_body)
    : head_(head), on_body_(std::move(on_body))
{
}

wyn_http_response_parser::progress wyn_http_response_parser::fail(wyn_net_status status,
                                                                  std::string text)
{
    // The end state together with a stored error makes later calls of `feed` and `finish` answer
    // `failed` again.
    state_ = state_end;
    error_ = {status, std::move(text)};
    return progress::failed;
}

wyn_http_response_parser::progress wyn_http_response_parser::feed(std::string_view data)
{
    // Data after the end is ignored and the first outcome repeated.
    if (state_ == state_end)
        return error_.status == net_success ? progress::complete : progress::failed;
    while (!data.empty()) {
        // Checked on each turn, because the headers may end in the middle of a piece and the rest
        // of it is body. `feed_body` either uses up the data or ends the response, so its answer
        // can be returned directly.
        if (state_ == state_body) return feed_body(data);
        const char c = data.front();
        data.remove_prefix(1);
        bool line_done = false;
        const progress step = take_line_byte(c, line_done);
        if (step != progress::more) return step;
        // The start of the line stays in `line_`: "HTTP/1.1 2" and then "00 OK" in the next call
        // are read as one line.
        if (!line_done) continue;
        std::string line = std::move(line_);
        // A moved-from string has no defined content, so it is emptied before the next line is
        // gathered.
        line_.clear();
        if (state_ == state_status) {
            if (!parse_status_line(line, response_)) return fail(net_bad_http_response, line);
            state_ = state_headers;
            continue;
        }
        if (line.empty()) {
            const progress end = end_of_headers();
            if (end != progress::more) return end;
            continue;
        }
        std::string name, value;
        if (!parse_header_line(line, name, value)) return fail(net_bad_http_response, line);
        // Counts lines and not stored names, so a header repeated without end also reaches the
        // limit.
        if (++header_lines_ > c_http_header_limit)
            return fail(net_bad_http_response,
                        "more than " + std::to_string(c_http_header_limit) + " header lines");
        // When a name comes again in the same spelling, the later value replaces the earlier one.
        response_.headers[name] = value;
    }
    return progress::more;
}

// Adds one byte to the current line, or reports through `line_done` that the line has ended. The
// limit is tested before the byte is added, so `line_` never grows past it.
wyn_http_response_parser::progress wyn_http_response_parser::take_line_byte(char c, bool& line_done)
{
    if (c == '\n') {
        line_done = true;
        return progress::more;
    }
    // The status line keeps its carriage return; header lines drop it.
    if (c == '\r' && state_ != state_status) return progress::more;
    if (line_.size() >= c_http_line_limit)
        return fail(net_bad_http_response,
                    "line longer than " + std::to_string(c_http_line_limit) + " bytes");
    line_ += c;
    return progress::more;
}

wyn_http_response_parser::progress wyn_http_response_parser::end_of_headers()
{
    const std::int32_t status = response_.status;
    // After "100 Continue" the parser waits for another status line. The interim headers and their
    // count are dropped, so that they do not mix with those of the final answer.
    if (status >= 100 && status < 200) {
        // An interim answer; the final one follows.
        response_.headers.clear();
        header_lines_ = 0;
        state_ = state_status;
        return progress::more;
    }
    state_ = state_body;
    if (head_) {
        // The sink gets one empty piece, so a caller who waits for data is still called once. The
        // headers about length or coding are not looked at.
        if (on_body_) on_body_({});
        state_ = state_end;
        return progress::complete;
    }
    // These have no body whatever their headers say; a 304 with a Content-Length would otherwise
    // wait for bytes that never come.
    if (status == 204 || status == 304) {
        state_ = state_end;
        return progress::complete;
    }
    // Looked at before Content-Length, which is ignored when both are present. The last coding
    // decides: "gzip, chunked" is read in chunks, while "gzip" alone runs until the close.
    if (const std::string* coding = find_header(response_, "Transfer-Encoding")) {
        const auto comma = coding->rfind(',');
        const std::string_view last =
            trimmed(std::string_view(*coding).substr(comma == std::string::npos ? 0 : comma + 1));
        framing_ =
            boost::algorithm::iequals(last, "chunked") ? framing::chunked : framing::until_close;
        return progress::more;
    }
    if (const std::string* length = find_header(response_, "Content-Length")) {
        // A length such as "-1" or "12a" fails the response, as the end of the body could not be
        // found.
        if (!parse_decimal(trimmed(*length), remaining_))
            return fail(net_bad_http_response, "Content-Length: " + *length);
        framing_ = framing::length;
        // Has to end here: `feed_body` is called only when there is data, so an empty body would
        // otherwise never complete.
        if (remaining_ == 0) {
            state_ = state_end;
            return progress::complete;
        }
        return progress::more;
    }
    // With neither header, only the server's close marks the end, and `finish` completes the
    // response.
    framing_ = framing::until_close;
    return progress::more;
}

wyn_http_response_parser::progress wyn_http_response_parser::feed_body(std::string_view& data)
{
    switch (framing_) {
        case framing::until_close:
            if (on_body_) on_body_(data);
            data = {};
            return progress::more;
        case framing::length: {
            // With 10 bytes due and 25 at hand, 10 go to the sink and the response is complete.
            const auto take =
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, data.size()));
            if (on_body_) on_body_(data.substr(0, take));
            data.remove_prefix(take);
            remaining_ -= take;
            if (remaining_ > 0) return progress::more;
            // Bytes after the announced length belong to no response.
            state_ = state_end;
            return progress::complete;
        }
        case framing::chunked:
            return feed_chunked(data);
        // `end_of_headers` picks a framing whenever it leaves a body to be read, so `feed` does
        // not arrive here.
        case framing::none:
            break;
    }
    return fail(net_error_generic, "no body framing");
}

// Goes round from size to data to the line end after the data, until a size of 0 leads to the
// trailer. For "5", "hello", an empty line, "0" and an empty line, the sink gets "hello" and the
// last line completes the response.
wyn_http_response_parser::progress wyn_http_response_parser::feed_chunked(std::string_view& data)
{
    while (!data.empty()) {
        // A chunk may span several calls; `remaining_` and `chunk_step_` carry its state from one
        // to the next. Its bytes are passed on without a search for line ends, which may well
        // occur inside the data.
        if (chunk_step_ == chunk_step::data) {
            const auto take =
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, data.size()));
            if (on_body_) on_body_(data.substr(0, take));
            data.remove_prefix(take);
            remaining_ -= take;
            if (remaining_ == 0) chunk_step_ = chunk_step::data_end;
            continue;
        }
        const char c = data.front();
        data.remove_prefix(1);
        if (c != '\n') {
            if (line_.size() >= c_http_line_limit)
                return fail(
                    net_bad_http_response,
                    "chunk line longer than " + std::to_string(c_http_line_limit) + " bytes");
            line_ += c;
            continue;
        }
        std::string line = std::move(line_);
        line_.clear();
        // Lines may end in "\r\n" or in "\n" alone.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        switch (chunk_step_) {
            case chunk_step::size: {
                // A chunk extension after ";" is cut off: "1a;x=y" gives "1a", which is 26 bytes.
                // Without a ";" the whole line is the size.
                const std::string_view size =
                    trimmed(std::string_view(line).substr(0, line.find(';')));
                if (!parse_hex(size, remaining_)) return fail(net_bad_http_response, line);
                chunk_step_ = remaining_ == 0 ? chunk_step::trailer : chunk_step::data;
                break;
            }
            case chunk_step::data_end:
                // Text in this place means that the announced size and the data do not agree, so
                // the following sizes could not be found.
                if (!line.empty()) return fail(net_bad_http_response, line);
                chunk_step_ = chunk_step::size;
                break;
            case chunk_step::trailer:
                if (line.empty()) {
                    state_ = state_end;
                    return progress::complete;
                }
                // Trailer lines go on with the count of the header lines, so both share one limit.
                // Their content is dropped and does not reach the response's headers.
                if (++header_lines_ > c_http_header_limit)
                    return fail(
                        net_bad_http_response,
                        "more than " + std::to_string(c_http_header_limit) + " header lines");
                break;
            // Chunk data is handled at the top of the loop, before a line is gathered, so this
            // case has nothing to do.
            case chunk_step::data:
                break;
        }
    }
    return progress::more;
}

wyn_http_response_parser::progress wyn_http_response_parser::finish(bool read_error)
{
    if (state_ == state_end)
        return error_.status == net_success ? progress::complete : progress::failed;
    // A close is a proper end only for a body without announced length, and only when it did not
    // come from a read error; after such an error nobody can tell whether the body was whole.
    if (state_ == state_body && framing_ == framing::until_close && !read_error) {
        state_ = state_end;
        return progress::complete;
    }
    // The remaining cases are cut short: in the status line or headers, within an announced
    // length, or before the final empty line of a chunked body.
    return fail(net_error_reading, state_ == state_body
                                       ? "the connection ended before the end of the body"
                                       : "the connection ended before the end of the headers");
}

}  // namespace wyn::net::http
