// The socket under a connection: plain TCP or TLS over TCP, behind one face, so that the
// connection's logic is the same for both. Completions run on the strand given at creation.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/strand.hpp>

#include <functional>
#include <memory>
#include <string>

namespace wyn::net {

using wyn_net_strand = boost::asio::strand<boost::asio::io_context::executor_type>;
using wyn_net_endpoint = boost::asio::ip::tcp::endpoint;
using wyn_net_io_callback = std::function<void(const boost::system::error_code&)>;
using wyn_net_io_size_callback =
    std::function<void(const boost::system::error_code&, std::size_t)>;
// A TLS session that a second connection to the same server resumes (FTPS data connections).
using wyn_net_tls_session = std::shared_ptr<SSL_SESSION>;
// The settings of TLS client sockets, with the trusted certificates loaded once; the
// connections to one server share it.
using wyn_net_tls_context = std::shared_ptr<boost::asio::ssl::context>;
// A client context that trusts OpenSSL's default verify paths, which honour SSL_CERT_FILE and
// SSL_CERT_DIR.
wyn_net_tls_context make_tls_client_context();

class wyn_net_socket {
public:
    virtual ~wyn_net_socket() = default;
    virtual void async_connect(const wyn_net_endpoint& endpoint, wyn_net_io_callback done) = 0;
    // TLS: verifies the chain and that the certificate names `host` (a host name, sent as
    // SNI too, or an IP literal checked against the certificate's addresses). Plain TCP
    // answers success at once.
    virtual void async_handshake(const std::string& host, wyn_net_io_callback done) = 0;
    virtual void async_read_some(boost::asio::mutable_buffer buffer,
                                 wyn_net_io_size_callback done) = 0;
    virtual void async_write_some(boost::asio::const_buffer buffer,
                                  wyn_net_io_size_callback done) = 0;
    virtual boost::asio::ip::tcp::socket& tcp_layer() = 0;
    // TLS: sends close_notify and waits for the peer's answer or its close. Plain TCP answers
    // success at once.
    virtual void async_shutdown(wyn_net_io_callback done) { done({}); }
    // TLS: the session of the handshake (the latest ticket under TLS 1.3); empty otherwise.
    virtual wyn_net_tls_session tls_session() { return {}; }
    // TLS: offers `session` for resumption in the next handshake. Nothing for plain TCP.
    virtual void resume_tls_session(const wyn_net_tls_session&) {}
    virtual bool is_secure() const { return false; }
    // TLS, after a failed handshake: why the certificate was refused, with its subject and
    // issuer, as sentences for the user ("its certificate is self-signed ..."); empty when
    // the certificate was not the reason.
    virtual std::string trust_failure() const { return {}; }

    wyn_net_endpoint local_endpoint();
    // Ends every outstanding operation with operation_aborted; never throws.
    void close();
};

class wyn_net_tcp_socket final : public wyn_net_socket {
public:
    explicit wyn_net_tcp_socket(const wyn_net_strand& strand) : socket_(strand) {}

    void async_connect(const wyn_net_endpoint& endpoint, wyn_net_io_callback done) override;
    void async_handshake(const std::string& host, wyn_net_io_callback done) override;
    void async_read_some(boost::asio::mutable_buffer buffer,
                         wyn_net_io_size_callback done) override;
    void async_write_some(boost::asio::const_buffer buffer,
                          wyn_net_io_size_callback done) override;
    boost::asio::ip::tcp::socket& tcp_layer() override { return socket_; }
    boost::asio::ip::tcp::socket& get_socket() { return socket_; }

private:
    boost::asio::ip::tcp::socket socket_;
};

// Verifies the peer with the trusted certificates of `context`.
class wyn_net_ssl_socket final : public wyn_net_socket {
public:
    wyn_net_ssl_socket(const wyn_net_strand& strand, wyn_net_tls_context context);

    void async_connect(const wyn_net_endpoint& endpoint, wyn_net_io_callback done) override;
    void async_handshake(const std::string& host, wyn_net_io_callback done) override;
    void async_read_some(boost::asio::mutable_buffer buffer,
                         wyn_net_io_size_callback done) override;
    void async_write_some(boost::asio::const_buffer buffer,
                          wyn_net_io_size_callback done) override;
    boost::asio::ip::tcp::socket& tcp_layer() override { return stream_.next_layer(); }
    void async_shutdown(wyn_net_io_callback done) override;
    wyn_net_tls_session tls_session() override;
    void resume_tls_session(const wyn_net_tls_session& session) override;
    bool is_secure() const override { return true; }
    std::string trust_failure() const override;

private:
    // Reads on into the rest of `buffer` while whole records wait, so that a fast transfer
    // reaches its reader in large pieces rather than one record at a time. An error met
    // after some bytes is kept for the next read.
    void read_on(boost::asio::mutable_buffer buffer, std::size_t filled,
                 wyn_net_io_size_callback done);

    wyn_net_tls_context context_;
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_;
    boost::system::error_code kept_error_;
    // The first refusal of the certificate check, and the certificate it was about.
    std::string host_;
    int verify_error_ = 0;
    std::string subject_;
    std::string issuer_;
};

}  // namespace wyn::net
