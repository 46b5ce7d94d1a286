// The outcome of a network command or connection step, as network plug-ins report it to
// their callers.
#pragma once

#include <cstdint>
#include <string>

namespace wyn::net {

// 0..2 are not failures.
enum wyn_net_status : std::int32_t {
    net_success = 0,
    net_more_data = 1,
    net_next_data = 2,
    net_error_generic = -1000,
    net_unexpected_data = -999,
    net_bad_ftp_response = -998,
    net_bad_http_response = -997,
    net_error_unsupported = -996,
    net_login_error = -995,
    net_canceled = -994,
    net_access_denied = -993,
    net_error_resolving = -992,
    net_error_connecting = -991,
    net_error_reading = -990,
    net_error_writing = -989,
    net_not_connected = -988,
};

struct wyn_net_result {
    wyn_net_status status = net_success;
    std::string text;
};

}  // namespace wyn::net
