/*
 * Drives one connection through name lookup, connecting, an optional TLS handshake, reading,
 * writing and the end. Its handlers run on a strand, one at a time, and need no lock for the state
 * they share; the mutexes guard the few values read from other threads. An attempt number, the
 * socket pointer and a timer generation let late completions be recognised and dropped. Received
 * data goes to the attached receiver or is kept until there is one, while outgoing data comes from
 * queued sends first and then from the attached sender. The incoming variant listens, accepts one
 * peer and joins the same path.
 */
#include "packers/jup_net/wyn_net_connection.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>

#include <algorithm>

#include "packers/jup_net/wyn_net_print.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t c_default_read_size = 4096;
constexpr std::size_t c_shown_bytes = 80;

std::string shown_data(const std::string& data)
{
    if (data.size() < c_shown_bytes)
        return data;
    return data.substr(0, c_shown_bytes) + "...";
}

// An FTP password line shows its command word and a mask.
std::string shown_sent(const std::string& data)
{
    if (data.rfind("PASS ", 0) == 0)
        return "PASS ***";
    return data;
}

std::string error_text(const boost::system::error_code& ec)
{
    return std::string(ec.category().name()) + ":" + std::to_string(ec.value());
}

}  // namespace

// The timers and the resolver are built on the strand, as the sockets are later, so their
// completions run there one at a time without being bound one by one.
wyn_net_connection::wyn_net_connection(wyn_net_transport& transport)
    : transport_(transport),
      strand_(asio::make_strand(transport.io())),
      resolver_(strand_),
      connect_timer_(strand_),
      read_timer_(strand_),
      read_buffer_(c_default_read_size)
{
    WYN_LOG(3) << "connection object is created";
}

wyn_net_connection::~wyn_net_connection()
{
    WYN_LOG(3) << "connection object is destroyed";
}

std::string wyn_net_connection::tag() const
{
    return print::print_connection(*this);
}

// Runs `f` at once when already on the strand and queues it otherwise, so a call from another
// thread can return before its effect. The captured `self` keeps the connection alive until `f`
// has run, which is why `f` may capture a plain `this`; the object must already be held by a
// `shared_ptr`.
template <typename F>
void wyn_net_connection::run(F&& f)
{
    asio::dispatch(strand_, [self = shared_from_this(), f = std::forward<F>(f)]() mutable { f(); });
}

// The callback serves for one error: `report_error` takes it out and `do_disconnect` drops it, so
// it has to be set again for a later connection.
void wyn_net_connection::set_error_callback(error_callback callback)
{
    run([this, callback = std::move(callback)]() mutable { error_callback_ = std::move(callback); });
}

void wyn_net_connection::set_disconnect_callback(connect_callback callback)
{
    run([this, callback = std::move(callback)]() mutable {
        disconnect_callback_ = std::move(callback);
    });
}

void wyn_net_connection::set_quiet(bool quiet)
{
    run([this, quiet] { quiet_ = quiet; });
}

void wyn_net_connection::set_read_size(std::size_t size)
{
    run([this, size] { read_buffer_.resize(size ? size : c_default_read_size); });
}

void wyn_net_connection::connect(const std::string& host, std::uint16_t port, bool secure,
                                 connect_callback on_connected)
{
    run([this, host, port, secure, on_connected = std::move(on_connected)]() mutable {
        WYN_LOG(2) << "going to connect: host = " << wyn::print::print_text(host)
                   << ", port = " << port << ", "
                   << (secure ? "SSL" : "RAW");
        host_ = host;
        port_ = port;
        set_trust_failure({});
        set_secure(secure);
        connect_callback_ = std::move(on_connected);
        // Completions carry this number, so those of an earlier attempt no longer match and are
        // ignored.
        const std::uint64_t attempt = ++attempt_;
        start_connect(attempt);
        resolver_.async_resolve(
            host, std::to_string(port), tcp::resolver::numeric_service,
            [self = shared_from_this(), attempt](const boost::system::error_code& ec,
                                                 tcp::resolver::results_type results) {
                self->on_resolve_complete(attempt, ec, results);
            });
    });
}

