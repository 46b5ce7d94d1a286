// The I/O service that every connection of the plug-in runs on, and the time limits of
// connecting and of waiting for a server, which come from the user's options.
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <mutex>
#include <optional>

#include "packers/jup_net/wyn_ssh_library.h"

namespace wyn::net {

// Option keys (milliseconds) and their defaults.
inline constexpr const char* c_connect_timeout_key = "net.connect_timeout_ms";
inline constexpr const char* c_read_timeout_key = "net.read_timeout_ms";
inline constexpr int c_default_connect_timeout_ms = 30000;
inline constexpr int c_default_read_timeout_ms = 60000;

class wyn_net_transport {
public:
    boost::asio::io_context& io() { return io_; }

    // Resolving, connecting and the TLS handshake together end within this time.
    std::chrono::milliseconds connect_timeout() const;
    // A receiver that waits this long without data is told so.
    std::chrono::milliseconds read_timeout() const;

    // Makes libssh2's state on the first call, from any thread: an SSH connection calls it
    // before it uses libssh2, so that neither libssh2 nor OpenSSL is loaded before then.
    void use_ssh();

private:
    std::once_flag ssh_once_;
    std::optional<ssh::wyn_ssh_library> ssh_library_;
    boost::asio::io_context io_;
};

}  // namespace wyn::net
