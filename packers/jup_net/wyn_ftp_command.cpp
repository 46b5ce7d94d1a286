#include "packers/jup_net/wyn_ftp_command.h"

#include <charconv>

namespace wyn::net::ftp {

namespace {

enum parse_state : int {
    reading_code = 0,
    before_text = 1,
    reading_text = 2,
    inside_multi_line = 3,
    multi_line_start = 4,
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void wyn_ftp_command::on_recv(const std::string& data)
{
    if (!is_running())
        return;
    wyn_net_result result;
    parse_response(data, result);
    if (result.status == net_more_data)
        return;
    progress_from_data(data, progress_entry_reply);
    if (result.status == net_success)
        finalize();
    else
        report_error(result);
}

void wyn_ftp_command::parse_response(const std::string& data, wyn_net_result& result)
{
    reply_text_ += data;
    if (reply_text_.size() > c_ftp_reply_limit) {
        result = {net_bad_ftp_response, {}};
        return;
    }
    for (const char c : data) {
        line_length_ = c == '\n' ? 0 : line_length_ + 1;
        if (line_length_ > c_ftp_line_limit) {
            result = {net_bad_ftp_response, {}};
            return;
        }
        switch (parse_state_) {
        case reading_code:
            if (is_digit(c)) {
                reply_line_ += c;
            } else if (c == ' ' || c == '-') {
                const char* first = reply_line_.data();
                const char* last = first + reply_line_.size();
                const auto [end, error] = std::from_chars(first, last, reply_code_);
                if (reply_line_.empty() || error != std::errc() || end != last) {
                    result = {net_bad_ftp_response, reply_line_};
                    return;
                }
                parse_state_ = c == ' ' ? before_text : inside_multi_line;
            } else {
                result = {net_unexpected_data, {}};
                return;
            }
            break;
        case before_text:
            if (c != ' ') {
                reply_line_.assign(1, c);
                parse_state_ = reading_text;
            }
            break;
        case reading_text:
            if (c == '\n') {
                process_ftp_response(reply_code_, reply_line_, result);
                if (result.status != net_next_data)
                    return;
                reply_line_.clear();
                parse_state_ = reading_code;
            } else {
                reply_line_ += c;
            }
            break;
        case inside_multi_line:
            if (c == '\n')
                parse_state_ = multi_line_start;
            break;
        case multi_line_start:
            if (is_digit(c)) {
                reply_line_.assign(1, c);
                parse_state_ = reading_code;
            } else {
                parse_state_ = inside_multi_line;
            }
            break;
        }
    }
    result = {net_more_data, {}};
}

void wyn_ftp_command::process_ftp_response(std::uint32_t code, const std::string&,
                                           wyn_net_result& result)
{
    if (code >= 200 && code <= 299)
        result = {net_success, {}};
    else if (code == 502)
        result = {net_access_denied, {}};
    else if (code == 451)
        result = {net_error_unsupported, {}};
    else
        result = {net_bad_ftp_response, {}};
}

}  // namespace wyn::net::ftp
