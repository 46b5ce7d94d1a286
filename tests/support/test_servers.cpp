/*
 * Runs helper programs for tests, either as servers that live as long as their object or as
 * commands run to completion. Both go through one fork-and-exec helper that makes the child lead
 * its own process group, which stopping a server relies on to reach its helpers. Certificates are
 * made by openssl commands and left as files in the authority's folder. A web server joins the
 * parts: a port is picked, the script is started on it, a connection shows that it listens, and
 * its log is read back as the list of requests.
 */
#include "support/test_servers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace jup_test {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The pointers refer into the strings of `argv`, which must outlive the result. {"openssl", "req"}
// gives three entries, the last one the null that execvp needs to find the end.
std::vector<char*> c_argv(const std::vector<std::string>& argv)
{
    std::vector<char*> result;
    for (const std::string& arg : argv)
        result.push_back(const_cast<char*>(arg.c_str()));
    result.push_back(nullptr);
    return result;
}

// Forks and execs `argv` with the given output descriptor; the child never returns.
pid_t spawn(const std::vector<std::string>& argv, int output_fd, const std::string& working_dir)
{
    if (argv.empty())
        throw std::invalid_argument("spawn: empty argument vector");
    // Built before the fork: when the program has several threads, the child may only make
    // async-signal-safe calls until it execs, and allocating memory isn't one.
    std::vector<char*> args = c_argv(argv);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("spawn: fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        const int null_fd = open("/dev/null", O_RDWR);
        // Descriptors made by dup2 lose close-on-exec, so the child keeps its standard streams
        // although the callers open `output_fd` with O_CLOEXEC.
        dup2(null_fd, 0);
        dup2(output_fd >= 0 ? output_fd : null_fd, 1);
        dup2(output_fd >= 0 ? output_fd : null_fd, 2);
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0)
            _exit(126);
        execvp(args[0], args.data());
        // A program that can't be started shows up as exit status 127, not as an exception in the
        // parent. _exit leaves the parent's exit handlers and buffered output, copied by the fork,
        // alone.
        _exit(127);
    }
    return pid;
}

}  // namespace

// Ports the system hands out for port 0 (passive listeners of the servers under test, the
// local ends of connections) come from its ephemeral range: a port picked there may be taken
// by any of them before the server that was promised it binds it. Ports are picked below
// that range, at random, so that test programs running side by side rarely meet.
int free_port()
{
    // Keeps this value when the file can't be opened.
    int low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    const int first = 10000;
    // With low at 32768 the picks run from 10000 to 32767. With low at 10500 the minimum of 1000
    // applies, and the picks, up to 10999, reach into the ephemeral range.
    const int count = std::max(low - first, 1000);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static std::minstd_rand pick(static_cast<unsigned>(getpid()) * 7919u +
                                 static_cast<unsigned>(time(nullptr)));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = first + static_cast<int>(pick() % static_cast<unsigned>(count));
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("free_port: socket failed");
        sockaddr_in address = loopback(port);
        // Only a probe: the socket is closed before the port is returned, so nothing holds the
        // port until the server binds it.
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        if (free)
            return port;
    }
    throw std::runtime_error("free_port: no free port found");
}

bool wait_for_port(int port, std::chrono::milliseconds timeout)
{
    return wait_for_port(port, "127.0.0.1", timeout);
}

// Makes a new connection attempt about every 20 ms; the one that succeeds is closed at once, so
// the server sees a client that sends nothing. `host` must be a numeric address, since inet_pton
// looks up no names; a colon, as in "::1", selects IPv6. A timeout of zero answers false without
// trying.
bool wait_for_port(int port, const std::string& host, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    const bool v6 = host.find(':') != std::string::npos;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool up = false;
        if (v6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET6, host.c_str(), &address.sin6_addr);
            up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        } else {
            sockaddr_in address = loopback(port);
            inet_pton(AF_INET, host.c_str(), &address.sin_addr);
            up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        }
        close(fd);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

server_process::server_process(const std::vector<std::string>& argv, const std::string& log_path,
                               const std::string& working_dir)
{
    int log_fd = -1;
    if (!log_path.empty()) {
        log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log_fd < 0)
            throw std::runtime_error("server_process: can't open " + log_path);
    }
    try {
        pid_ = spawn(argv, log_fd, working_dir);
    } catch (...) {
        if (log_fd >= 0)
            close(log_fd);
        throw;
    }
    // The child writes through its own copies, so the parent's descriptor is done with.
    if (log_fd >= 0)
        close(log_fd);
}

server_process::~server_process()
{
    stop();
}

bool server_process::running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        // waitpid has reaped the child and the system may reuse its number, so it is forgotten
        // here; a later stop then signals nobody.
        pid_ = -1;
        return false;
    }
    return true;
}

