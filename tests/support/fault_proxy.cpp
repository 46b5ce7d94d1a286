/*
 * Relays bytes between client and server sockets from one background thread, which sleeps in poll
 * and alone touches the connections while it runs. Public calls only leave requests in the shared
 * state under its mutex and write to a pipe where the thread has to wake for them. Bytes read from
 * one end are counted against the armed fault, queued for the other end and then sent as far as
 * the socket takes them. In FTP mode, server replies on the control connection are passed on by
 * whole lines, so that a passive port can be swapped for a listener of the proxy.
 */
#include "support/fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace jup_test {

namespace {

// Threshold of queued bytes at which poll is no longer asked for input from the opposite end, so a
// slow reader holds back the sender.
constexpr std::size_t c_buffer_limit = 256 * 1024;

// The port is left at 0, so the system picks a free one; `local_port` finds out which.
int listen_loopback()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0)
        throw std::runtime_error("fault_proxy: no listener");
    return fd;
}

int local_port(int fd)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// A blocking connect (loopback answers at once), then non-blocking like every socket here.
int connect_loopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Lingering switched on with a time of zero makes close drop unsent data and send RST instead of
// the usual FIN.
void reset_close(int fd)
{
    linger option{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    ::close(fd);
}

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the port, and the line with `port`
// written in its place.
std::optional<int> passive_port(const std::string& line, int replacement, std::string& out)
{
    // Any other reply gives nullopt and leaves `out` alone.
    if (line.compare(0, 4, "227 ") != 0)
        return std::nullopt;
    const auto open = line.find('(');
    const auto close = line.find(')', open);
    if (open == std::string::npos || close == std::string::npos)
        return std::nullopt;
    unsigned h[4], p1, p2;
    if (std::sscanf(line.c_str() + open + 1, "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3],
                    &p1, &p2) != 6)
        return std::nullopt;
    // The port travels as two bytes, high one first: a replacement of 40000 is written as 156,64,
    // because 156 * 256 + 64 = 40000. The server's address is kept, so it must be one that reaches
    // the loopback listener. The text from the closing bracket on, line ending included, is kept
    // as well.
    out = line.substr(0, open + 1) + std::to_string(h[0]) + "," + std::to_string(h[1]) + "," +
          std::to_string(h[2]) + "," + std::to_string(h[3]) + "," +
          std::to_string(replacement >> 8) + "," + std::to_string(replacement & 0xFF) +
          line.substr(close);
    // For example, 195,80 gives 195 * 256 + 80 = 50000.
    return static_cast<int>(p1 * 256 + p2);
}

struct side {
    int fd = -1;
    std::string out;  // waiting to be written to this side
    // Set once reading from this side met its end or an error; writing to it may still go on.
    bool read_end = false;
};

struct link {
    side client;
    side server;
    bool data = false;
    bool stalled = false;
    bool closing = false;  // cut: FIN sent both ways, reading on until both ends close
    // Bytes moved in both directions together, counted only while a fault that applies to this
    // link is armed.
    std::uint64_t since_arm = 0;
    std::string server_line;  // FTP control: a reply line not complete yet
};

// Stands in for one port announced by the server: `target` is the real port, and the listener is
// closed after its first connection.
struct passive_listener {
    int fd;
    int target;
};

}  // namespace

// The mutex guards the requests and the results that callers share with the thread. `ftp` and
// `wake` are fixed before the thread starts. The listener and both lists belong to the thread, and
// the destructor touches them only after joining it.
struct fault_proxy::state {
    std::mutex mutex;
    int target = 0;
    bool ftp = false;
    int wake[2] = {-1, -1};
    bool stopping = false;
    std::optional<fault> armed;
    std::uint64_t after = 0;
    bool data_only = false;
    bool rearmed = false;
    std::optional<fault> break_now;
    std::optional<std::chrono::steady_clock::time_point> fired;

    int listener = -1;
    std::list<passive_listener> passive;
    std::list<link> links;

    // The result can be ignored: the pipe does not block, and if it is full, the bytes in it
    // already wake poll.
    void poke() { [[maybe_unused]] auto n = ::write(wake[1], "x", 1); }

    // Runs on the proxy thread. A stalled link keeps its sockets and queues but is no longer
    // served. A reset link gets -1 as its descriptors, which tells `run` to erase it. A cut link
    // loses what is still queued and stays until both ends have closed.
    void apply(link& l, fault kind)
    {
        if (kind == fault::stall) {
            l.stalled = true;
            return;
        }
        if (kind == fault::reset) {
            reset_close(l.client.fd);
            reset_close(l.server.fd);
            l.client.fd = l.server.fd = -1;
            return;
        }
        ::shutdown(l.client.fd, SHUT_WR);
        ::shutdown(l.server.fd, SHUT_WR);
        l.client.out.clear();
        l.server.out.clear();
        l.closing = true;
    }

