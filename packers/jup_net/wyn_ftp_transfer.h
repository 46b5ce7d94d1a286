// FTP commands that move data over a second connection: TYPE, then PASV and a data connection
// to the control peer's address on the announced port, or, when passive mode cannot be set up
// before the data command is sent, a listener announced with PORT that accepts only the
// control peer. The transfer ends when the data command's final reply and the end of the data
// connection have both arrived.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "packers/jup_net/wyn_ftp_control.h"
#include "packers/jup_net/wyn_ftp_pasv.h"

namespace wyn::net::ftp {

// 227 with the six numbers sets `endpoint`; any other reply fails.
class wyn_ftp_command_pasv final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "PASV"; }
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
    wyn_ftp_pasv_endpoint endpoint;

protected:
    std::string verb() const override { return "PASV"; }
};

// "PORT h1,h2,h3,h4,p1,p2" for an IPv4 endpoint.
class wyn_ftp_command_port final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "PORT"; }
    wyn_net_endpoint endpoint;

protected:
    std::string verb() const override { return "PORT"; }
    std::string argument() const override;
};

// The base of LIST, RETR and STOR: 125 or 150 announce the transfer (the start callback
// runs, the command reads on), 226 ends it. The control connection stays silent while the
// data flows: its read time-out fails the command only when the data has not moved either
// for the read time-out, counted from the data's last move.
class wyn_ftp_command_data : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
    void on_recv_timeout() override;
    std::function<void()> start_callback;
    // When data last moved on the data connection; empty: the time-out always fails.
    std::function<std::optional<std::chrono::steady_clock::time_point>()> data_moved;
};

// A data connection whose received bytes go into `stream` (not owned), with no log line per
// chunk. More than `limit` bytes (0: no limit) fail it with bad_ftp_response. Each chunk
// tells the control connection, whose read time-out then counts silence, not the length of
// the transfer.
template <typename Stream>
class wyn_ftp_data_connection final : public wyn_net_incoming_connection {
public:
    wyn_ftp_data_connection(wyn_net_transport& transport, Stream* stream, std::uint64_t limit,
                            std::weak_ptr<wyn_net_connection> control)
        : wyn_net_incoming_connection(transport), stream_(stream), limit_(limit),
          control_(std::move(control))
    {
    }
    // Quiet, and read in large pieces.
    static std::shared_ptr<wyn_ftp_data_connection> create(
        wyn_net_transport& transport, Stream* stream, std::uint64_t limit,
        std::weak_ptr<wyn_net_connection> control = {})
    {
        auto connection = std::make_shared<wyn_ftp_data_connection>(transport, stream, limit,
                                                                    std::move(control));
        connection->set_quiet(true);
        connection->set_read_size(64 * 1024);
        return connection;
    }

protected:
    void process_receive(const std::string& data) override
    {
        if (auto control = control_.lock())
            control->note_activity();
        received_ += data.size();
        if (limit_ && received_ > limit_) {
            if (!over_limit_)
                fail(net_bad_ftp_response);
            over_limit_ = true;
            return;
        }
        stream_->write(data.data(), static_cast<std::streamsize>(data.size()));
    }

private:
    Stream* stream_;
    std::uint64_t limit_;
    std::weak_ptr<wyn_net_connection> control_;
    std::uint64_t received_ = 0;
    bool over_limit_ = false;
};

class wyn_ftp_command_transfer : public wyn_ftp_command {
public:
    wyn_ftp_command_transfer(std::shared_ptr<wyn_net_connection> connection,
                             wyn_call_type call_type, std::shared_ptr<wyn_net_progress> progress);

    void set_callback(complete_callback complete, error_callback error) override;
    void on_recv(const std::string&) override {}

protected:
    // The data connection is ready for data.
    virtual void do_start_data_transfer() {}
    // Invokes the data command (LIST, RETR, STOR).
    virtual void do_init_transfer() = 0;
    // A new data connection with the subclass's sink in place.
    virtual std::shared_ptr<wyn_net_incoming_connection> do_create_data_connection() = 0;

    // A part failed: the transfer fails with its result.
    void fail_transfer(const wyn_net_result& result);
    // Binds a part's completion to `step` and its failure to `fail_transfer`; both are
    // dropped once the transfer has ended.
    template <typename Self>
    void bind_part(wyn_net_command& part, void (Self::*step)());
    void on_transfer_complete();
    void on_cancelled() override;
    // Lets `command` wait for its final reply as long as data moves on the data connection.
    void watch_data(wyn_ftp_command_data& command);

    const std::shared_ptr<wyn_ftp_command_type>& type_command() const { return type_; }
    const std::shared_ptr<wyn_net_incoming_connection>& data_connection() const
    {
        return data_connection_;
    }
    // TYPE is done; the base asks for passive mode at once.
    virtual void on_type_complete();
    void invoke_pasv(const std::string& from);

private:
    void on_passive_complete();
    void on_passive_error();
    void invoke_port_command();
    void on_port_complete();
    void on_connect_ready();
    void on_incoming_connect_ready();
    void on_transfer_ready();
    void finalize_if_complete();
    void start_data_command();
    void close_data_connection();
    // A new data connection whose end completes the data side and whose failure goes to
    // `on_failure` while the transfer runs.
    void open_data_connection(
        std::function<void(wyn_ftp_command_transfer&, const wyn_net_result&)> on_failure);

    std::shared_ptr<wyn_ftp_command_port> port_;
    std::shared_ptr<wyn_ftp_command_type> type_;
    std::shared_ptr<wyn_ftp_command_pasv> pasv_;
    std::atomic<bool> connection_ready_{false};
    std::atomic<bool> command_ready_{false};
    // Once the data command is out, a failure of the data connection fails the transfer
    // instead of starting active mode.
    std::atomic<bool> data_command_sent_{false};
    std::shared_ptr<wyn_net_incoming_connection> data_connection_;
};

template <typename Self>
void wyn_ftp_command_transfer::bind_part(wyn_net_command& part, void (Self::*step)())
{
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    part.set_callback(
        [weak, step] {
            auto self = std::static_pointer_cast<Self>(weak.lock());
            if (self && self->is_running())
                ((*self).*step)();
        },
        [weak](const wyn_net_result& result) {
            auto self = std::static_pointer_cast<wyn_ftp_command_transfer>(weak.lock());
            if (self)
                self->fail_transfer(result);
        });
}

}  // namespace wyn::net::ftp
