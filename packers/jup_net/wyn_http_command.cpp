/*
 * Runs a request through callbacks: `do_invoke` connects, `on_connect` sends the head, `on_send`
 * takes the body from the caller, and `on_recv` feeds the parser, which passes body data straight
 * on to `on_data`. The end can come from the parser, a time-out, an error or the server's close.
 * All of these go through `complete` or `fail`, which do nothing once the command has stopped
 * running. Command and connection hold each other until `release_connection` breaks the circle.
 */
#include "packers/jup_net/wyn_http_command.h"

#include "packers/jup_net/wyn_net_print.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_exception.h"
#include "wyn_log.h"

namespace wyn::net::http {

namespace {

// Bodies arrive in reads of this size.
constexpr std::size_t c_http_read_size = 64 * 1024;

}  // namespace

// The transport is kept by reference and has to outlive the command. The parser must know about
// HEAD, whose response may announce a length but carries no body.
wyn_http_command::wyn_http_command(wyn_net_transport& transport, std::string url,
                                   const wyn_net_http_request_args& args, wyn_call_type call_type)
    : wyn_net_command(nullptr, call_type, nullptr),
      url_(std::move(url)),
      args_(args),
      transport_(transport),
      parser_(args.method == http_head, [this](std::string_view data) {
          if (args_.on_data) args_.on_data(std::string(data), request_, parser_.response());
      })
{
}

void wyn_http_command::do_invoke()
{
    WYN_LOG(2) << "http: " << get_name() << " - about to request";
    int protocol = 0;
    std::string host, path;
    std::uint16_t port = 0;
    try {
        url::split(url_, &protocol, nullptr, nullptr, &host, &port, &path);
    } catch (const wyn_exception&) {
        // A URL that cannot be split takes the same way out as one with an unsupported protocol.
        protocol = 0;
    }
    if (protocol != protocol_http && protocol != protocol_https) {
        fail({net_error_unsupported, print::print_url(url_)}, false);
        return;
    }
    request_.host = host;
    // HTTP/1.1 wants the port in the Host field when it is not the protocol's own.
    host_field_ = host;
    // Port 8080 with http gives "host:8080", port 80 just "host".
    if (port != url::get_default_port(protocol)) host_field_ += ":" + std::to_string(port);
    request_.path = path;
    request_.multipart = args_.multipart;
    if (args_.multipart) request_.boundary = args_.boundary;

    auto self = std::static_pointer_cast<wyn_http_command>(shared_from_this());
    connection_ = std::make_shared<wyn_net_connection>(transport_);
    connection_->set_read_size(c_http_read_size);
    connection_->attach_receiver(self);
    connection_->attach_sender(self);
    connection_->set_disconnect_callback([self] { self->on_disconnect(self); });
    connection_->set_error_callback(
        [self](const wyn_net_result& result) { self->on_error(result, self); });
    // Comes last, so that an error while connecting already finds its callback.
    connection_->connect(host, port, protocol == protocol_https,
                         [self] { self->on_connect(self); });
}

void wyn_http_command::on_connect(const std::shared_ptr<wyn_http_command>&)
{
    if (!is_running()) return;
    std::string head = request_by_method(args_.method) + " " + request_.path + " HTTP/1.1\r\n";
    head += "Host: " + host_field_ + "\r\n";
    // The connection serves one exchange, and a response without a length ends only when the
    // server closes.
    head += "Connection: close\r\n";
    if (request_.multipart)
        head += "Content-Type: multipart/form-data; boundary=" + request_.boundary + "\r\n";
    if (args_.content_length != 0)
        head += "Content-Length: " + std::to_string(args_.content_length) + "\r\n";
    head += "\r\n";
    connection_->send(head);
}

bool wyn_http_command::on_send(std::string& chunk)
{
    // Without a body, or after the command has ended, the answer is an empty chunk and true.
    chunk.clear();
    if (!is_running() || !args_.on_body) return true;
    return args_.on_body(chunk, request_, parser_.response());
}

void wyn_http_command::on_recv(const std::string& data)
{
    if (!is_running()) return;
    WYN_LOG(2) << "http: " << get_name() << " - recv data, size = " << data.size();
    // Read before `feed` moves the parser on, so that only the read that crosses from the headers
    // into the body switches the log to quiet.
    const bool was_in_body = parser_.in_body();
    switch (parser_.feed(data)) {
        case wyn_http_response_parser::progress::more:
            // The connection logs no payload of the body, only its byte count at the end.
            if (!was_in_body && parser_.in_body()) connection_->set_quiet(true);
            break;
        case wyn_http_response_parser::progress::complete:
            complete(true);
            break;
        case wyn_http_response_parser::progress::failed:
            fail(parser_.error(), true);
            break;
    }
}

void wyn_http_command::on_recv_timeout()
{
    fail({net_error_reading, "no data within the time-out"}, true);
}

void wyn_http_command::on_disconnect(const std::shared_ptr<wyn_http_command>&)
{
    if (get_state() == state_failed) {
        WYN_LOG(2) << "http: " << get_name() << " - disconnect on fault";
    } else if (is_running()) {
        // The parser decides what the close means: it ends a body that has no announced length,
        // but 40 bytes of an announced 100 are a failure.
        if (parser_.finish(connection_->ended_by_read_error()) ==
            wyn_http_response_parser::progress::complete) {
            WYN_LOG(2) << "http: " << get_name() << " - disconnect on complete, call callback";
            complete(false);
        } else {
            fail(parser_.error(), false);
        }
    }
    release_connection();
}

void wyn_http_command::on_error(const wyn_net_result& result,
                                const std::shared_ptr<wyn_http_command>&)
{
    WYN_LOG(2) << "http: " << get_name() << " - error: " << print::print_net_result(result);
    // An established connection closes itself right after; the close only logs then.
    fail(result, false);
    // A connection that was never established has no later disconnect to release it.
    if (!connection_->is_connected()) release_connection();
}

void wyn_http_command::fail(const wyn_net_result& result, bool close)
{
    if (!is_running()) return;
    if (args_.on_failure) args_.on_failure(result, request_, parser_.response());
    report_error(result);
    // Done after `report_error`, so that `on_disconnect` finds the failed state and only logs.
    // There is no connection yet when the URL was refused.
    if (close && connection_) connection_->disconnect();
}

void wyn_http_command::complete(bool close)
{
    if (!is_running()) return;
    if (close) WYN_LOG(2) << "http: " << get_name() << " - response complete, call callback";
    if (args_.on_done) args_.on_done(request_, parser_.response());
    // Must come before the disconnect: `on_disconnect` would otherwise find the command running,
    // get `complete` from the parser again and call `on_done` twice.
    finalize();
    if (close) connection_->disconnect();
}

void wyn_http_command::release_connection()
{
    if (!connection_) return;
    connection_->detach(this, this);
    connection_->set_disconnect_callback(nullptr);
    connection_->set_error_callback(nullptr);
}

}  // namespace wyn::net::http
