// The base of every FTP command: turns the bytes of the control connection into replies (a
// code and the text of the last line), hands each to the reply handler and ends the command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "packers/jup_net/wyn_net_command.h"

namespace wyn::net::ftp {

// The end of every FTP command line.
inline constexpr const char* c_ftp_endl = "\r\n";
// Longer reply lines, and more reply bytes for one command, fail with bad_ftp_response.
inline constexpr std::size_t c_ftp_line_limit = 8 * 1024;
inline constexpr std::size_t c_ftp_reply_limit = 64 * 1024;

// Every FTP command keeps count, on its control connection, of the final replies the server
// still owes. A command that ends while a reply is owed (cancelled, timed out, failed in the
// middle of an exchange) sends ABOR; the next command first reads and drops the owed replies
// (its own and ABOR's) and only then sends its line, so no command takes another's reply.
// ABOR is answered last: its 225 settles whatever is still owed (a server that closed the
// data connection before a byte moved sends no reply for the aborted command). When the
// owed replies do not come within the read time-out the control connection is given up.
class wyn_ftp_command : public wyn_net_command {
public:
    using wyn_net_command::wyn_net_command;

    // Parses the chunk; the chunk that ends the command is entered into the progress.
    void on_recv(const std::string& data) override;
    // Drops the owed replies first, when there are any.
    void do_invoke() override;
    void cancel() override;
    void report_error(const wyn_net_result& result) override;
    void on_recv_timeout() override;
    // Status 1 when the chunk ended inside a reply; otherwise the status of the reply handler
    // that ended the parse, or -999 / -998 for a line that is not an FTP reply.
    virtual void parse_response(const std::string& data, wyn_net_result& result);
    // 2xx succeed, 502 is access_denied, 451 error_unsupported, every other code
    // bad_ftp_response; a handler that answers next_data lets the parser read on.
    virtual void process_ftp_response(std::uint32_t code, const std::string& text,
                                      wyn_net_result& result);

    // Every byte this command received, in order.
    const std::string& get_reply_text() const { return reply_text_; }

protected:
    // Sends a command line; its final reply is owed from now on.
    void send_line(const std::string& line);
    // A composite cancels its running parts and closes its data connection here.
    virtual void on_cancelled() {}

private:
    // Sends ABOR when a reply is owed and no abort is on its way.
    void abort_exchange();
    // Counts the final replies in `data` off the owed ones; the offset after the reply that
    // paid the last, or npos while some are still owed.
    std::size_t drop_owed_replies(const std::string& data);

    bool draining_ = false;
    std::string drop_line_;
    std::string drop_multi_code_;

    std::uint32_t reply_code_ = 0;
    std::string reply_line_;
    std::string reply_text_;
    int parse_state_ = 0;
    std::size_t line_length_ = 0;
};

// The abort line; its reply is owed like any other.
inline constexpr const char* c_ftp_abort_line = "ABOR\r\n";

}  // namespace wyn::net::ftp
