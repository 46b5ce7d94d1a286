/*
 * Drives a transfer as a chain of callbacks in which each finished step starts the next: TYPE
 * leads to PASV, its reply opens the data connection, and a failure before the data command is
 * sent leads to PORT instead. From then on two independent events are awaited, the data command's
 * completion and the end of the data connection, and they meet in `finalize_if_complete`.
 * Callbacks hold the transfer weakly and take a next step only while it is still running.
 * `set_callback` has to come before the first part is invoked, because it links the parts
 * together.
 */
#include "packers/jup_net/wyn_ftp_transfer.h"

#include "wyn_log.h"

namespace wyn::net::ftp {

void wyn_ftp_command_pasv::process_ftp_response(std::uint32_t code, const std::string& text,
                                                wyn_net_result& result)
{
    // The two failures differ in what they carry: a code other than 227 gives an empty text, a 227
    // that cannot be parsed passes the server's text on. `endpoint` is written only on success.
    if (code != 227) {
        result = {net_bad_ftp_response, {}};
        return;
    }
    const auto parsed = parse_pasv_answer(text);
    if (!parsed) {
        result = {net_bad_ftp_response, text};
        return;
    }
    endpoint = *parsed;
    result = {};
}

std::string wyn_ftp_command_port::argument() const
{
    // The port is sent as high byte, then low byte: 50000 becomes 195,80, since 195 * 256 + 80 =
    // 50000. `to_v4` throws for any other address family, so the endpoint must be IPv4.
    const auto bytes = endpoint.address().to_v4().to_bytes();
    const unsigned port = endpoint.port();
    return std::to_string(bytes[0]) + "," + std::to_string(bytes[1]) + "," +
           std::to_string(bytes[2]) + "," + std::to_string(bytes[3]) + "," +
           std::to_string(port >> 8) + "," + std::to_string(port & 0xFF);
}

void wyn_ftp_command_data::process_ftp_response(std::uint32_t code, const std::string& text,
                                                wyn_net_result& result)
{
    // `net_next_data` keeps the command open for a second reply; a success here would end it
    // before the data has moved.
    if (code == 125 || code == 150) {
        WYN_LOG(2) << "FTP: transfer is started";
        progress_from_data(std::to_string(code) + " " + text, progress_entry_reply);
        if (start_callback)
            start_callback();
        result = {net_next_data, {}};
        return;
    }
    if (code == 226) {
        WYN_LOG(2) << "FTP: transfer is finished";
        result = {};
        return;
    }
    // Any code other than 125, 150 and 226, a refusal for instance, is judged by the base class.
    wyn_ftp_command::process_ftp_response(code, text, result);
}

void wyn_ftp_command_data::on_recv_timeout()
{
    // With a read time-out of 30 s and data that last moved 10 s ago, the command stays alive. The
    // moment of that move is noted, not the present one, so 20 s of silence remain, not another
    // 30. Without a recorded move the time-out takes its normal course.
    if (data_moved) {
        const auto moved = data_moved();
        const auto timeout = get_connection()->transport().read_timeout();
        if (moved && std::chrono::steady_clock::now() - *moved < timeout) {
            get_connection()->note_activity(*moved);
            return;
        }
    }
    wyn_ftp_command_line::on_recv_timeout();
}

// The parts share the transfer's connection and progress. Their callbacks cannot be bound here,
// because `weak_from_this` is still empty during construction; `set_callback` does it.
wyn_ftp_command_transfer::wyn_ftp_command_transfer(std::shared_ptr<wyn_net_connection> connection,
                                                   wyn_call_type call_type,
                                                   std::shared_ptr<wyn_net_progress> progress)
    : wyn_ftp_command(connection, call_type, progress),
      port_(std::make_shared<wyn_ftp_command_port>(connection, call_nested, progress)),
      type_(std::make_shared<wyn_ftp_command_type>(connection, call_nested, progress)),
      pasv_(std::make_shared<wyn_ftp_command_pasv>(connection, call_nested, progress))
{
}

void wyn_ftp_command_transfer::set_callback(complete_callback complete, error_callback error)
{
    wyn_ftp_command::set_callback(std::move(complete), std::move(error));
    bind_part(*type_, &wyn_ftp_command_transfer::on_type_complete);
    bind_part(*port_, &wyn_ftp_command_transfer::on_port_complete);
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    // PASV does not go through `bind_part`, which would make its failure end the transfer: a
    // refused PASV is answered with PORT, and its result is dropped.
    pasv_->set_callback(
        [weak] {
            auto self = std::static_pointer_cast<wyn_ftp_command_transfer>(weak.lock());
            if (self && self->is_running())
                self->on_passive_complete();
        },
        [weak](const wyn_net_result&) {
            auto self = std::static_pointer_cast<wyn_ftp_command_transfer>(weak.lock());
            if (self && self->is_running())
                self->on_passive_error();
        });
}

void wyn_ftp_command_transfer::watch_data(wyn_ftp_command_data& command)
{
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    command.data_moved = [weak]() -> std::optional<std::chrono::steady_clock::time_point> {
        auto self = std::static_pointer_cast<wyn_ftp_command_transfer>(weak.lock());
        // A connection that has not moved a byte yet counts as no activity, so opening it does not
        // extend the wait for a reply.
        if (!self || !self->data_connection_ || self->data_connection_->moved_bytes() == 0)
            return std::nullopt;
        return self->data_connection_->last_moved();
    };
}

void wyn_ftp_command_transfer::fail_transfer(const wyn_net_result& result)
{
    // Closing comes first, so that the end of the data connection can no longer be taken for a
    // completed data side once the error is reported.
    close_data_connection();
    report_error(result);
}

void wyn_ftp_command_transfer::on_cancelled()
{
    close_data_connection();
    port_->cancel();
    type_->cancel();
    pasv_->cancel();
}

void wyn_ftp_command_transfer::close_data_connection()
{
    if (data_connection_) {
        // Both callbacks are removed before `disconnect`; otherwise the transfer's own close would
        // arrive in `on_transfer_ready` as a regular end of data. The pointer itself stays set.
        data_connection_->set_disconnect_callback(nullptr);
        data_connection_->set_error_callback(nullptr);
        data_connection_->disconnect();
    }
}

void wyn_ftp_command_transfer::on_type_complete()
{
    invoke_pasv("on_type_complete");
}

void wyn_ftp_command_transfer::invoke_pasv(const std::string& from)
{
    pasv_->invoke(from);
}

void wyn_ftp_command_transfer::on_passive_complete()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - PASSIVE mode is OK";
    // The data connection goes to the server this session talks to: an address named in
    // the reply could point the client anywhere.
    const auto control_peer = get_connection()->get_remote_endpoint();
    const auto& announced = pasv_->endpoint;
    const boost::asio::ip::address_v4 announced_address(announced.address);
    if (announced_address != control_peer.address())
        WYN_LOG(1) << "ftp: " << get_name() << " command - PASV names " << announced_address
                   << ", the data connection goes to the control peer "
                   << control_peer.address();
    // Only the port comes from the reply; the announced address serves for the log line alone.
    const wyn_net_endpoint target(control_peer.address(), announced.port);
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    // Before the data command is out, the server has nothing under way and PORT can still be
    // tried. Afterwards a transfer is already in progress on the server, so the failure is final.
    open_data_connection([](wyn_ftp_command_transfer& self, const wyn_net_result& result) {
        if (self.data_command_sent_)
            self.fail_transfer(result);
        else
            self.on_passive_error();
    });
    data_connection_->connect(target, get_connection()->is_secure(), [weak] {
        auto self = std::static_pointer_cast<wyn_ftp_command_transfer>(weak.lock());
        if (self && self->is_running())
            self->on_connect_ready();
    });
}

