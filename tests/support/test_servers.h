// Servers that tests start on 127.0.0.1 and stop again: a free port, a child process that is
// waited for until it listens and stopped by its PID, and a throw-away certificate authority
// for TLS servers. Every network test uses these; none picks a fixed port.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace jup_test {

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int free_port();

// True once something accepts TCP connections on 127.0.0.1:`port`, false after `timeout`.
// The default waits as long as only a server that will never start makes it: a Python
// server's start on a loaded machine takes tens of seconds.
bool wait_for_port(int port, std::chrono::milliseconds timeout = std::chrono::seconds(60));
// The same on another loopback address ("127.0.0.2", "::1").
bool wait_for_port(int port, const std::string& address,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A child process started from an argument vector (no shell), its standard output and error
// appended to `log_path` (or discarded when empty), standard input from /dev/null. Stopped
// with SIGTERM, then SIGKILL after a grace period, when the object goes.
class server_process {
public:
    server_process(const std::vector<std::string>& argv, const std::string& log_path = {},
                   const std::string& working_dir = {});
    ~server_process();
    server_process(const server_process&) = delete;
    server_process& operator=(const server_process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Stops the process and waits for it; safe to call twice.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

private:
    pid_t pid_ = -1;
};

// A server script of tests/net/ by file name, found through $JUP_SOURCE_DIR.
std::string net_script(const std::string& name);

// Debian's own Python, which has the packages the test servers import.
inline const char* system_python() { return "/usr/bin/python3"; }

// A certificate authority made with the openssl tool in a folder of its own, and certificates
// it signs. Files are PEM; keys are unencrypted.
class test_ca {
public:
    // Makes the authority's key and self-signed certificate in `dir`.
    explicit test_ca(const std::string& dir);

    const std::string& cert_path() const { return cert_; }

    struct issued {
        std::string cert;
        std::string key;
    };
    // A server certificate signed by this authority for the subject alternative names in
    // `san` (OpenSSL syntax: "IP:127.0.0.1,DNS:localhost"), stored as `name`.crt/.key.
    issued issue(const std::string& name, const std::string& san) const;
    // A certificate signed by itself, which no authority vouches for.
    issued self_signed(const std::string& name, const std::string& san) const;

private:
    std::string dir_;
    std::string cert_;
    std::string key_;
};

// Sets SSL_CERT_FILE (which OpenSSL's default verify paths read) to `ca_file` while it
// lives, so a test trusts its own authority without touching the system's store.
class trusted_ca {
public:
    explicit trusted_ca(const std::string& ca_file);
    ~trusted_ca();
    trusted_ca(const trusted_ca&) = delete;
    trusted_ca& operator=(const trusted_ca&) = delete;

private:
    std::string old_;
    bool had_old_ = false;
};

// tests/net/https_server.py serving `dir` on a free port of 127.0.0.1: over HTTPS with
// `cert`, else over plain HTTP; `extra` goes on its command line (e.g. "--redirect",
// "/a=http://..."). Waits until it listens; stops when the object goes.
class web_server {
public:
    web_server(const std::string& dir, const test_ca::issued* cert,
               const std::vector<std::string>& extra = {});

    bool listening() const { return listening_; }
    int port() const { return port_; }
    // "https://127.0.0.1:PORT" + `path` (http:// without a certificate).
    std::string url(const std::string& path) const;
    // The requests served so far, one "METHOD PATH" each, in order.
    std::vector<std::string> requests() const;

private:
    std::string log_path_;
    int port_;
    std::string scheme_;
    server_process process_;
    bool listening_ = false;
};

// Runs a command from an argument vector (no shell) and answers its exit status; its output
// goes to `output` when given.
int run_command(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace jup_test