// There is no lookup, so the endpoint list has a single entry and its failure ends the attempt.
// The address text stands in as the host name for the handshake unless `set_tls_origin` gave
// another.
void wyn_net_connection::connect(const wyn_net_endpoint& endpoint, bool secure,
                                 connect_callback on_connected)
{
    run([this, endpoint, secure, on_connected = std::move(on_connected)]() mutable {
        WYN_LOG(2) << "connect: ip = " << endpoint << ", " << (secure ? "SSL" : "RAW");
        host_ = endpoint.address().to_string();
        port_ = endpoint.port();
        set_trust_failure({});
        set_secure(secure);
        connect_callback_ = std::move(on_connected);
        endpoints_ = {endpoint};
        const std::uint64_t attempt = ++attempt_;
        start_connect(attempt);
        try_endpoint(attempt, 0);
    });
}

// One timer covers lookup, every address tried and the handshake: three slow addresses share one
// connect time-out rather than getting one each. `start_tls` calls this again, which gives the
// delayed handshake a fresh time-out.
void wyn_net_connection::start_connect(std::uint64_t attempt)
{
    connecting_ = true;
    connect_timer_.expires_after(transport_.connect_timeout());
    connect_timer_.async_wait([self = shared_from_this(), attempt](boost::system::error_code ec) {
        if (!ec)
            self->on_connect_timeout(attempt);
    });
}

void wyn_net_connection::on_connect_timeout(std::uint64_t attempt)
{
    // Cancelling a timer does not recall a handler that is already queued with success, so the
    // handler checks whether its attempt is still connecting.
    if (attempt != attempt_ || !connecting_)
        return;
    WYN_LOG(0) << "SOCKET: connect timed out, connection =" << tag();
    resolver_.cancel();
    fail_connect(net_error_connecting);
}

void wyn_net_connection::on_resolve_complete(std::uint64_t attempt,
                                             const boost::system::error_code& ec,
                                             const tcp::resolver::results_type& results)
{
    if (attempt != attempt_ || !connecting_)
        return;
    if (ec || results.empty()) {
        WYN_LOG(0) << "SOCKET: resolving error: " << error_text(ec) << ", connection =" << tag();
        fail_connect(net_error_resolving);
        return;
    }
    endpoints_.clear();
    for (const auto& entry : results)
        endpoints_.push_back(entry.endpoint());
    // Moves IPv4 first and keeps the resolver's order inside both groups: v6a, v4a, v6b, v4b
    // becomes v4a, v4b, v6a, v6b.
    if (prefer_ipv4_)
        std::stable_partition(endpoints_.begin(), endpoints_.end(),
                              [](const wyn_net_endpoint& e) { return e.address().is_v4(); });
    try_endpoint(attempt, 0);
}

// Tries one address on a new socket; `on_connect_complete` comes back here with the next index
// after an error. `index` must lie inside `endpoints_`, which the callers ensure by passing 0 for
// a non-empty list or checking `index + 1` first.
void wyn_net_connection::try_endpoint(std::uint64_t attempt, std::size_t index)
{
    WYN_LOG(2) << "SOCKET: resolving complete, connect " << endpoints_[index]
               << ", connection =" << tag();
    if (socket_)
        socket_->close();
    if (secure_)
        socket_ = make_tls_socket();
    else
        socket_ = std::make_shared<wyn_net_tcp_socket>(strand_);
    // Each completion holds the socket it runs on: a time-out may drop the connection's
    // reference while the operation is still in flight.
    socket_->async_connect(endpoints_[index], [self = shared_from_this(), attempt, index,
                                               socket = socket_](
                                                  const boost::system::error_code& ec) {
        self->on_connect_complete(attempt, index, ec);
    });
}