// Used for both modes, and replaces `data_connection_`. An earlier connection must be closed
// first, as `invoke_port_command` does, or its callbacks could still reach this transfer.
void wyn_ftp_command_transfer::open_data_connection(
    std::function<void(wyn_ftp_command_transfer&, const wyn_net_result&)> on_failure)
{
    data_connection_ = do_create_data_connection();
    // Under TLS the data travels in TLS too, to the same verified server: the control
    // connection's session is resumed, which also proves to the server that both
    // connections come from one client.
    if (get_connection()->is_secure()) {
        auto [host, session] = get_connection()->get_tls_origin();
        data_connection_->set_tls_origin(host, std::move(session),
                                         get_connection()->get_tls_context());
        // The server starts TLS on a passive data connection once it has the data command.
        data_connection_->set_tls_deferred(true);
    }
    // The transfer owns the data connection, so a shared pointer in these callbacks would form a
    // cycle that keeps both alive.
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    data_connection_->set_disconnect_callback([weak] {
        auto self = std::static_pointer_cast<wyn_ftp_command_transfer>(weak.lock());
        if (self && self->is_running())
            self->on_transfer_ready();
    });
    data_connection_->set_error_callback(
        [weak, on_failure = std::move(on_failure)](const wyn_net_result& result) {
            auto self = std::static_pointer_cast<wyn_ftp_command_transfer>(weak.lock());
            if (self && self->is_running())
                on_failure(*self, result);
        });
}

