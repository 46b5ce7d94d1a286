// The "inet.http" service: HTTP and HTTPS requests as commands on the network file
// system's command queue, which runs at idle time.
#pragma once

#include "packers/jup_net/wyn_net_command_queue.h"
#include "packers/jup_net/wyn_net_transport.h"
#include "wyn_http_service_face.h"

namespace wyn::net::http {

class wyn_http_service final : public wyn_http_service_face {
public:
    wyn_http_service(wyn_net_transport& transport, wyn_net_command_queue& queue)
        : transport_(transport), queue_(queue)
    {
    }

    void run_request(const std::string& url, const wyn_net_http_request_args& args,
                     wyn_call_type call_type, std::shared_ptr<wyn_progress> progress,
                     wyn_error_handler* handler) override;

private:
    wyn_net_transport& transport_;
    wyn_net_command_queue& queue_;
};

}  // namespace wyn::net::http
