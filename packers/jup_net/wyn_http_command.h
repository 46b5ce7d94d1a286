// One HTTP exchange of the "inet.http" service ("CURL" in the log): its own connection, the
// request head and body, the response read until its framing ends it (or the server closes),
// and exactly one of the caller's `on_done` and `on_failure` at the end.
#pragma once

#include <memory>
#include <string>

#include "packers/jup_net/wyn_http_parser.h"
#include "packers/jup_net/wyn_net_command.h"
#include "wyn_http_service_face.h"

namespace wyn::net::http {

class wyn_http_command final : public wyn_net_command {
public:
    wyn_http_command(wyn_net_transport& transport, std::string url,
                     const wyn_net_http_request_args& args, wyn_call_type call_type);

    std::string get_name() const override { return "CURL"; }
    // Splits the URL and connects; a URL that is not http or https fails the command.
    void do_invoke() override;
    // The connection's body pump.
    bool on_send(std::string& chunk) override;
    void on_recv(const std::string& data) override;
    void on_recv_timeout() override;

    // Bound as the connection's callbacks; each binding holds the command.
    void on_connect(const std::shared_ptr<wyn_http_command>& self);
    void on_disconnect(const std::shared_ptr<wyn_http_command>& self);
    using wyn_net_command::on_error;
    void on_error(const wyn_net_result& result, const std::shared_ptr<wyn_http_command>& self);

private:
    // Calls `on_failure` and ends the command as failed; `close` also ends the connection.
    void fail(const wyn_net_result& result, bool close);
    // Calls `on_done`, completes the command and ends the connection.
    void complete(bool close);
    // Drops the connection's hold on the command.
    void release_connection();

    wyn_http_request request_;
    std::string url_;
    // The Host field: the host, and the port when it is not the protocol's default.
    std::string host_field_;
    wyn_net_http_request_args args_;
    wyn_net_transport& transport_;
    wyn_http_response_parser parser_;
    std::shared_ptr<wyn_net_connection> connection_;
};

}  // namespace wyn::net::http