    // Bytes read from `from` go to `to`, counted against an armed fault.
    void forward(link& l, side& to, bool from_server, std::string data)
    {
        std::optional<fault> hit;
        {
            std::lock_guard lock(mutex);
            if (armed && (!data_only || l.data)) {
                // The chunk that reaches the limit is trimmed to it. With `after` at 100000 and
                // 65536 bytes counted, another chunk of 65536 is cut to 34464.
                if (l.since_arm + data.size() >= after) {
                    data.resize(after - l.since_arm);
                    hit = armed;
                    // Disarming under the same lock makes the fault strike one link only, the
                    // first to get there.
                    armed.reset();
                    fired = std::chrono::steady_clock::now();
                } else {
                    l.since_arm += data.size();
                }
            }
        }
        if (from_server && ftp && !l.data) {
            // A read can end in the middle of a reply, so the unfinished rest waits here for the
            // next chunk.
            l.server_line += data;
            for (auto end = l.server_line.find('\n'); end != std::string::npos;
                 end = l.server_line.find('\n')) {
                std::string line = l.server_line.substr(0, end + 1);
                l.server_line.erase(0, end + 1);
                // The listener is opened before the line is examined, because its port has to go
                // into the rewritten text. For a line that is no passive reply it is closed again.
                const int fd = listen_loopback();
                std::string rewritten;
                if (const auto port = passive_port(line, local_port(fd), rewritten)) {
                    passive.push_back({fd, *port});
                    line = rewritten;
                } else {
                    ::close(fd);
                }
                to.out += line;
            }
        } else {
            to.out += data;
        }
        // Comes after queueing, and may set the descriptors to -1, so callers must check the link
        // again.
        if (hit)
            apply(l, *hit);
    }

    void accept_link(int listening, int target_port, bool data)
    {
        const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        // The server is contacted only once a client has come. If it refuses, the client is
        // accepted and closed at once.
        const int server = connect_loopback(target_port);
        if (server < 0) {
            ::close(client);
            return;
        }
        link l;
        l.client.fd = client;
        l.server.fd = server;
        l.data = data;
        links.push_back(std::move(l));
    }

    // Reads what `from` has; false at its end or failure.
    bool pump(link& l, side& from, side& to, bool from_server)
    {
        char buffer[64 * 1024];
        const auto n = ::read(from.fd, buffer, sizeof buffer);
        if (n > 0) {
            // After a cut the bytes are read and thrown away, just to notice when the end closes.
            if (!l.closing)
                forward(l, to, from_server, std::string(buffer, static_cast<std::size_t>(n)));
            return true;
        }
        // Sockets are read without asking poll about each one, so finding nothing there is normal
        // and not an end.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        from.read_end = true;
        return false;
    }

    void flush(side& to)
    {
        if (to.out.empty() || to.fd < 0)
            return;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // could end the test process. A partial send leaves the rest queued.
        const auto n = ::send(to.fd, to.out.data(), to.out.size(), MSG_NOSIGNAL);
        if (n > 0)
            to.out.erase(0, static_cast<std::size_t>(n));
    }
};

fault_proxy::fault_proxy(int target_port, bool ftp) : state_(std::make_unique<state>())
{
    state_->target = target_port;
    state_->ftp = ftp;
    if (::pipe2(state_->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("fault_proxy: no pipe");
    state_->listener = listen_loopback();
    port_ = local_port(state_->listener);
    // Started last, since the thread uses the pipe and the listener from its first round.
    thread_ = std::thread([this] { run(); });
}

fault_proxy::~fault_proxy()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->poke();
    // After the join nothing else uses the lists, so the sockets are closed without the lock.
    thread_.join();
    auto& s = *state_;
    for (auto& l : s.links) {
        if (l.client.fd >= 0)
            ::close(l.client.fd);
        if (l.server.fd >= 0)
            ::close(l.server.fd);
    }
    for (const auto& p : s.passive)
        ::close(p.fd);
    ::close(s.listener);
    ::close(s.wake[0]);
    ::close(s.wake[1]);
}

// Links already open keep their server; the thread copies the target afresh each round before
// accepting.
void fault_proxy::set_target(int target_port)
{
    std::lock_guard lock(state_->mutex);
    state_->target = target_port;
}

void fault_proxy::arm(fault kind, std::uint64_t after, bool data_only)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->armed = kind;
        state_->after = after;
        state_->data_only = data_only;
        // The counters belong to the thread, so it is asked to zero them. `fired` is cleared here,
        // so a result from an earlier fault cannot be taken for this one.
        state_->rearmed = true;
        state_->fired.reset();
    }
    state_->poke();
}

