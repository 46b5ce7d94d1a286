/*
 * Turns each request into a command over the shared transport and hands it to the queue, where the
 * call type decides whether the caller waits.
 */
#include "packers/jup_net/wyn_http_service.h"

#include "packers/jup_net/wyn_http_command.h"

namespace wyn::net::http {

void wyn_http_service::run_request(const std::string& url, const wyn_net_http_request_args& args,
                                   wyn_call_type call_type, std::shared_ptr<wyn_progress>,
                                   wyn_error_handler*)
{
    queue_.run_command(std::make_shared<wyn_http_command>(transport_, url, args, call_type),
                       "run_request");
}

}  // namespace wyn::net::http