void wyn_net_connection::on_connect_complete(std::uint64_t attempt, std::size_t index,
                                             const boost::system::error_code& ec)
{
    if (attempt != attempt_ || !connecting_)
        return;
    // With three addresses, errors at index 0 and 1 lead to 1 and 2; at index 2 the next would be
    // 3, which is the size, so the attempt fails.
    if (ec) {
        WYN_LOG(0) << "SOCKET: connect error: " << error_text(ec) << ", connection =" << tag();
        if (index + 1 < endpoints_.size())
            try_endpoint(attempt, index + 1);
        else
            fail_connect(net_error_connecting);
        return;
    }
    WYN_LOG(2) << "SOCKET: connect success, connection =" << tag();
    // Stops between the TCP connection and the handshake. The callback runs now, but `connected_`
    // stays false, so `send` discards data and nothing is read until `start_tls` has finished the
    // handshake. The connect timer is stopped, so this pause has no limit of its own.
    if (secure_ && tls_deferred_) {
        connecting_ = false;
        connect_timer_.cancel();
        note_endpoints();
        awaiting_tls_ = true;
        auto callback = std::move(connect_callback_);
        connect_callback_ = nullptr;
        if (callback)
            callback();
        return;
    }
    if (secure_)
        WYN_LOG(2) << "going to make SSL handshake";
    do_handshake([self = shared_from_this(), attempt,
                  socket = socket_](const boost::system::error_code& ec) {
        // A plain socket answers at once, still inside this handler on the strand.
        self->on_handshake_complete(attempt, ec);
    });
}

void wyn_net_connection::do_handshake(wyn_net_io_callback done)
{
    start_tls_client(socket_, std::move(done));
}

// The session to resume has to be given to the socket before the handshake, because a TLS client
// offers it in its first message. The incoming connection uses this method too.
void wyn_net_connection::start_tls_client(const std::shared_ptr<wyn_net_socket>& socket,
                                          wyn_net_io_callback done)
{
    if (tls_resume_)
        socket->resume_tls_session(tls_resume_);
    socket->async_handshake(tls_host_.empty() ? host_ : tls_host_, std::move(done));
}

void wyn_net_connection::set_tls_deferred(bool deferred)
{
    run([this, deferred] { tls_deferred_ = deferred; });
}

void wyn_net_connection::start_tls(connect_callback on_ready)
{
    run([this, on_ready = std::move(on_ready)]() mutable {
        if (!awaiting_tls_ || !socket_)
            return;
        awaiting_tls_ = false;
        WYN_LOG(2) << "going to make SSL handshake";
        connect_callback_ = std::move(on_ready);
        const std::uint64_t attempt = attempt_;
        start_connect(attempt);
        do_handshake([self = shared_from_this(), attempt,
                      socket = socket_](const boost::system::error_code& ec) {
            self->on_handshake_complete(attempt, ec);
        });
    });
}

void wyn_net_connection::set_secure(bool secure)
{
    secure_ = secure;
    secure_flag_ = secure;
}

void wyn_net_connection::set_tls_origin(const std::string& host, wyn_net_tls_session session,
                                        wyn_net_tls_context context)
{
    // Stored at once under the mutex rather than on the strand, so `get_tls_context` returns it as
    // soon as this call is over. A null context keeps the present one.
    if (context) {
        std::lock_guard lock(tls_mutex_);
        tls_context_ = std::move(context);
    }
    run([this, host, session = std::move(session)]() mutable {
        tls_host_ = host;
        tls_resume_ = std::move(session);
        strict_tls_end_ = true;
    });
}

wyn_net_tls_context wyn_net_connection::get_tls_context() const
{
    std::lock_guard lock(tls_mutex_);
    return tls_context_;
}

// Makes the context on first use and keeps it, so later sockets of this connection share it. The
// lock covers the choice only; the socket is built from a local copy.
std::shared_ptr<wyn_net_socket> wyn_net_connection::make_tls_socket()
{
    wyn_net_tls_context context;
    {
        std::lock_guard lock(tls_mutex_);
        if (!tls_context_)
            tls_context_ = make_tls_client_context();
        context = tls_context_;
    }
    return std::make_shared<wyn_net_ssl_socket>(strand_, std::move(context));
}

std::pair<std::string, wyn_net_tls_session> wyn_net_connection::get_tls_origin() const
{
    std::lock_guard lock(tls_mutex_);
    return {tls_origin_host_, tls_origin_session_};
}

