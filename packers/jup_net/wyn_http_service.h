// The "inet.http" service: HTTP and HTTPS requests as commands on the network file
// system's command queue, which runs at idle time.
#pragma once

#include <memory>

#include "packers/jup_net/wyn_net_command_queue.h"
#include "packers/jup_net/wyn_net_transport.h"
#include "wyn_faces.h"

namespace wyn::net::http {

class wyn_http_service final : public wyn_service_base {
public:
    wyn_http_service(wyn_net_transport& transport, wyn_net_command_queue& queue)
        : transport_(transport), queue_(queue)
    {
    }

    // Queues the request; any thread.
    void run_request(const std::shared_ptr<wyn_net_command>& request)
    {
        queue_.run_command(request, "run_request");
    }
    wyn_net_transport& transport() { return transport_; }

private:
    wyn_net_transport& transport_;
    wyn_net_command_queue& queue_;
};

}  // namespace wyn::net::http
