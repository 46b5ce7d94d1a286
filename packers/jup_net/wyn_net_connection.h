// A client connection, plain TCP or TLS: resolves, connects (trying every address of the
// name), verifies the server, then reads without pause and hands each chunk to one attached
// receiver; writes what its users send, one write at a time, and pumps an attached sender.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "packers/jup_net/wyn_net_defs.h"
#include "packers/jup_net/wyn_net_socket.h"
#include "packers/jup_net/wyn_net_transport.h"

namespace wyn::net {

// The one receiver of a connection's data. Called on the reactor thread.
class wyn_net_inbound_handler {
public:
    virtual ~wyn_net_inbound_handler() = default;
    virtual void on_recv(const std::string& data) = 0;
    // A constant name for the log.
    virtual std::string receiver_name() const = 0;
    // Nothing arrived for the read time-out while this receiver was attached to a connected
    // connection; it stays attached.
    virtual void on_recv_timeout() {}
    // The connection ended under this receiver without being asked to: the peer closed it,
    // or reading or writing failed. Called once, after the disconnect callback; the
    // receiver is still attached.
    virtual void on_recv_closed() {}
};

// The source of an upload. Called on the reactor thread.
class wyn_net_outbound_handler {
public:
    virtual ~wyn_net_outbound_handler() = default;
    // Fills the next chunk; an empty chunk rests the pump until the next `do_send`; false
    // ends the data, which closes the connection.
    virtual bool on_send(std::string& chunk) = 0;
};

// Data that arrives while no receiver is attached is kept up to this many bytes; more fails
// the connection with error_reading.
inline constexpr std::size_t c_pending_limit = 64 * 1024;

// Every public operation may be called from any thread: it is carried out on the
// connection's strand on the reactor thread, in call order (at once when already there).
// Callbacks run on the reactor thread, each at most once per failure or connect.
class wyn_net_connection : public wyn_net_object,
                           public std::enable_shared_from_this<wyn_net_connection> {
public:
    using connect_callback = std::function<void()>;
    using error_callback = std::function<void(const wyn_net_result&)>;

    explicit wyn_net_connection(wyn_net_transport& transport);
    ~wyn_net_connection() override;

    // Resolves `host` with the numeric port and tries each address in order, all within the
    // connect time-out. `on_connected` runs once the connection is usable; a failure goes to
    // the error callback as error_resolving or error_connecting, once.
    void connect(const std::string& host, std::uint16_t port, bool secure,
                 connect_callback on_connected);
    void connect(const wyn_net_endpoint& endpoint, bool secure, connect_callback on_connected);
    // Ends a connected connection: the disconnect callback runs, then every callback is
    // dropped and the socket closed. Nothing happens when not connected.
    void disconnect();
    // Writes a copy of `data` after what was sent before; dropped when not connected.
    void send(const std::string& data);
    // Makes `handler` the receiver (null detaches); data kept meanwhile reaches it at once,
    // in one call.
    void attach_receiver(std::shared_ptr<wyn_net_inbound_handler> handler);
    // Detaches `handler` as receiver and as sender where it is attached; another handler
    // attached meanwhile stays.
    void detach(const wyn_net_inbound_handler* receiver,
                const wyn_net_outbound_handler* sender);
    // Makes `handler` the sender and starts the pump.
    void attach_sender(std::shared_ptr<wyn_net_outbound_handler> handler);
    void do_send();

    // Called on the reactor thread for a failure (error_writing, the pending limit, ...).
    void set_error_callback(error_callback callback);
    void set_disconnect_callback(connect_callback callback);
    // The quiet form for listings and files: no payload and no line per chunk in the log,
    // one line with the byte count when the connection ends.
    void set_quiet(bool quiet);
    // Bytes asked for by each read; 4096 unless a data connection asks for more.
    void set_read_size(std::size_t size);

    // A second connection to a server this client already talks to over TLS (an FTPS data
    // connection): the TLS handshake checks the certificate against `host`, the name the
    // first connection was made to, and offers `session` for resumption; and the data ends
    // only with the peer's close_notify: a TLS stream that merely stops ends by a read error.
    // Set before `connect` or `wait_connect`.
    // `context`, when given, is the first connection's, whose trusted certificates are
    // already loaded.
    void set_tls_origin(const std::string& host, wyn_net_tls_session session,
                        wyn_net_tls_context context = {});
    // With TLS: `connect` reports the connection once TCP is up, and the TLS handshake
    // waits for `start_tls` (an FTPS server begins it only after the data command). Set
    // before `connect`.
    void set_tls_deferred(bool deferred);
    // Starts the deferred handshake; `on_ready` runs when the connection is usable, a failure
    // goes to the error callback as error_connecting.
    void start_tls(connect_callback on_ready);
    // The host name and the latest TLS session of a connected TLS connection, for
    // `set_tls_origin` of another connection; an empty session for plain TCP.
    std::pair<std::string, wyn_net_tls_session> get_tls_origin() const;
    // The TLS settings of this connection's sockets; empty before its first TLS socket.
    wyn_net_tls_context get_tls_context() const;

    bool is_connected() const { return connected_.load(); }
    // Whether the peer has ended a connected connection that nobody has read from since (a
    // protocol library that reads only when asked answers here); any thread.
    virtual bool is_peer_gone() const { return false; }
    // Bytes read and written on this connection so far, any thread.
    std::uint64_t moved_bytes() const { return moved_bytes_.load(); }
    // Whether the last `connect` asked for TLS.
    bool is_secure() const { return secure_flag_.load(); }
    // Whether the last connected stretch ended by a failed read rather than the end of the
    // stream; meaningful in the disconnect callback and after it.
    bool ended_by_read_error() const { return ended_by_read_error_.load(); }
    wyn_net_transport& transport() { return transport_; }
    // The two ends of the connected socket; default endpoints before the first connect.
    wyn_net_endpoint get_local_endpoint() const;
    wyn_net_endpoint get_remote_endpoint() const;
    // A host name's IPv4 addresses are tried before its IPv6 ones (FTP's data connections
    // are IPv4 only). Set before `connect`.
    void set_prefer_ipv4(bool prefer) { prefer_ipv4_ = prefer; }
    // Reports `status` to the error callback and ends the connection: a peer that can no
    // longer be followed is left. Any thread.
    void fail(wyn_net_status status);
    // Data of the exchange running here arrived on another connection (an FTP data
    // connection while its control connection awaits the final reply): the read time-out
    // counts silence from now. Any thread.
    void note_activity();
    // The same for data that last moved at `since`: silence counts from then.
    void note_activity(std::chrono::steady_clock::time_point since);
    // When data last moved on this connection (either way); the clock's epoch before any.
    std::chrono::steady_clock::time_point last_moved() const;

    // Line protocols whose replies may outlive the command that asked (FTP): how many final
    // replies the server still owes on this connection, and whether an abort is on its way.
    int add_owed_replies(int delta) { return owed_replies_.fetch_add(delta) + delta; }
    int get_owed_replies() const { return owed_replies_.load(); }
    std::atomic<bool>& abort_sent() { return abort_sent_; }

    // Why the last connect was refused for trust (a certificate or a host key), in words for
    // the user, naming the server and what is wrong; empty after any other outcome. The
    // same text goes with the error_connecting report. Any thread.
    std::string trust_failure() const;
    // A host key that is not known yet, refused until the user accepts it: the known-hosts
    // line that remembers it; empty otherwise. Any thread.
    virtual std::string host_key_to_remember() const { return {}; }
    // Remembers that key (the user accepted it); false when there is none or it can't be kept.
    virtual bool remember_host_key() { return false; }
    // After a refused login: a key file of the user's that only a passphrase opens.
    virtual std::string key_passphrase_wanted() const { return {}; }
    // The passphrase of a key file for this connection's logins, in memory only.
    virtual void set_key_passphrase(const std::string&, const std::string&) {}

protected:
    // Delivers one received chunk (reactor thread).
    virtual void process_receive(const std::string& data);
    // On the strand, once TCP is connected: the protocol's own start (TLS, SSH); `done` gets
    // its outcome. The default is the socket's handshake.
    virtual void do_handshake(wyn_net_io_callback done);
    // Whether the connection reads and writes its socket itself once connected. A protocol
    // library that does its own input and output answers false.
    virtual bool runs_own_io() const { return true; }
    // On the strand, right before the socket of a connected connection is closed.
    virtual void on_socket_closing() {}
    const wyn_net_strand& strand() const { return strand_; }
    // On the strand: the socket, null when not connected; the host and port connected to.
    const std::shared_ptr<wyn_net_socket>& socket() const { return socket_; }
    const std::string& peer_host() const { return host_; }
    std::uint16_t peer_port() const { return port_; }
    // On the strand: the TLS client handshake on `socket` for the host this connection checks
    // (the origin's, when set), resuming the origin's session.
    void start_tls_client(const std::shared_ptr<wyn_net_socket>& socket,
                          wyn_net_io_callback done);
    // On the strand: TLS on accepted sockets as well.
    void set_secure(bool secure);
    bool secure() const { return secure_; }
    // A TLS socket with this connection's shared settings.
    std::shared_ptr<wyn_net_socket> make_tls_socket();
    // On the strand: an accepted socket becomes this connection's, which is then connected;
    // `on_connected` runs, then the pump and the read loop start.
    void take_accepted(std::shared_ptr<wyn_net_socket> socket, connect_callback on_connected);
    // On the strand: the accept failed; error_connecting goes to the error callback.
    void fail_accept(const boost::system::error_code& ec);
    // The server as the user knows it, "host:port" ("[address]:port" for IPv6).
    std::string server_label() const;
    // Any thread: the text of `trust_failure`.
    void set_trust_failure(std::string text);

private:
    template <typename F>
    void run(F&& f);

    void start_connect(std::uint64_t attempt);
    void on_resolve_complete(std::uint64_t attempt, const boost::system::error_code& ec,
                             const boost::asio::ip::tcp::resolver::results_type& results);
    void try_endpoint(std::uint64_t attempt, std::size_t index);
    void on_connect_complete(std::uint64_t attempt, std::size_t index,
                             const boost::system::error_code& ec);
    void on_handshake_complete(std::uint64_t attempt, const boost::system::error_code& ec);
    void on_connect_timeout(std::uint64_t attempt);
    void fail_connect(wyn_net_status status);
    void report_error(wyn_net_status status, std::string text = {});
    void do_receive();
    void on_read_complete(const std::shared_ptr<wyn_net_socket>& socket,
                          const boost::system::error_code& ec, std::size_t size);
    void write_next();
    void on_write_complete(const std::shared_ptr<wyn_net_socket>& socket,
                           const boost::system::error_code& ec, std::size_t size);
    void arm_read_timer();
    void arm_read_timer(std::chrono::steady_clock::time_point since);
    void do_disconnect();
    // The sender has no more data: TLS first sends close_notify, then the connection ends.
    void end_of_data();
    void note_tls_session();
    void do_attach_receiver(std::shared_ptr<wyn_net_inbound_handler> handler);
    void note_endpoints();
    std::string tag() const;

    wyn_net_transport& transport_;
    wyn_net_strand strand_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::asio::steady_timer connect_timer_;
    boost::asio::steady_timer read_timer_;

    // Everything below is touched on the strand only, except `connected_`.
    std::shared_ptr<wyn_net_inbound_handler> receiver_;
    std::shared_ptr<wyn_net_outbound_handler> sender_;
    std::shared_ptr<wyn_net_socket> socket_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::vector<wyn_net_endpoint> endpoints_;
    bool secure_ = false;
    bool quiet_ = false;
    std::string pending_;
    std::vector<char> read_buffer_;
    std::deque<std::shared_ptr<std::string>> writes_;
    bool writing_ = false;
    std::uint64_t attempt_ = 0;
    bool connecting_ = false;
    // The connection was up and has ended: a receiver attached after that hears so at once.
    bool ended_ = false;
    std::uint64_t read_timer_generation_ = 0;
    std::uint64_t transferred_ = 0;
    connect_callback connect_callback_;
    connect_callback disconnect_callback_;
    error_callback error_callback_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> prefer_ipv4_{false};
    std::atomic<int> owed_replies_{0};
    std::atomic<bool> abort_sent_{false};
    mutable std::mutex endpoints_mutex_;
    wyn_net_endpoint local_endpoint_;
    wyn_net_endpoint remote_endpoint_;
    std::atomic<bool> ended_by_read_error_{false};
    std::atomic<bool> secure_flag_{false};
    std::atomic<std::uint64_t> moved_bytes_{0};
    // steady_clock ticks of the last move, for the time-outs of a transfer's other connection.
    std::atomic<std::chrono::steady_clock::rep> last_moved_{0};
    // On the strand: the origin of a second TLS connection, and whether close_notify is
    // under way.
    std::string tls_host_;
    wyn_net_tls_session tls_resume_;
    bool strict_tls_end_ = false;
    bool tls_deferred_ = false;
    bool awaiting_tls_ = false;
    bool shutting_down_ = false;
    mutable std::mutex tls_mutex_;
    std::string tls_origin_host_;
    wyn_net_tls_session tls_origin_session_;
    // Made with the first TLS socket, or given with the origin; guarded by tls_mutex_.
    wyn_net_tls_context tls_context_;
    mutable std::mutex trust_mutex_;
    std::string trust_failure_;
};

}  // namespace wyn::net

namespace wyn::net {

// Listens on a local address and accepts exactly one connection (FTP active mode). With TLS
// this side is still the TLS client: the handshake follows the accept.
class wyn_net_incoming_connection : public wyn_net_connection {
public:
    explicit wyn_net_incoming_connection(wyn_net_transport& transport);

    // Opens the listener on `address` with a port the system chooses and waits for one
    // connection; `on_connected` runs when it has come. A listener that cannot be set up
    // throws boost::system::system_error to the caller, before anything is waited for.
    // With `peer` set, a connection from another address is logged and closed and the
    // listener waits on. Nobody within the connect time-out: error_connecting.
    void wait_connect(const boost::asio::ip::address& address, connect_callback on_connected,
                      std::optional<boost::asio::ip::address> peer = std::nullopt,
                      bool secure = false);
    // The listener's address and port; valid once `wait_connect` has returned.
    wyn_net_endpoint get_local_address() const { return local_; }

private:
    void accept_next(connect_callback on_connected);

    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer accept_timer_;
    std::optional<boost::asio::ip::address> peer_;
    wyn_net_endpoint local_;
};

}  // namespace wyn::net