void wyn_net_connection::note_tls_session()
{
    if (!socket_ || !socket_->is_secure())
        return;
    auto session = socket_->tls_session();
    std::lock_guard lock(tls_mutex_);
    tls_origin_host_ = tls_host_.empty() ? host_ : tls_host_;
    tls_origin_session_ = std::move(session);
}

void wyn_net_connection::on_handshake_complete(std::uint64_t attempt,
                                               const boost::system::error_code& ec)
{
    if (attempt != attempt_ || !connecting_)
        return;
    if (ec) {
        WYN_LOG(0) << "SOCKET: handshake error: " << error_text(ec) << " \"" << ec.message()
                   << "\", connection =" << tag();
        // The reason must be taken from the socket before `fail_connect`, which closes the socket
        // and passes the stored text to the error callback.
        if (socket_) {
            if (const std::string why = socket_->trust_failure(); !why.empty()) {
                set_trust_failure("The server " + server_label() + " is not trusted: " + why);
                WYN_LOG(0) << "SOCKET: " << wyn::print::print_text(trust_failure());
            }
        }
        fail_connect(net_error_connecting);
        return;
    }
    connecting_ = false;
    connect_timer_.cancel();
    if (secure_)
        WYN_LOG(2) << "SOCKET: handshake success, connection =" << tag();
    note_endpoints();
    note_tls_session();
    connected_ = true;
    ended_ = false;
    ended_by_read_error_ = false;
    shutting_down_ = false;
    transferred_ = 0;
    // Runs before the first read, so a receiver attached from the callback is in place when data
    // arrives. Should the callback disconnect, the three calls below find no socket or no
    // connection and start nothing.
    auto callback = std::move(connect_callback_);
    connect_callback_ = nullptr;
    if (callback)
        callback();
    if (!runs_own_io())
        return;
    do_send();
    do_receive();
    arm_read_timer();
}

// Clearing `connecting_` makes completions still on their way return early. The connect callback
// is dropped without being run, and the error is reported last, when the connection is already
// back to having no socket.
void wyn_net_connection::fail_connect(wyn_net_status status)
{
    connecting_ = false;
    connect_timer_.cancel();
    if (socket_) {
        on_socket_closing();
        socket_->close();
        socket_.reset();
    }
    connect_callback_ = nullptr;
    report_error(status, trust_failure());
}

void wyn_net_connection::report_error(wyn_net_status status, std::string text)
{
    // Taken out before the call, so a callback that sets a new one does not have it wiped
    // afterwards.
    auto callback = std::move(error_callback_);
    error_callback_ = nullptr;
    if (callback)
        callback(wyn_net_result{status, std::move(text)});
}

std::string wyn_net_connection::trust_failure() const
{
    std::lock_guard lock(trust_mutex_);
    return trust_failure_;
}

void wyn_net_connection::set_trust_failure(std::string text)
{
    std::lock_guard lock(trust_mutex_);
    trust_failure_ = std::move(text);
}

