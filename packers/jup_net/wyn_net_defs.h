// Statuses, results and the numbered base object of the network plug-in.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace wyn::net {

// The outcome of a network command or connection step. 0..2 are not failures.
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

enum wyn_net_session_state : std::int32_t {
    session_disconnected = 0,
    session_connecting = 1,
    session_auth = 2,
    session_connected = 3,
    session_error = 100,
};

// Base of sessions, connections and commands: a process-wide serial number for log tags.
// The counter is shared by every thread that makes network objects, so it is atomic.
class wyn_net_object {
public:
    wyn_net_object() : object_id_(next_id().fetch_add(1, std::memory_order_relaxed)) {}
    wyn_net_object(const wyn_net_object&) = delete;
    wyn_net_object& operator=(const wyn_net_object&) = delete;
    virtual ~wyn_net_object() { object_id_ = 0; }

    int get_object_id() const { return object_id_; }

private:
    static std::atomic<int>& next_id()
    {
        static std::atomic<int> next{1024};
        return next;
    }

    int object_id_;
};

}  // namespace wyn::net