// Reached when PASV fails and when the passive connection breaks before the data command is sent.
void wyn_ftp_command_transfer::on_passive_error()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - PASV is failed to connect, use PORT";
    invoke_port_command();
}

void wyn_ftp_command_transfer::invoke_port_command()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - create a listener for PORT mode";
    // Drops the failed passive connection with its callbacks, so a late error from it cannot start
    // PORT a second time.
    close_data_connection();
    const auto local = get_connection()->get_local_endpoint();
    if (!local.address().is_v4()) {
        WYN_LOG(0) << "ftp: " << get_name() << " command - PORT needs an IPv4 address, the "
                   << "control connection has " << local.address();
        fail_transfer({net_error_unsupported, {}});
        return;
    }
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    open_data_connection([](wyn_ftp_command_transfer& self, const wyn_net_result& result) {
        // `net_bad_ftp_response`, which a data connection raises when it receives more than its
        // limit, keeps its meaning; other failures are reported as a generic error.
        self.fail_transfer(result.status == net_bad_ftp_response
                               ? result
                               : wyn_net_result{net_error_generic, {}});
    });
    // A listener that cannot be opened throws; catching it here turns it into an ordinary failed
    // transfer.
    try {
        data_connection_->wait_connect(
            local.address(),
            [weak] {
                auto self = std::static_pointer_cast<wyn_ftp_command_transfer>(weak.lock());
                if (self && self->is_running())
                    self->on_incoming_connect_ready();
            },
            get_connection()->get_remote_endpoint().address(), get_connection()->is_secure());
    } catch (const boost::system::system_error& e) {
        WYN_LOG(0) << "ftp: " << get_name() << " command - no listener: " << e.what();
        fail_transfer({net_error_generic, {}});
        return;
    }
    // Read only after `wait_connect`, which is given an address without a port, so the port is
    // known once the listener exists. It must be set before `invoke`, because `argument` builds
    // the command from it.
    port_->endpoint = data_connection_->get_local_address();
    port_->invoke("invoke_port_command");
}

void wyn_ftp_command_transfer::on_port_complete()
{
    WYN_LOG(2) << "ftp: " << get_name()
               << " command - PORT is OK, run command to get inbound connection";
    // The data command goes out before the server has connected; `do_start_data_transfer` waits
    // for `on_incoming_connect_ready`.
    start_data_command();
}

void wyn_ftp_command_transfer::on_connect_ready()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - passv connection is OK, run command";
    // On a plain connection the data side is made ready before the command, so it is prepared when
    // the server begins. Under TLS the order is reversed: the handshake can only finish after the
    // command is out, and data starts once it has.
    if (!get_connection()->is_secure()) {
        do_start_data_transfer();
        start_data_command();
        return;
    }
    start_data_command();
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    data_connection_->start_tls([weak] {
        auto self = std::static_pointer_cast<wyn_ftp_command_transfer>(weak.lock());
        if (self && self->is_running())
            self->do_start_data_transfer();
    });
}

void wyn_ftp_command_transfer::start_data_command()
{
    // Set before the command is invoked, so a data failure arriving meanwhile fails the transfer
    // and does not fall back to PORT.
    data_command_sent_ = true;
    do_init_transfer();
}

void wyn_ftp_command_transfer::on_incoming_connect_ready()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - incoming connection (PORT) is ready";
    do_start_data_transfer();
}

void wyn_ftp_command_transfer::on_transfer_ready()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - transfer is done";
    // A reset, or a TLS stream cut short, loses data whatever the server replies.
    if (data_connection_ && data_connection_->ended_by_read_error()) {
        WYN_LOG(0) << "ftp: " << get_name() << " command - the data connection broke off";
        fail_transfer({net_error_reading, {}});
        return;
    }
    connection_ready_ = true;
    finalize_if_complete();
}

void wyn_ftp_command_transfer::on_transfer_complete()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - transfer command is complete";
    // The flag is set before the check, here and in `on_transfer_ready`, so whichever side comes
    // second finds both set.
    command_ready_ = true;
    finalize_if_complete();
}

void wyn_ftp_command_transfer::finalize_if_complete()
{
    // Either side may come first. If 226 arrives while the last bytes are still being read, only
    // `command_ready_` is set and the call just logs; the end of the data connection calls again
    // and finalizes.
    if (command_ready_ && connection_ready_) {
        WYN_LOG(2) << "ftp: " << get_name()
                   << " command and connection are ready, finalize command!";
        finalize();
        return;
    }
    WYN_LOG(2) << "ftp: " << get_name() << " command: "
               << (command_ready_ ? "ready" : "not ready")
               << " and connection: " << (connection_ready_ ? "ready" : "not ready");
}

}  // namespace wyn::net::ftp
