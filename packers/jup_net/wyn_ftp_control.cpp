/*
 * Builds the line of each control-connection command and judges the server's reply to it.
 * send_command asks command_line for the checked text and hands it to send_line, which makes the
 * reply owed; when that reply arrives, process_ftp_response turns its code into a result. The
 * overrides here widen or narrow the base class's reading of codes, and some leave a finding in a
 * public field, such as need_password or directory, for whoever runs the next command.
 */
#include "packers/jup_net/wyn_ftp_control.h"

#include "wyn_log.h"

namespace wyn::net::ftp {

std::optional<std::string> wyn_ftp_command_line::command_line() const
{
    const std::string arg = argument();
    // The length 3 is needed: without it the string would stop at the NUL and only CR and LF would
    // be searched for.
    if (arg.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return std::nullopt;
    return verb() + (arg.empty() ? std::string() : " " + arg) + c_ftp_endl;
}

void wyn_ftp_command_line::send_command()
{
    const auto line = command_line();
    if (!line) {
        // Only the name is logged, since the argument may be a password. Nothing was sent, so no
        // reply becomes owed.
        WYN_LOG(0) << "ftp: " << get_name()
                   << " command - argument holds a line end or NUL, not sent";
        report_error({net_error_generic, {}});
        return;
    }
    send_line(*line);
}

void wyn_ftp_command_user::process_ftp_response(std::uint32_t code, const std::string& text,
                                                wyn_net_result& result)
{
    // 331 is outside the 2xx range the base accepts, yet it is the normal answer when a password
    // must follow. A 2xx leaves need_password false.
    if (code == 331) {
        need_password = true;
        result = {};
        return;
    }
    wyn_ftp_command::process_ftp_response(code, text, result);
}

void wyn_ftp_command_pass::process_ftp_response(std::uint32_t code, const std::string&,
                                                wyn_net_result& result)
{
    // Narrower than the base: another 2xx, such as 202, does not count as a login.
    if (code == 230)
        result = {};
    else if (code == 530)
        result = {net_login_error, {}};
    else
        result = {net_bad_ftp_response, {}};
}

void wyn_ftp_command_feat::process_ftp_response(std::uint32_t, const std::string&,
                                                wyn_net_result& result)
{
    result = {};
    // The features stand in the middle lines of the reply, while the text parameter holds only the
    // last one, so the whole reply is scanned. The line " UTF8" matches after its leading blank is
    // skipped; "UTF8 x" does not, as the rest must be equal.
    const std::string& text = get_reply_text();
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, std::string::npos, "UTF8") == 0)
            utf8 = true;
    }
}

void wyn_ftp_command_pwd::process_ftp_response(std::uint32_t code, const std::string& text,
                                               wyn_net_result& result)
{
    const auto folder = code == 257 ? parse_pwd_answer(text) : std::nullopt;
    if (!folder) {
        result = {net_bad_ftp_response, text};
        return;
    }
    directory = *folder;
    result = {};
}

void wyn_ftp_command_type::process_ftp_response(std::uint32_t code, const std::string&,
                                                wyn_net_result& result)
{
    result = code == 200 ? wyn_net_result{} : wyn_net_result{net_bad_ftp_response, {}};
}

void wyn_ftp_command_rnfr::process_ftp_response(std::uint32_t code, const std::string& text,
                                                wyn_net_result& result)
{
    if (code == 350)
        result = {};
    else
        wyn_ftp_command::process_ftp_response(code, text, result);
}

void wyn_ftp_command_protect::process_ftp_response(std::uint32_t code, const std::string& text,
                                                   wyn_net_result& result)
{
    // The base judges the code first; whatever failure it reports is then replaced by
    // access_denied.
    wyn_ftp_command::process_ftp_response(code, text, result);
    if (result.status == net_success)
        return;
    WYN_LOG(0) << "FTP: the server refuses " << get_name()
               << ": the data connections can't be protected, the login fails";
    result = {net_access_denied, {}};
}

std::optional<std::string> parse_pwd_answer(const std::string& text)
{
    auto quote = text.find('"');
    if (quote == std::string::npos)
        return std::nullopt;
    std::string folder;
    for (std::size_t i = quote + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            // Two quotes in a row stand for one, and the extra step skips the second. For "/a""b"
            // is current, the pair after a adds one quote, the quote before the blank closes, and
            // the result is /a"b.
            folder += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            folder += '"';
            ++i;
        } else {
            if (folder.empty())
                return std::nullopt;
            return folder;
        }
    }
    return std::nullopt;
}

}  // namespace wyn::net::ftp
