/*
 * Carries a connection's bytes over plain TCP or TLS, with asio doing the waiting. The order is
 * connect, optionally resume_tls_session(), handshake, then reads and writes; after a failed
 * handshake trust_failure() turns what the verify callback recorded into text. TLS reads gather
 * several records per call and may hold an error back for the following read, so only one read may
 * be outstanding. The TLS handlers capture `this`, so the socket has to outlive its operations.
 */
#include "packers/jup_net/wyn_net_socket.h"

#include <utility>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>

#include "wyn_print.h"

namespace wyn::net {

namespace ssl = boost::asio::ssl;

namespace {

bool is_ip_literal(const std::string& host)
{
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    return !ec;
}

// A certificate's name as one line ("CN=files.example,O=Example"), escaped: it is the
// server's text.
std::string name_text(const X509_NAME* name)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || !name || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return "?";
    char* data = nullptr;
    // `data` points into the BIO's own memory and has no terminating zero, so it is copied by
    // length before the BIO is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return wyn::print::print_text(std::string(data, static_cast<std::size_t>(length)));
}

}  // namespace

// On an error, such as a closed socket, the answer is a default endpoint rather than an exception.
wyn_net_endpoint wyn_net_socket::local_endpoint()
{
    boost::system::error_code ec;
    return tcp_layer().local_endpoint(ec);
}

// Closes the TCP layer directly, so under TLS no close_notify is sent; async_shutdown() does that.
// The error is dropped, which makes a second close harmless.
void wyn_net_socket::close()
{
    boost::system::error_code ec;
    tcp_layer().close(ec);
}

void wyn_net_tcp_socket::async_connect(const wyn_net_endpoint& endpoint, wyn_net_io_callback done)
{
    socket_.async_connect(endpoint, std::move(done));
}

void wyn_net_tcp_socket::async_handshake(const std::string&, wyn_net_io_callback done)
{
    // Runs inside the call, before async_handshake() returns, so the caller has to be ready for
    // its callback by then.
    done({});
}

void wyn_net_tcp_socket::async_read_some(boost::asio::mutable_buffer buffer,
                                         wyn_net_io_size_callback done)
{
    socket_.async_read_some(buffer, std::move(done));
}

void wyn_net_tcp_socket::async_write_some(boost::asio::const_buffer buffer,
                                          wyn_net_io_size_callback done)
{
    // May write only part of the buffer; `done` gets the size and the caller sends the rest.
    socket_.async_write_some(buffer, std::move(done));
}

wyn_net_tls_context make_tls_client_context()
{
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    // Throws when it fails, so no context comes back half set up.
    context->set_default_verify_paths();
    return context;
}

// `stream_` is built from `*context_`, so `context_` has to stay declared before it. The verify
// callback stores `this`, so the object must stay where it was built.
wyn_net_ssl_socket::wyn_net_ssl_socket(const wyn_net_strand& strand, wyn_net_tls_context context)
    : context_(std::move(context)), stream_(strand, *context_)
{
    stream_.set_verify_mode(ssl::verify_peer);
    stream_.set_verify_callback([this](bool preverified, ssl::verify_context& context) {
        if (preverified)
            return true;
        // Only the first refusal is kept, so a later one cannot replace the reason shown to the
        // user.
        if (verify_error_ == 0) {
            X509_STORE_CTX* store = context.native_handle();
            verify_error_ = X509_STORE_CTX_get_error(store);
            // This is the server's own certificate, even when the check failed on one further up
            // the chain.
            if (X509* certificate = X509_STORE_CTX_get0_cert(store)) {
                subject_ = name_text(X509_get_subject_name(certificate));
                issuer_ = name_text(X509_get_issuer_name(certificate));
            }
        }
        return false;
    });
}

std::string wyn_net_ssl_socket::trust_failure() const
{
    // No refusal was recorded, so the handshake failed for some other reason, such as a dropped
    // connection.
    if (verify_error_ == 0)
        return {};
    std::string why;
    switch (verify_error_) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        why = "its certificate is self-signed, no known authority vouches for it";
        break;
    // A private authority ends here in either form: the server sends its root along (self-signed
    // in chain), or leaves it out and the issuer is not found locally.
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        why = "its certificate is issued by an unknown authority";
        break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        why = "its certificate is made out for another host, not for " +
              wyn::print::print_text(host_);
        break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        why = "its certificate has expired";
        break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        why = "its certificate is not valid yet";
        break;
    default:
        why = std::string("its certificate cannot be verified (") +
              X509_verify_cert_error_string(verify_error_) + ")";
        break;
    }
    return why + ".\nCertificate subject: " + subject_ + "\nIssued by: " + issuer_ +
           "\nThe connection is refused: nothing was sent to the server.";
}