// Returns before the fault has happened. A second call made before the thread wakes replaces the
// first kind.
void fault_proxy::break_all(fault kind)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->break_now = kind;
    }
    state_->poke();
}

// Tells of armed faults only; `break_all` leaves it unchanged.
std::optional<std::chrono::steady_clock::time_point> fault_proxy::fired() const
{
    std::lock_guard lock(state_->mutex);
    return state_->fired;
}

void fault_proxy::run()
{
    auto& s = *state_;
    for (;;) {
        std::vector<pollfd> fds;
        // The order matters: the listener must stay at index 1, where its events are looked up
        // below.
        fds.push_back({s.wake[0], POLLIN, 0});
        fds.push_back({s.listener, POLLIN, 0});
        for (const auto& p : s.passive)
            fds.push_back({p.fd, POLLIN, 0});
        for (const auto& l : s.links) {
            // Leaving stalled links out keeps their unread data from waking the thread over and
            // over.
            if (l.stalled || l.client.fd < 0)
                continue;
            for (const side* end : {&l.client, &l.server}) {
                const side& other = end == &l.client ? l.server : l.client;
                short events = 0;
                // What is read from this end is queued on the other, so the other's queue decides.
                if (!end->read_end && other.out.size() < c_buffer_limit)
                    events |= POLLIN;
                if (!end->out.empty())
                    events |= POLLOUT;
                // An end with nothing to wait for is left out, because poll reports hang-ups even
                // when no events are asked for and would return at once each time.
                if (events)
                    fds.push_back({end->fd, events, 0});
            }
        }
        // There is no timeout, so requests from other threads depend on `poke`.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        char drained[64];
        // Emptied before the requests are taken: a poke that arrives later leaves a byte for the
        // next poll, and its request is not missed.
        while (::read(s.wake[0], drained, sizeof drained) > 0) {
        }
        std::optional<fault> breaking;
        int target;
        {
            std::lock_guard lock(s.mutex);
            if (s.stopping)
                return;
            // Taking the request also clears it, so it is carried out once.
            breaking = std::exchange(s.break_now, std::nullopt);
            if (std::exchange(s.rearmed, false))
                for (auto& l : s.links)
                    l.since_arm = 0;
            target = s.target;
        }
        // Done before accepting, so connections taken in this round are spared.
        if (breaking)
            for (auto& l : s.links)
                if (!l.stalled && !l.closing && l.client.fd >= 0)
                    s.apply(l, *breaking);
        // Listeners are blocking sockets, so accept is called only when a connection is waiting.
        // Further ones are picked up in later rounds.
        if (fds[1].revents & POLLIN)
            s.accept_link(s.listener, target, false);
        for (auto it = s.passive.begin(); it != s.passive.end();) {
            pollfd probe{it->fd, POLLIN, 0};
            // A zero timeout only asks whether a client is waiting.
            if (::poll(&probe, 1, 0) > 0) {
                s.accept_link(it->fd, it->target, true);
                ::close(it->fd);
                it = s.passive.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = s.links.begin(); it != s.links.end();) {
            link& l = *it;
            if (l.stalled || l.client.fd < 0) {
                if (l.client.fd < 0) {
                    it = s.links.erase(it);
                    continue;
                }
                ++it;
                continue;
            }
            if (!l.client.read_end)
                s.pump(l, l.client, l.server, false);
            // The first pump may have reset or stalled the link, so its state is checked again
            // here and before flushing.
            if (l.client.fd >= 0 && !l.stalled && !l.server.read_end)
                s.pump(l, l.server, l.client, true);
            if (l.client.fd >= 0 && !l.stalled) {
                s.flush(l.client);
                s.flush(l.server);
                // An end that has said all passes that on once its data is through.
                for (side* end : {&l.client, &l.server}) {
                    side& other = end == &l.client ? l.server : l.client;
                    // Each direction ends separately: a client that has finished sending can still
                    // receive the server's answer. A cut link has had both directions shut
                    // already.
                    if (end->read_end && other.out.empty() && !l.closing)
                        ::shutdown(other.fd, SHUT_WR);
                }
            }
            // Closed only when both ends have finished and nothing is queued, so the last bytes
            // are not lost.
            if (l.client.fd >= 0 && l.client.read_end && l.server.read_end &&
                l.client.out.empty() && l.server.out.empty()) {
                ::close(l.client.fd);
                ::close(l.server.fd);
                it = s.links.erase(it);
                continue;
            }
            ++it;
        }
    }
}

}  // namespace jup_test
