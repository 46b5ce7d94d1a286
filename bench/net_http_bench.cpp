// Fetches a 256 MiB file through the "inet.http" service with a counting `on_data`, over
// plain HTTP (a local Python server) and HTTPS (openssl s_server -WWW), beside curl fetching
// the same file from the same server in the same run. Prints MB/s and the ratio
// service / curl (1.0 = as fast as curl).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/net_bench_support.h"
#include "tests/net/net_test_support.h"
#include "wyn_http_service_face.h"

namespace {

// The value is 268,435,456 bytes. It sizes the file, the completeness check and the MB/s figures,
// so a change here keeps all three in step.
constexpr std::uint64_t c_size = 256ull << 20;

// Times one synchronous request. The callbacks write to locals of this function by reference, so
// the request has to be over when `run_request` returns; an asynchronous mode would need a wait
// before `elapsed` is taken.
double service_seconds(wyn::net::wyn_http_service_face& service, const std::string& url)
{
    std::uint64_t bytes = 0;
    bool done = false;
    wyn::net::wyn_net_http_request_args args;
    // Only the size of each piece is added, so the time holds no cost of storing or writing the
    // body.
    args.on_data = [&](const std::string& data, const auto&, const auto&) {
        bytes += data.size();
        return true;
    };
    args.on_done = [&](const auto&, const auto&) { done = true; };
    const auto start = std::chrono::steady_clock::now();
    service.run_request(url, args, wyn::call_sync, nullptr, nullptr);
    const double elapsed = jup_bench::seconds_since(start);
    // Both signs of success are needed: the end was reported and the count matches exactly. A
    // short body or an error page has another size and ends the program instead of printing a
    // speed.
    if (!done || bytes != c_size) {
        std::fprintf(stderr, "the service read %llu bytes of %s\n",
                     static_cast<unsigned long long>(bytes), url.c_str());
        std::exit(1);
    }
    return elapsed;
}

void report(const char* what, double curl, double ours)
{
    // Megabytes are decimal here: 268.4 MB read in 0.5 s prints as 536.9 MB/s. The ratio divides
    // curl's time by the service's, so 0.5 s against 0.25 s gives 2.00, twice as fast as curl.
    const double mb = static_cast<double>(c_size) / 1e6;
    std::printf("%-8s curl %8.1f MB/s   inet.http %8.1f MB/s   ratio %.2f\n", what, mb / curl,
                mb / ours, curl / ours);
}

}  // namespace

int main()
{
    jup_test::temp_dir dir;
    const std::string file = dir / "big";
    // `truncate` sets the length without writing data, so the file is made at once and reads as
    // zeros.
    if (jup_test::run_command({"truncate", "-s", std::to_string(c_size), file}) != 0) return 1;
    jup_test::test_ca ca(dir.path());
    const auto cert = ca.issue("server", "IP:127.0.0.1,DNS:localhost");
    jup_test::trusted_ca trust(ca.cert_path());
    jup_test::net_fixture net(600000);
    net.filesystem->init(nullptr);
    auto service = std::static_pointer_cast<wyn::net::wyn_http_service_face>(
        net.registry.registry.external_services.find_services(wyn::net::c_http_service_name));

    {
        const int port = jup_test::free_port();
        jup_test::server_process server({jup_test::system_python(),
                                         jup_test::net_script("https_server.py"), "--port",
                                         std::to_string(port), "--dir", dir.path()});
        jup_test::wait_for_port(port);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big";
        const double curl = jup_bench::curl_seconds({}, url);
        report("http", curl, service_seconds(*service, url));
    }
    {
        const int port = jup_test::free_port();
        // With `-WWW`, openssl looks up the requested path relative to its working directory,
        // hence `dir.path()` as the last argument: `/big` then names the file made above. The
        // certificate covers `localhost`, the host in the URL.
        jup_test::server_process server(
            {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
             cert.cert, "-key", cert.key, "-WWW", "-quiet"},
            {}, dir.path());
        jup_test::wait_for_port(port);
        const std::string url = "https://localhost:" + std::to_string(port) + "/big";
        const double curl = jup_bench::curl_seconds({"--cacert", ca.cert_path()}, url);
        report("https", curl, service_seconds(*service, url));
    }
    return 0;
}