void wyn_net_ssl_socket::async_connect(const wyn_net_endpoint& endpoint, wyn_net_io_callback done)
{
    stream_.next_layer().async_connect(endpoint, std::move(done));
}

void wyn_net_ssl_socket::async_handshake(const std::string& host, wyn_net_io_callback done)
{
    host_ = host;
    SSL* native = stream_.native_handle();
    // The name has to be set before the handshake starts. An IP literal is only checked against
    // the certificate, as SNI does not allow addresses. A host name needs both calls: SNI lets the
    // server choose its certificate, SSL_set1_host makes OpenSSL check it.
    const bool name_set =
        is_ip_literal(host)
            ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), host.c_str()) == 1
            : SSL_set_tlsext_host_name(native, host.c_str()) == 1 &&
                  SSL_set1_host(native, host.c_str()) == 1;
    if (!name_set) {
        // Without a name to check, any certificate of the chain's authority would pass.
        done(boost::asio::error::invalid_argument);
        return;
    }
    stream_.async_handshake(ssl::stream_base::client, std::move(done));
}

void wyn_net_ssl_socket::async_read_some(boost::asio::mutable_buffer buffer,
                                         wyn_net_io_size_callback done)
{
    // Delivers the error that read_on() held back. It is posted so that `done` does not run inside
    // this call, and the exchange clears it so that it is reported once.
    if (kept_error_) {
        boost::asio::post(stream_.get_executor(),
                          [done = std::move(done), ec = std::exchange(kept_error_, {})] {
                              done(ec, 0);
                          });
        return;
    }
    read_on(buffer, 0, std::move(done));
}

void wyn_net_ssl_socket::read_on(boost::asio::mutable_buffer buffer, std::size_t filled,
                                 wyn_net_io_size_callback done)
{
    stream_.async_read_some(
        buffer + filled,
        [this, buffer, filled, done = std::move(done)](const boost::system::error_code& ec,
                                                       std::size_t size) mutable {
            // `filled` counts from the start of the caller's buffer, so `total` is the size to
            // report for all rounds together.
            const std::size_t total = filled + size;
            if (ec) {
                if (total == 0) {
                    done(ec, 0);
                    return;
                }
                // Bytes and an error cannot both be reported as success: after 20 KiB and then end
                // of stream, this read gives 20 KiB without an error and the next gives the error
                // with size 0.
                kept_error_ = ec;
                done({}, total);
                return;
            }
            // A record is at most 16 KiB of data: read on only while one more fits and
            // more is already here, in the engine or in the kernel's queue.
            constexpr std::size_t c_record = 16 * 1024;
            boost::system::error_code probe;
            // With a 64 KiB buffer and 16 KiB filled, 48 KiB are free and reading may go on; with
            // 49 KiB filled only 15 KiB are free and it stops. A buffer under 16 KiB gets a single
            // read.
            const bool more = buffer.size() - total >= c_record &&
                              (SSL_pending(stream_.native_handle()) > 0 ||
                               stream_.next_layer().available(probe) > 0);
            // A failed probe is not reported here, so the bytes already read still reach the
            // caller.
            if (!more || probe) {
                done({}, total);
                return;
            }
            // `done` moves along from round to round, so it is called once, by the last one.
            read_on(buffer, total, std::move(done));
        });
}

void wyn_net_ssl_socket::async_write_some(boost::asio::const_buffer buffer,
                                          wyn_net_io_size_callback done)
{
    stream_.async_write_some(buffer, std::move(done));
}

void wyn_net_ssl_socket::async_shutdown(wyn_net_io_callback done)
{
    stream_.async_shutdown(std::move(done));
}

wyn_net_tls_session wyn_net_ssl_socket::tls_session()
{
    // get1 adds a reference, which the shared_ptr's deleter gives back; the session can therefore
    // outlive this socket.
    SSL_SESSION* session = SSL_get1_session(stream_.native_handle());
    if (!session)
        return {};
    return wyn_net_tls_session(session, SSL_SESSION_free);
}

void wyn_net_ssl_socket::resume_tls_session(const wyn_net_tls_session& session)
{
    // Has to come before async_handshake(). OpenSSL takes its own reference, and if the server
    // declines the session, a full handshake follows.
    if (session)
        SSL_set_session(stream_.native_handle(), session.get());
}

}  // namespace wyn::net
