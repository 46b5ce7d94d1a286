/*
 * Runs one FTP command over a control connection that later commands reuse, and keeps replies in
 * step with commands. Each line sent through send_line raises a count of owed replies on the
 * connection, and each final reply lowers it. A command that is cancelled or fails with replies
 * owed sends ABOR and leaves the debt there. The next command finds it in do_invoke, drops the
 * late replies in on_recv and only then sends its own line. Otherwise on_recv feeds a
 * character-wise parser whose verdict ends the command or waits for more.
 */
#include "packers/jup_net/wyn_ftp_command.h"

#include <charconv>
#include <utility>

#include "wyn_log.h"

namespace wyn::net::ftp {

namespace {

// Where the parser stands between two characters; it is kept in the command, so a reply may be
// split over several receives at any point.
enum parse_state : int {
    reading_code = 0,
    before_text = 1,
    reading_text = 2,
    inside_multi_line = 3,
    multi_line_start = 4,
};

bool is_reply_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void wyn_ftp_command::do_invoke()
{
    const auto& connection = get_connection();
    if (connection && connection->is_connected() && connection->get_owed_replies() > 0) {
        WYN_LOG(1) << "ftp: " << get_name() << " command - replies of an aborted command are "
                   << "still owed, dropping them first";
        // Set before the receiver is attached, because data may arrive at once and on_recv decides
        // by this flag. The command's own line is not sent yet; on_recv does that once the debt is
        // paid.
        draining_ = true;
        connection->attach_receiver(shared_from_this());
        return;
    }
    wyn_net_command::do_invoke();
}

void wyn_ftp_command::send_line(const std::string& line)
{
    if (!is_running())
        return;
    // Counted before sending, so a quick reply cannot arrive uncounted.
    get_connection()->add_owed_replies(1);
    send(line);
}

void wyn_ftp_command::abort_exchange()
{
    const auto& connection = get_connection();
    if (!connection || !connection->is_connected() || connection->get_owed_replies() <= 0)
        return;
    // The exchange returns the old value, so a second caller stops here and one ABOR at most is
    // under way until the debt is cleared.
    if (connection->abort_sent().exchange(true))
        return;
    WYN_LOG(1) << "ftp: " << get_name() << " command - ended with a reply owed, ABOR is sent";
    // ABOR gets a reply of its own. A transfer cancelled with 1 reply owed now owes 2, for example
    // 426 for the transfer and 226 for ABOR.
    connection->add_owed_replies(1);
    progress_from_data("ABOR", progress_entry_command);
    connection->send(c_ftp_abort_line);
}

void wyn_ftp_command::cancel()
{
    // Read before the base class cancels, which ends the running state. A command that was not
    // running has no exchange to abort.
    const bool was_running = get_state() == state_running && is_running();
    wyn_net_command::cancel();
    if (!was_running)
        return;
    on_cancelled();
    abort_exchange();
}

void wyn_ftp_command::report_error(const wyn_net_result& result)
{
    const bool was_running = is_running();
    // Taken before the callback, which may already start the next exchange.
    const auto& connection = get_connection();
    // Decides whether ABOR is needed. After a complete 550 reply the count is back at 0 and
    // nothing is sent; a reply refused for its length was never counted off, so 1 is still owed
    // and ABOR goes out.
    const bool owed = connection && connection->get_owed_replies() > 0;
    wyn_net_command::report_error(result);
    if (!was_running)
        return;
    on_cancelled();
    if (owed)
        abort_exchange();
}

// A server that does not answer within the time-out is not waited for again: the command
// fails at once and the connection is left, so that the next command neither waits for the
// replies still owed nor sends to a server that has stopped; the session ends (the
// connection ended unasked) and the next operation logs in anew.
void wyn_ftp_command::on_recv_timeout()
{
    if (!is_running())
        return;
    // A copy and not a reference, so that the connection stays alive through the disconnect and
    // the callbacks of the failure.
    const std::shared_ptr<wyn_net_connection> connection = get_connection();
    if (draining_)
        WYN_LOG(0) << "ftp: " << get_name()
                   << " command - the owed replies did not come, the connection is left";
    else
        WYN_LOG(0) << "ftp: " << get_name()
                   << " command - no reply within the time-out, the connection is left";
    // Ended first (at once: this runs on the connection's strand), so that the command the
    // failure lets start finds the connection gone instead of waiting on it.
    if (connection)
        connection->disconnect();
    // Replies may still be owed, but abort_exchange sends nothing on a connection that is no
    // longer connected.
    report_error({net_error_reading, {}});
}

// Counts off final replies without interpreting them and returns the position after the one that
// clears the debt, or npos if more must come. With 2 owed, "426 aborted\r\n226 ok\r\n" lowers the
// count to 1, then 0, and returns 21. An unfinished line waits in drop_line_ for the next call.
std::size_t wyn_ftp_command::drop_owed_replies(const std::string& data)
{
    const auto& connection = get_connection();
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c != '\n') {
            // A line that is too long is cut and not refused, as only its first four characters
            // matter here.
            if (drop_line_.size() < c_ftp_line_limit)
                drop_line_ += c;
            continue;
        }
        const std::string line = std::exchange(drop_line_, {});
        const bool coded = line.size() >= 4 && is_reply_digit(line[0]) && is_reply_digit(line[1]) &&
                           is_reply_digit(line[2]);
        if (!coded)
            continue;
        const std::string code = line.substr(0, 3);
        if (!drop_multi_code_.empty()) {
            // Within a multi-line reply only the same code followed by a space ends it, so
            // "211-Features" up to "211 End" counts as one reply.
            if (code != drop_multi_code_ || line[3] != ' ')
                continue;
            drop_multi_code_.clear();
        } else if (line[3] == '-') {
            drop_multi_code_ = code;
            continue;
        } else if (line[3] != ' ') {
            continue;
        }
        // A 1xx reply such as 150 is preliminary; the final one is still to come, so nothing is
        // counted off.
        if (code[0] == '1')
            continue;
        WYN_LOG(1) << "ftp: reply of an aborted command is dropped: " << code;
        // 225 answers ABOR, whose reply comes last: a server that closed the data connection
        // before a byte moved (pyftpdlib does) sends no final reply for the aborted command.
        if (code == "225" && connection->abort_sent()) {
            connection->add_owed_replies(-connection->get_owed_replies());
            connection->abort_sent() = false;
            return i + 1;
        }
        if (connection->add_owed_replies(-1) <= 0) {
            // Cleared with the debt, so that a later command on this connection can send ABOR
            // again.
            connection->abort_sent() = false;
            return i + 1;
        }
    }
    return std::string::npos;
}