void server_process::stop(std::chrono::milliseconds grace)
{
    // Also what makes a second stop harmless. The check must stay: with pid_ at -1, kill(pid_,
    // ...) would signal every process the user may signal.
    if (pid_ <= 0)
        return;
    // The child leads its own process group, so helpers it started go with it.
    kill(-pid_, SIGTERM);
    // Sent to the child directly too, because just after the fork it may not have reached setpgid,
    // and then there is no group of that number yet.
    kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + grace;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The leader is gone, but helpers that ignored SIGTERM may remain in its group.
            kill(-pid_, SIGKILL);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    // Can block without a limit, since SIGKILL can't be caught or ignored; it also keeps the child
    // from staying behind as a zombie.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string net_script(const std::string& name)
{
    // ctest names the tree; a benchmark run by hand falls back to the tree it was built from.
    const char* source = std::getenv("JUP_SOURCE_DIR");
    if (!source || !*source) source = JUP_BUILT_FROM;
    return std::string(source) + "/tests/net/" + name;
}

// Waits for the end of the command with no time limit. Standard output and standard error are both
// appended to `output`, or dropped when it is null.
int run_command(const std::vector<std::string>& argv, std::string* output)
{
    int pipe_fds[2] = {-1, -1};
    if (output && pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error("run_command: pipe failed");
    const pid_t pid = spawn(argv, output ? pipe_fds[1] : -1, {});
    if (output) {
        // As long as the parent holds the writing end open, the read below would never see the end
        // of the output.
        close(pipe_fds[1]);
        char buffer[4096];
        ssize_t got = 0;
        // Read to the end before waiting for the child: one that fills the pipe would block in its
        // write and never exit.
        while ((got = read(pipe_fds[0], buffer, sizeof(buffer))) > 0 ||
               (got < 0 && errno == EINTR)) {
            if (got > 0)
                output->append(buffer, static_cast<size_t>(got));
        }
        close(pipe_fds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A command ended by SIGTERM (15) gives 143, as in a shell.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

test_ca::test_ca(const std::string& dir) : dir_(dir), cert_(dir + "/ca.crt"), key_(dir + "/ca.key")
{
    // "-nodes" leaves the key without a passphrase, so openssl has nothing to ask for; its
    // standard input is /dev/null.
    const int status = run_command({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                    "-keyout", key_, "-out", cert_, "-days", "2", "-subj",
                                    "/CN=jup test CA", "-addext",
                                    "basicConstraints=critical,CA:TRUE", "-addext",
                                    "keyUsage=critical,keyCertSign,cRLSign"});
    if (status != 0)
        throw std::runtime_error("test_ca: openssl could not make the authority");
}

test_ca::issued test_ca::issue(const std::string& name, const std::string& san) const
{
    issued result{dir_ + "/" + name + ".crt", dir_ + "/" + name + ".key"};
    const std::string request = dir_ + "/" + name + ".csr";
    const std::string extensions = dir_ + "/" + name + ".ext";
    {
        const int fd = open(extensions.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string text = "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n" +
                                 "extendedKeyUsage=serverAuth\n";
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("test_ca: can't write " + extensions);
        close(fd);
    }
    // Makes the key and the request first, then signs the request. The extensions go in through a
    // file at the signing step, because "x509 -req" doesn't take them over from the request by
    // default.
    if (run_command({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", result.key,
                     "-out", request, "-subj", "/CN=" + name}) != 0 ||
        run_command({"openssl", "x509", "-req", "-in", request, "-CA", cert_, "-CAkey", key_,
                     "-CAcreateserial", "-out", result.cert, "-days", "2", "-extfile",
                     extensions}) != 0)
        throw std::runtime_error("test_ca: openssl could not issue " + name);
    return result;
}

// Not signed by the authority, only kept in its folder: a client that trusts just the authority
// refuses it. It shares file names with `issue`, so the same name replaces an issued pair.
test_ca::issued test_ca::self_signed(const std::string& name, const std::string& san) const
{
    issued result{dir_ + "/" + name + ".crt", dir_ + "/" + name + ".key"};
    if (run_command({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                     result.key, "-out", result.cert, "-days", "2", "-subj", "/CN=" + name,
                     "-addext", "subjectAltName=" + san}) != 0)
        throw std::runtime_error("test_ca: openssl could not make " + name);
    return result;
}

trusted_ca::trusted_ca(const std::string& ca_file)
{
    // The old value is copied because setenv may invalidate the pointer. The flag tells a variable
    // that was set but empty from one that wasn't set, so the destructor restores either state
    // exactly.
    if (const char* old = std::getenv("SSL_CERT_FILE")) {
        old_ = old;
        had_old_ = true;
    }
    // OpenSSL's default verify paths take their CA file from this variable. It applies to the
    // whole process and to children started meanwhile, so nested objects must end in reverse
    // order.
    setenv("SSL_CERT_FILE", ca_file.c_str(), 1);
}

trusted_ca::~trusted_ca()
{
    if (had_old_)
        setenv("SSL_CERT_FILE", old_.c_str(), 1);
    else
        unsetenv("SSL_CERT_FILE");
}

namespace {

std::vector<std::string> web_server_argv(const std::string& dir, int port,
                                         const test_ca::issued* cert,
                                         const std::vector<std::string>& extra)
{
    std::vector<std::string> argv = {system_python(), net_script("https_server.py"), "--port",
                                     std::to_string(port), "--dir", dir};
    if (cert)
        argv.insert(argv.end(), {"--cert", cert->cert, "--key", cert->key});
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

}  // namespace

// Process id and object address keep the logs of servers over the same folder apart. Members are
// initialised in the order of their declaration, so `log_path_` and `port_` must be declared
// before `process_`, which uses both.
web_server::web_server(const std::string& dir, const test_ca::issued* cert,
                       const std::vector<std::string>& extra)
    : log_path_(dir + "/.requests-" + std::to_string(::getpid()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".log"),
      port_(free_port()),
      scheme_(cert ? "https" : "http"),
      process_(web_server_argv(dir, port_, cert, extra), log_path_)
{
    // A server that doesn't come up raises no exception here; the result is only kept in
    // `listening_`.
    listening_ = wait_for_port(port_);
}

std::string web_server::url(const std::string& path) const
{
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Reads the log afresh at each call. The log holds all that the server prints, errors included, so
// only lines that begin with one of these three methods count.
std::vector<std::string> web_server::requests() const
{
    std::vector<std::string> lines;
    std::ifstream in(log_path_);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("GET ") || line.starts_with("HEAD ") || line.starts_with("POST "))
            lines.push_back(line);
    return lines;
}

}  // namespace jup_test
