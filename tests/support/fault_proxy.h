// A loopback proxy that breaks connections on purpose: it forwards 127.0.0.1:port() to a
// server on 127.0.0.1 and, when told, cuts a connection (FIN on both sides), resets it (RST on
// both sides) or stalls it (nothing more is forwarded, the sockets stay open) once it has
// moved a given number of bytes. For FTP it also carries the passive data connections: the
// ports in the server's 227 replies are replaced by listeners of its own, so a fault can hit
// a transfer's data as well as the control connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace jup_test {

class fault_proxy {
public:
    enum class fault { cut, reset, stall };

    explicit fault_proxy(int target_port, bool ftp = false);
    ~fault_proxy();
    fault_proxy(const fault_proxy&) = delete;
    fault_proxy& operator=(const fault_proxy&) = delete;

    int port() const { return port_; }
    // Connections made from now on go to this port (a server started again).
    void set_target(int target_port);
    // The first connection (a passive data connection only, with `data_only`) that moves
    // `after` more bytes, either way, meets `kind` at that byte.
    void arm(fault kind, std::uint64_t after, bool data_only = false);
    // Every connection open now meets `kind`.
    void break_all(fault kind);
    // When the armed fault happened; empty before.
    std::optional<std::chrono::steady_clock::time_point> fired() const;

private:
    struct state;
    void run();

    std::unique_ptr<state> state_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace jup_test
