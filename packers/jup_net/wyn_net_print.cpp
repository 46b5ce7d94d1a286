/*
 * Builds the short strings that name network states, results and objects in log lines.
 * Enumerations go through switches with a fallback after them, and the printers for results,
 * sessions, connections and commands wrap those names or the object number in brackets. Both
 * printers that take a url pass it through one masking helper first. Nothing here keeps state, so
 * calls may come in any order.
 */
#include "packers/jup_net/wyn_net_print.h"

#include <cstdio>

#include "packers/jup_net/wyn_net_command.h"
#include "packers/jup_net/wyn_net_connection.h"
#include "wyn_print.h"

namespace wyn::net::print {

namespace {

// print_path's masking without its quotes.
std::string masked(const std::string& url)
{
    const std::string quoted = wyn::print::print_path(url);
    // Needs the two quotes to be there: on an empty string substr would throw.
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string print_call_type(wyn_call_type type)
{
    switch (type) {
    case call_async: return "async";
    case call_sync: return "sync";
    case call_nested: return "nested";
    }
    return {};
}

std::string print_session_state(wyn_net_session_state state)
{
    switch (state) {
    case session_disconnected: return "DISCONNECTED";
    case session_connecting: return "CONNECTING";
    case session_auth: return "AUTH";
    case session_connected: return "CONNECTED";
    case session_error: return "ERROR";
    }
    return "UNK";
}

std::string print_net_status(wyn_net_status status)
{
    switch (status) {
    case net_success: return "success";
    case net_more_data: return "more_data";
    case net_next_data: return "next_data";
    case net_error_generic: return "error_generic";
    case net_unexpected_data: return "unexpected_data";
    case net_bad_ftp_response: return "bad_ftp_response";
    case net_bad_http_response: return "bad_http_response";
    case net_error_unsupported: return "error_unsupported";
    case net_login_error: return "login_error";
    case net_canceled: return "canceled";
    case net_access_denied: return "access_denied";
    case net_error_resolving: return "error_resolving";
    case net_error_connecting: return "error_connecting";
    case net_error_reading: return "error_reading";
    case net_error_writing: return "error_writing";
    case net_not_connected: return "not_connected";
    }
    return "unexpected";
}

std::string print_object_id(int id)
{
    char digits[16];
    // The cast matches %x, which takes an unsigned value, so -1 prints as "ffffffff". Eight digits
    // and the terminator fit the buffer.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(id));
    return digits;
}

std::string print_connection(const wyn_net_connection& connection)
{
    return " [" + print_object_id(connection.get_object_id()) + "]";
}

std::string print_command(const wyn_net_command& command)
{
    return command.get_name() + " [" + print_object_id(command.get_object_id()) + "]";
}

std::string print_url(const std::string& url)
{
    // Masking comes first, so print_text receives the url already masked.
    return "<" + wyn::print::print_text(masked(url)) + ">";
}

std::string print_net_result(const wyn_net_result& result)
{
    std::string text = print_net_status(result.status);
    // Without a text, net_login_error gives plain "login_error", with no empty parentheses.
    if (!result.text.empty())
        text += " (" + wyn::print::print_text(result.text) + ")";
    return text;
}

std::string print_session(const std::string& session_url, wyn_net_session_state state)
{
    // No separator is added: a masked url ending in "host/" with session_auth ends in
    // "host/AUTH]".
    return "[" + masked(session_url) + print_session_state(state) + "]";
}

}  // namespace wyn::net::print