void wyn_ftp_command::on_recv(const std::string& data)
{
    if (draining_) {
        if (!is_running())
            return;
        if (drop_owed_replies(data) == std::string::npos)
            return;
        // Cleared before sending, so that the next data goes to the parser as the reply to this
        // command.
        draining_ = false;
        send_command();
        return;
    }
    if (!is_running()) {
        // A reply that reached this command after it ended still pays what is owed.
        drop_owed_replies(data);
        return;
    }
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
    // The text grows over all replies this command parses, so the limit holds for their sum and
    // stops a server that never finishes.
    if (reply_text_.size() > c_ftp_reply_limit) {
        result = {net_bad_ftp_response, {}};
        return;
    }
    for (const char c : data) {
        // Counts across receives and starts anew after each line feed, so a line split over two
        // receives is still measured whole.
        line_length_ = c == '\n' ? 0 : line_length_ + 1;
        if (line_length_ > c_ftp_line_limit) {
            result = {net_bad_ftp_response, {}};
            return;
        }
        switch (parse_state_) {
        case reading_code:
            if (is_reply_digit(c)) {
                reply_line_ += c;
            } else if (c == ' ' || c == '-') {
                const char* first = reply_line_.data();
                const char* last = first + reply_line_.size();
                const auto [end, error] = std::from_chars(first, last, reply_code_);
                // The digits must form one whole number: a line that starts with a space has none,
                // and one too large for the code's type is refused as well.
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
                // Paid before the reply is handled, because handling it may send the next line.
                // With 331 after USER the count goes from 1 to 0, and sending PASS raises it to 1
                // again.
                if (reply_code_ >= 200 && get_connection())
                    get_connection()->add_owed_replies(-1);
                process_ftp_response(reply_code_, reply_line_, result);
                // net_next_data means another reply is expected, so parsing goes on in the same
                // data, as when 150 and 226 arrive together. Any other verdict ends the parse and
                // leaves the rest of the data unread.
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
            if (is_reply_digit(c)) {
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

// The default verdict: only 2xx succeeds. Codes such as 150 or 331 end as errors here and
// net_next_data is never given, so a command that expects them needs its own handling.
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
