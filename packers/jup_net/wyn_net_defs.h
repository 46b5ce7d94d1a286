// Statuses, results and the numbered base object of the network plug-in.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "wyn_net_result.h"

namespace wyn::net {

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