// An IPv6 address has colons of its own, so brackets set it apart from the port: host `a::b` with
// port 21 gives `[a::b]:21`.
std::string wyn_net_connection::server_label() const
{
    const bool bracket = host_.find(':') != std::string::npos;
    return (bracket ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void wyn_net_connection::do_receive()
{
    if (!socket_)
        return;
    socket_->async_read_some(
        asio::buffer(read_buffer_),
        [self = shared_from_this(), socket = socket_](const boost::system::error_code& ec,
                                                      std::size_t size) {
            self->on_read_complete(socket, ec, size);
        });
}

void wyn_net_connection::on_read_complete(const std::shared_ptr<wyn_net_socket>& socket,
                                          const boost::system::error_code& ec, std::size_t size)
{
    // `do_disconnect` resets `socket_`, so the read that closing aborts arrives with a socket that
    // no longer matches.
    if (socket != socket_)
        return;
    if (ec) {
        // A TLS stream that stops without close_notify may have been cut short; where the
        // peer always ends with one, that is a failure.
        const bool truncated = ec == asio::ssl::error::stream_truncated;
        if (ec == asio::error::eof || (truncated && (!strict_tls_end_ || shutting_down_)))
            WYN_LOG(0) << "SOCKET: connection is closed, connection =" << tag();
        else if (shutting_down_)
            WYN_LOG(2) << "SOCKET: closed after close_notify, connection =" << tag();
        else {
            WYN_LOG(0) << "SOCKET: read error: " << error_text(ec) << ", connection =" << tag();
            ended_by_read_error_ = true;
        }
        if (connected_) {
            // The receiver waits for an answer that will not come now: it learns at once
            // instead of waiting for a time-out the disconnect has stopped.
            const auto receiver = receiver_;
            // The receiver is told after the disconnect, so it finds the connection closed
            // already; the copy keeps it alive if the disconnect callback detaches it.
            do_disconnect();
            if (receiver)
                receiver->on_recv_closed();
        }
        return;
    }
    if (size > 0) {
        moved_bytes_ += size;
        last_moved_ = std::chrono::steady_clock::now().time_since_epoch().count();
        // TLS 1.3 sends session tickets after the handshake, among the data, so the noted session
        // is renewed here.
        if (secure_ && !quiet_)
            note_tls_session();
        if (!quiet_)
            WYN_LOG(2) << "SOCKET: read, connection =" << tag();
        process_receive(std::string(read_buffer_.data(), size));
    }
    do_receive();
}

void wyn_net_connection::process_receive(const std::string& data)
{
    if (quiet_)
        transferred_ += data.size();
    else
        WYN_LOG(2) << "SOCKET: recv, connection =" << tag() << ", data = \""
                   << wyn::print::print_text(shown_data(data)) << "\"";
    // The local copy keeps the receiver alive when it ends and detaches itself inside `on_recv`.
    if (auto receiver = receiver_) {
        arm_read_timer();
        receiver->on_recv(data);
        return;
    }
    WYN_LOG(1) << "SOCKET: receiver is not attached";
    pending_ += data;
    if (pending_.size() > c_pending_limit) {
        WYN_LOG(0) << "SOCKET: too much data without a receiver, connection =" << tag();
        pending_.clear();
        // Reported before the disconnect, which drops the error callback.
        report_error(net_error_reading);
        do_disconnect();
    }
}

void wyn_net_connection::attach_receiver(std::shared_ptr<wyn_net_inbound_handler> handler)
{
    run([this, handler = std::move(handler)]() mutable { do_attach_receiver(std::move(handler)); });
}

// Data that came without a receiver is delivered first, then the end of the connection, the order
// in which they happened. A handler that finishes with that data detaches, so it no longer equals
// `receiver_` and is not told of the end.
void wyn_net_connection::do_attach_receiver(std::shared_ptr<wyn_net_inbound_handler> handler)
{
    if (receiver_ && handler)
        WYN_LOG(0) << "receiver is already attached, name = " << receiver_->receiver_name();
    receiver_ = handler;
    arm_read_timer();
    if (handler && !pending_.empty()) {
        const std::string data = std::move(pending_);
        pending_.clear();
        handler->on_recv(data);
    }
    // A command looks at the connection before it attaches, and the end may come on the
    // strand between the two: it learns of it now, as no answer and no time-out will come.
    if (handler && ended_ && receiver_ == handler)
        handler->on_recv_closed();
}

// The pointers are only compared, never followed, so a command may be gone by the time this runs.
// A late detach of A leaves B alone when B has been attached meanwhile.
void wyn_net_connection::detach(const wyn_net_inbound_handler* receiver,
                                const wyn_net_outbound_handler* sender)
{
    run([this, receiver, sender] {
        if (receiver_ && receiver_.get() == receiver) {
            receiver_.reset();
            arm_read_timer();
        }
        if (sender_ && sender_.get() == sender)
            sender_.reset();
    });
}

void wyn_net_connection::note_activity()
{
    run([this] { arm_read_timer(); });
}

// Counts the time-out from `since`: with a time-out of 30 s and activity 20 s ago, 10 s are left.
// A deadline already past fires as soon as the strand allows.
void wyn_net_connection::note_activity(std::chrono::steady_clock::time_point since)
{
    run([this, since] { arm_read_timer(since); });
}

std::chrono::steady_clock::time_point wyn_net_connection::last_moved() const
{
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(last_moved_.load()));
}

void wyn_net_connection::arm_read_timer()
{
    arm_read_timer(std::chrono::steady_clock::now());
}

void wyn_net_connection::arm_read_timer(std::chrono::steady_clock::time_point since)
{
    // Raised on every call, also when the timer is only stopped, so an expiry that was already
    // queued finds another number and is dropped.
    const std::uint64_t generation = ++read_timer_generation_;
    if (!receiver_ || !connected_) {
        read_timer_.cancel();
        return;
    }
    read_timer_.expires_at(since + transport_.read_timeout());
    read_timer_.async_wait(
        [self = shared_from_this(), generation](boost::system::error_code ec) {
            if (ec || generation != self->read_timer_generation_)
                return;
            WYN_LOG(0) << "SOCKET: no data within the time-out, connection =" << self->tag();
            if (auto receiver = self->receiver_)
                receiver->on_recv_timeout();
        });
}

void wyn_net_connection::attach_sender(std::shared_ptr<wyn_net_outbound_handler> handler)
{
    run([this, handler = std::move(handler)]() mutable {
        sender_ = std::move(handler);
        do_send();
    });
}

void wyn_net_connection::send(const std::string& data)
{
    // The string is copied into shared ownership, because it must outlive the caller's until the
    // last byte is written.
    run([this, data = std::make_shared<std::string>(data)] {
        // Nothing reaches a server before it has been verified.
        if (!socket_ || !connected_ || data->empty())
            return;
        if (!quiet_)
            WYN_LOG(2) << "SOCKET: send, connection =" << tag() << ", data = \""
                       << wyn::print::print_text(shown_sent(*data)) << "\"";
        writes_.push_back(data);
        write_next();
    });
}

void wyn_net_connection::do_send()
{
    run([this] {
        // The sender is asked only when nothing is queued or in flight, so lines given to `send`
        // go first and the sender's data is held one chunk at a time.
        if (!socket_ || !sender_ || writing_ || !writes_.empty() || !connected_)
            return;
        auto chunk = std::make_shared<std::string>();
        if (!sender_->on_send(*chunk)) {
            WYN_LOG(2) << "SOCKET: write/disconnect on EOF";
            end_of_data();
            return;
        }
        if (chunk->empty())
            return;
        if (!quiet_)
            WYN_LOG(2) << "SOCKET: write " << chunk->size() << " bytes....";
        writes_.push_back(chunk);
        write_next();
    });
}

void wyn_net_connection::write_next()
{
    // One write at a time keeps the order and leaves the front string untouched while the socket
    // reads from it.
    if (writing_ || writes_.empty() || !socket_)
        return;
    writing_ = true;
    const auto& data = writes_.front();
    socket_->async_write_some(
        asio::buffer(*data),
        [self = shared_from_this(), socket = socket_](const boost::system::error_code& ec,
                                                      std::size_t size) {
            self->on_write_complete(socket, ec, size);
        });
}

void wyn_net_connection::on_write_complete(const std::shared_ptr<wyn_net_socket>& socket,
                                           const boost::system::error_code& ec, std::size_t size)
{
    if (socket != socket_)
        return;
    writing_ = false;
    if (ec) {
        WYN_LOG(0) << "SOCKET: write error: " << error_text(ec) << ", connection =" << tag();
        writes_.clear();
        report_error(net_error_writing);
        if (connected_)
            do_disconnect();
        return;
    }
    moved_bytes_ += size;
    last_moved_ = std::chrono::steady_clock::now().time_since_epoch().count();
    if (quiet_)
        transferred_ += size;
    // A write may take part of the string: of 10 bytes with 4 written, 6 stay at the front and go
    // out next. The socket check above guarantees a front entry, since `do_disconnect` clears the
    // queue and the socket together.
    auto& front = writes_.front();
    front->erase(0, size);
    if (front->empty())
        writes_.pop_front();
    if (!writes_.empty())
        write_next();
    else
        do_send();
}

// Copies both addresses while the socket is open, so the getters still answer after it is closed
// and from other threads. The error-code overloads give an empty endpoint instead of throwing when
// the peer has already gone.
void wyn_net_connection::note_endpoints()
{
    boost::system::error_code ec;
    const auto local = socket_->tcp_layer().local_endpoint(ec);
    const auto remote = socket_->tcp_layer().remote_endpoint(ec);
    std::lock_guard lock(endpoints_mutex_);
    local_endpoint_ = local;
    remote_endpoint_ = remote;
}

wyn_net_endpoint wyn_net_connection::get_local_endpoint() const
{
    std::lock_guard lock(endpoints_mutex_);
    return local_endpoint_;
}

wyn_net_endpoint wyn_net_connection::get_remote_endpoint() const
{
    std::lock_guard lock(endpoints_mutex_);
    return remote_endpoint_;
}

void wyn_net_connection::fail(wyn_net_status status)
{
    run([this, status] {
        WYN_LOG(0) << "SOCKET: connection is given up: " << print::print_net_status(status)
                   << ", connection =" << tag();
        report_error(status);
        do_disconnect();
    });
}

void wyn_net_connection::disconnect()
{
    run([this] { do_disconnect(); });
}

void wyn_net_connection::end_of_data()
{
    sender_.reset();
    if (!socket_ || !socket_->is_secure()) {
        do_disconnect();
        return;
    }
    // The peer learns that the data is complete only from close_notify.
    shutting_down_ = true;
    socket_->async_shutdown(
        [self = shared_from_this(), socket = socket_](const boost::system::error_code& ec) {
            if (socket != self->socket_)
                return;
            // The peer may close right after answering or instead of it, so these two codes are an
            // ordinary end.
            if (ec && ec != asio::error::eof && ec != asio::ssl::error::stream_truncated)
                WYN_LOG(1) << "SOCKET: TLS shutdown: " << error_text(ec)
                           << ", connection =" << self->tag();
            self->do_disconnect();
        });
}

// Ends the connection once: `connected_` is cleared here and a further call returns early. A
// connection paused before its handshake has only its socket to drop, as it is not marked
// connected yet.
void wyn_net_connection::do_disconnect()
{
    if (awaiting_tls_ && socket_) {
        awaiting_tls_ = false;
        socket_->close();
        socket_.reset();
    }
    if (!connected_)
        return;
    ended_ = true;
    WYN_LOG(2) << "SOCKET: disconnect, connection =" << tag();
    if (quiet_)
        WYN_LOG(2) << "SOCKET: " << transferred_ << " bytes transferred, connection =" << tag();
    // Taken out first, so a disconnect from inside the callback does not run it again.
    // `connected_` and the socket are still set when it starts.
    auto callback = std::move(disconnect_callback_);
    disconnect_callback_ = nullptr;
    if (callback)
        callback();
    connect_callback_ = nullptr;
    error_callback_ = nullptr;
    connected_ = false;
    writes_.clear();
    writing_ = false;
    ++read_timer_generation_;
    read_timer_.cancel();
    if (socket_) {
        on_socket_closing();
        socket_->close();
        socket_.reset();
    }
}

// Joins the path of `on_handshake_complete` for a connection that was accepted: the same flags are
// reset, and the callback again comes before the first read. It must run on the strand.
void wyn_net_connection::take_accepted(std::shared_ptr<wyn_net_socket> socket,
                                       connect_callback on_connected)
{
    socket_ = std::move(socket);
    note_endpoints();
    note_tls_session();
    connected_ = true;
    ended_ = false;
    ended_by_read_error_ = false;
    shutting_down_ = false;
    transferred_ = 0;
    WYN_LOG(2) << "SOCKET: connect success, connection =" << tag();
    if (on_connected)
        on_connected();
    do_send();
    do_receive();
    arm_read_timer();
}

void wyn_net_connection::fail_accept(const boost::system::error_code& ec)
{
    WYN_LOG(0) << "SOCKET: connect error: " << error_text(ec) << ", connection =" << tag();
    report_error(net_error_connecting);
}

wyn_net_incoming_connection::wyn_net_incoming_connection(wyn_net_transport& transport)
    : wyn_net_connection(transport), acceptor_(strand()), accept_timer_(strand())
{
}

// Listening starts before the call returns, so `local_` is known by then. Opening, binding and
// listening throw on failure, in which case no callback runs; the rest goes on in the strand.
void wyn_net_incoming_connection::wait_connect(const asio::ip::address& address,
                                               connect_callback on_connected,
                                               std::optional<asio::ip::address> peer,
                                               bool secure)
{
    WYN_LOG(2) << "wait_connect";
    // Nothing runs on the acceptor before it is listening, so this may happen here.
    const tcp::endpoint endpoint(address, 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(128);
    // Port 0 lets the system choose a free port, so the real one has to be read back.
    local_ = acceptor_.local_endpoint();
    peer_ = peer;
    auto self = std::static_pointer_cast<wyn_net_incoming_connection>(shared_from_this());
    asio::dispatch(strand(), [self, secure, on_connected = std::move(on_connected)]() mutable {
        self->set_secure(secure);
        self->accept_timer_.expires_after(self->transport().connect_timeout());
        self->accept_timer_.async_wait([self](boost::system::error_code ec) {
            if (ec || !self->acceptor_.is_open())
                return;
            WYN_LOG(0) << "SOCKET: no connection within the time-out, connection ="
                       << print::print_connection(*self);
            // Closing aborts the pending accept, whose handler then returns in silence, so the
            // time-out is the only error reported.
            self->acceptor_.close(ec);
            self->fail_accept(asio::error::timed_out);
        });
        self->accept_next(std::move(on_connected));
    });
}

// Accepts until a matching peer connects; a refused one leads to another accept under the same
// timer, so refusals do not extend the wait. Without a `peer_` the first connection is taken.
void wyn_net_incoming_connection::accept_next(connect_callback on_connected)
{
    std::shared_ptr<wyn_net_socket> socket;
    if (secure())
        socket = make_tls_socket();
    else
        socket = std::make_shared<wyn_net_tcp_socket>(strand());
    auto self = std::static_pointer_cast<wyn_net_incoming_connection>(shared_from_this());
    acceptor_.async_accept(
        socket->tcp_layer(),
        [self, socket, on_connected = std::move(on_connected)](
            const boost::system::error_code& ec) mutable {
            if (ec == asio::error::operation_aborted && !self->acceptor_.is_open())
                return;
            if (ec) {
                self->accept_timer_.cancel();
                self->fail_accept(ec);
                return;
            }
            boost::system::error_code peer_ec;
            const auto from = socket->tcp_layer().remote_endpoint(peer_ec);
            if (self->peer_ && (peer_ec || from.address() != *self->peer_)) {
                WYN_LOG(0) << "SOCKET: connection from " << from
                           << " refused: not the server, connection ="
                           << print::print_connection(*self);
                socket->close();
                self->accept_next(std::move(on_connected));
                return;
            }
            self->accept_timer_.cancel();
            boost::system::error_code close_ec;
            // A closed acceptor also silences a time-out handler that was queued before the
            // cancel.
            self->acceptor_.close(close_ec);
            if (!self->secure()) {
                self->take_accepted(socket, std::move(on_connected));
                return;
            }
            // This side takes the TLS client role although it accepted the TCP connection. The
            // socket goes to `take_accepted` only after the handshake, so no data is sent or read
            // before that.
            self->start_tls_client(socket, [self, socket, on_connected = std::move(
                                                              on_connected)](
                                               const boost::system::error_code& ec) mutable {
                if (ec) {
                    WYN_LOG(0) << "SOCKET: handshake error: " << error_text(ec) << " \""
                               << ec.message() << "\", connection ="
                               << print::print_connection(*self);
                    socket->close();
                    self->fail_accept(ec);
                    return;
                }
                self->take_accepted(socket, std::move(on_connected));
            });
        });
}

}  // namespace wyn::net
