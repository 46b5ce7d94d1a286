// The network plug-in's log vocabulary: enumerations and objects as log text.
#pragma once

#include <string>

#include "packers/jup_net/wyn_net_defs.h"
#include "wyn_defs.h"

namespace wyn::net {

class wyn_net_connection;
class wyn_net_command;

namespace print {

// "async", "sync", "nested"; empty for any other value.
std::string print_call_type(wyn_call_type type);
// "DISCONNECTED", "CONNECTING", "AUTH", "CONNECTED", "ERROR"; "UNK" for any other value.
std::string print_session_state(wyn_net_session_state state);
// The status name ("success", "error_connecting", ...); "unexpected" outside the table.
std::string print_net_status(wyn_net_status status);
// The object number as eight lower-case hexadecimal digits: "00000400".
std::string print_object_id(int id);
// " [" id "]"
std::string print_connection(const wyn_net_connection& connection);
// name " [" id "]"
std::string print_command(const wyn_net_command& command);
// "<" url ">", the password masked.
std::string print_url(const std::string& url);
// The status name, then " (" text ")" when there is a text.
std::string print_net_result(const wyn_net_result& result);
// "[" url state "]", the password masked.
std::string print_session(const std::string& session_url, wyn_net_session_state state);

}  // namespace print
}  // namespace wyn::net
