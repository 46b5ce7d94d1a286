// Reads 1 GiB through a network connection with a counting receiver, plain (HTTP from a
// local Python server) and over TLS (openssl s_server -WWW), beside curl fetching the same
// bytes from the same server in the same run. Prints MB/s and the ratio connection / curl,
// with the standard 4096-byte reads and with the 64 KiB reads a data connection may ask for.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/net_bench_support.h"
#include "tests/net/net_test_support.h"

namespace {

// The value is 1,073,741,824 bytes, used for the file, the minimum count and the speeds.
constexpr std::uint64_t c_size = 1ull << 30;

// Counts what the connection delivers and drops the data. The counter is atomic so that the
// measuring function can read it even if `on_recv` runs on another thread.
class counting_receiver : public wyn::net::wyn_net_inbound_handler {
public:
    void on_recv(const std::string& data) override { bytes += data.size(); }
    std::string receiver_name() const override { return "counter"; }
    std::atomic<std::uint64_t> bytes{0};
};

// GET of the file over one connection until the server closes it.
double connection_seconds(jup_test::net_fixture& net, const std::string& host, int port,
                          bool secure, std::size_t read_size)
{
    auto connection = net.make_connection();
    auto receiver = std::make_shared<counting_receiver>();
    std::atomic<bool> closed{false};
    // The callback, the receiver and the read size are set before `connect`, so that neither an
    // early close nor the first bytes can be missed. The callback refers to the local `closed`,
    // which the loop below waits for.
    connection->set_disconnect_callback([&] { closed = true; });
    connection->set_quiet(true);
    connection->set_read_size(read_size);
    connection->attach_receiver(receiver);
    const auto start = std::chrono::steady_clock::now();
    // The request goes out from the connect callback, once there is a connection to carry it.
    // HTTP/1.0 with `Connection: close` makes the server close after the file, and that close is
    // the only end this function waits for.
    connection->connect(host, static_cast<std::uint16_t>(port), secure, [connection] {
        connection->send("GET /big HTTP/1.0\r\nConnection: close\r\n\r\n");
    });
    // Polling can add about 1 ms to the time, which is 0.2 % of a transfer of half a second.
    while (!closed)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double elapsed = jup_bench::seconds_since(start);
    connection->attach_receiver(nullptr);
    // The count includes the HTTP response header, since the receiver gets the raw stream. With a
    // header of 200 bytes a full transfer counts 1,073,742,024, so the test is for too few bytes
    // and not for equality.
    if (receiver->bytes < c_size) {
        std::fprintf(stderr, "connection read only %llu bytes\n",
                     static_cast<unsigned long long>(receiver->bytes.load()));
        std::exit(1);
    }
    return elapsed;
}

void report(const char* what, double curl, double ours)
{
    // 1,073.7 decimal megabytes in 2 s print as 536.9 MB/s. A ratio above 1 means that the
    // connection took less time than curl.
    const double mb = static_cast<double>(c_size) / 1e6;
    std::printf("%-28s curl %8.1f MB/s   connection %8.1f MB/s   ratio %.2f\n", what, mb / curl,
                mb / ours, curl / ours);
}

}  // namespace

int main()
{
    jup_test::temp_dir dir;
    const std::string file = dir / "big";
    if (jup_test::run_command({"truncate", "-s", std::to_string(c_size), file}) != 0)
        return 1;
    jup_test::test_ca ca(dir.path());
    const auto cert = ca.issue("server", "IP:127.0.0.1,DNS:localhost");
    jup_test::trusted_ca trust(ca.cert_path());
    jup_test::net_fixture net(600000);

    {
        const int port = jup_test::free_port();
        jup_test::server_process server({jup_test::system_python(),
                                         jup_test::net_script("https_server.py"), "--port",
                                         std::to_string(port), "--dir", dir.path()});
        jup_test::wait_for_port(port);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big";
        const double curl = jup_bench::curl_seconds({}, url);
        // At 4096 bytes a read, the file takes at least 262,144 reads; at 64 KiB it takes at least
        // 16,384. The two rows show what that difference costs.
        report("plain, 4096-byte reads", curl,
               connection_seconds(net, "127.0.0.1", port, false, 4096));
        // curl is timed again so that this row has a fresh reference. C++ leaves the order of the
        // two argument calls open, but they can't overlap, so the transfers don't compete with
        // each other.
        report("plain, 64 KiB reads", jup_bench::curl_seconds({}, url),
               connection_seconds(net, "127.0.0.1", port, false, 65536));
    }
    {
        const int port = jup_test::free_port();
        // openssl resolves `/big` relative to its working directory, hence `dir.path()` as the
        // last argument.
        jup_test::server_process server({"openssl", "s_server", "-accept",
                                         "127.0.0.1:" + std::to_string(port), "-cert", cert.cert,
                                         "-key", cert.key, "-WWW", "-quiet"},
                                        {}, dir.path());
        jup_test::wait_for_port(port);
        const std::string url = "https://localhost:" + std::to_string(port) + "/big";
        // curl is given the test CA by option, while the connection relies on `trust`, which stays
        // in scope until main returns.
        const std::vector<std::string> trust_args = {"--cacert", ca.cert_path()};
        const double curl = jup_bench::curl_seconds(trust_args, url);
        report("TLS, 4096-byte reads", curl,
               connection_seconds(net, "localhost", port, true, 4096));
        report("TLS, 64 KiB reads", jup_bench::curl_seconds(trust_args, url),
               connection_seconds(net, "localhost", port, true, 65536));
    }
    return 0;
}
