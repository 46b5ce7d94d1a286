// Connections against real servers on 127.0.0.1: TLS with the test authority (verification,
// host names, SNI), a scripted line server (pending data, closes, the pending limit, the
// quiet form) and servers that never answer (the time-outs).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/net/net_test_support.h"

namespace {

using jup_test::connection_events;
using jup_test::line_server;
using jup_test::recording_receiver;
using jup_test::test_log;
using jup_test::wait_until;

// Drives the connection class against live local peers and judges it by three records: the
// callbacks gathered in connection_events, the bytes gathered by a receiver, and the lines of the
// shared log. Callbacks and data arrive asynchronously, so tests poll with wait_until for
// something that must happen and sleep briefly before checking that nothing more did. The usual
// order is to watch the events, connect, attach a receiver, exchange data, then disconnect and
// detach the receiver. Log counts hold just for the stretch since the last clear, which the
// fixture does before each test and some loops repeat for each pass.
constexpr int c_net_connecting = wyn::net::net_error_connecting;

// Counts lines, not occurrences: a line holding the text twice still adds one. The match is on any
// part of a line, so callers can leave out varying parts such as the connection's identity.
std::size_t log_lines_with(const std::string& text)
{
    std::size_t count = 0;
    for (const auto& line : test_log().messages())
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

class NetConnection : public ::testing::Test {
protected:
    // Runs after the members are built, so whatever building `net` logged is gone before the test
    // body starts counting.
    void SetUp() override { test_log().clear(); }

    // Connects and waits until the connection is up or has failed.
    std::shared_ptr<wyn::net::wyn_net_connection> connect(const std::string& host, int port,
                                                          bool secure, connection_events& events)
    {
        auto connection = net.make_connection();
        // The callbacks are set before connect() starts, since a refused connection may fail at
        // once and its error would otherwise go unseen.
        events.watch(*connection);
        connection->connect(host, static_cast<std::uint16_t>(port), secure, events.on_connected());
        // Either outcome ends the wait, and a wait that runs out marks the test failed but still
        // returns the connection. Callers therefore have to check for themselves which outcome
        // they got.
        EXPECT_TRUE(wait_until([&] {
            return events.connected_count() > 0 || !events.error_list().empty();
        }));
        return connection;
    }

    jup_test::net_fixture net;
};

// openssl s_server with certificates of the test authority; `extra` adds options.
class tls_server {
public:
    // Returns once the port answers, so a test can connect straight away without retrying. The
    // port is set in the initializer list because both the command line and the wait need it.
    tls_server(const jup_test::test_ca::issued& cert, std::vector<std::string> extra = {})
        : port(jup_test::free_port())
    {
        // With -www the server answers a request with an HTTP status page, which gives a test
        // something to read back over the encrypted channel.
        std::vector<std::string> argv = {"openssl", "s_server", "-accept",
                                         "127.0.0.1:" + std::to_string(port), "-cert", cert.cert,
                                         "-key", cert.key, "-www"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process_ = std::make_unique<jup_test::server_process>(argv);
        if (!jup_test::wait_for_port(port))
            throw std::runtime_error("s_server did not start");
    }
    const int port;

private:
    std::unique_ptr<jup_test::server_process> process_;
};

class NetTls : public NetConnection {
protected:
    // The order of the members matters: the authority is built in the folder of `dir`, and `trust`
    // takes the certificate that `ca` has made. Destruction runs the other way, so the folder
    // outlives both of its users.
    NetTls() : ca(dir.path()), trust(ca.cert_path()) {}

    jup_test::temp_dir dir;
    jup_test::test_ca ca;
    jup_test::trusted_ca trust;
};

TEST_F(NetTls, HandshakeVerifiesTheHostNameOrTheAddress)
{
    tls_server server(ca.issue("good", "IP:127.0.0.1,DNS:localhost"));
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        // The checks below expect exactly one line each, so the lines of the first host must not
        // be left for the second.
        test_log().clear();
        connection_events events;
        auto connection = connect(host, server.port, true, events);
        EXPECT_EQ(events.connected_count(), 1) << host;
        EXPECT_TRUE(events.error_list().empty()) << host;
        EXPECT_TRUE(connection->is_connected());
        EXPECT_EQ(log_lines_with("going to connect: host = " + host + ", port = " +
                                 std::to_string(server.port) + ", SSL"),
                  1u);
        EXPECT_EQ(log_lines_with("going to make SSL handshake"), 1u);
        EXPECT_EQ(log_lines_with("SOCKET: handshake success, connection = ["), 1u);

        // The status page of s_server answers a request over the verified channel.
        recording_receiver receiver;
        // The deleter does nothing because the receiver lives on the stack. Holding this pointer
        // does not keep the object alive, so the connection must let go of it before the pass
        // ends.
        auto shared_receiver = std::shared_ptr<recording_receiver>(&receiver, [](auto*) {});
        connection->attach_receiver(shared_receiver);
        connection->send("GET / HTTP/1.0\r\n\r\n");
        EXPECT_TRUE(wait_until([&] { return receiver.all().find("HTTP/1.0 200") == 0; }));
        connection->disconnect();
        EXPECT_TRUE(wait_until([&] { return events.disconnect_count() == 1; }));
        // The receiver is declared after the connection and so is destroyed before it. Detaching
        // here keeps the connection from being left with a pointer to a dead object.
        connection->attach_receiver(nullptr);
    }
}

// A TLS stream that ends while its data is still arriving: every byte reaches the receiver
// (reads go on over several records, and an end met after some bytes comes with the next
// read), and where the peer always ends with close_notify only a cut stream is a failure.
TEST_F(NetTls, DataBeforeTheEndArrivesWholeAndOnlyACutStreamFails)
{
    const auto cert = ca.issue("good", "IP:127.0.0.1");
    // A TLS record carries at most 16384 bytes of plain text, so 300000 bytes need at least 19
    // records and cannot arrive in a single one.
    const int bytes = 300000;
    for (const std::string mode : {"burst", "cut"}) {
        SCOPED_TRACE(mode);
        jup_test::line_server server(mode, bytes, {"--tls", cert.cert, cert.key});
        connection_events events;
        auto connection = net.make_connection();
        events.watch(*connection);
        connection->set_tls_origin("127.0.0.1", {}, {});
        auto receiver = std::make_shared<recording_receiver>();
        // Attached before connecting, so that no data has to wait for a receiver. Unclaimed data
        // is capped, and the flood test below shows 256 KiB (262144 bytes) already failing a
        // connection, less than is sent here.
        connection->attach_receiver(receiver);
        connection->connect("127.0.0.1", static_cast<std::uint16_t>(server.port), true,
                            events.on_connected());
        ASSERT_TRUE(wait_until([&] { return events.disconnect_count() == 1; }));
        EXPECT_EQ(receiver->all(), "220 ready\r\n" + std::string(bytes, 'x'));
        // Both modes deliver the same bytes, give one disconnect callback and report no error
        // through the error callback. This query is what tells the cut stream from the properly
        // ended one.
        EXPECT_EQ(connection->ended_by_read_error(), mode == "cut");
        EXPECT_TRUE(events.error_list().empty());
        connection->attach_receiver(nullptr);
    }
}

TEST_F(NetTls, CertificateForAnotherNameFailsOnceWithoutConnecting)
{
    const auto stranger = ca.issue("stranger", "DNS:other.example");
    const auto self_signed = ca.self_signed("selfie", "IP:127.0.0.1,DNS:localhost");
    // The two certificates fail for different reasons: the first comes from the trusted authority
    // but names another host, the second names the right host but is signed by nobody trusted.
    // Both must end in the same single error.
    for (const auto& cert : {stranger, self_signed}) {
        tls_server server(cert);
        test_log().clear();
        connection_events events;
        auto connection = connect("localhost", server.port, true, events);
        // Leaves time for a second error or a late connected callback to show up, which the exact
        // checks below would then catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(events.connected_count(), 0) << cert.cert;
        EXPECT_EQ(events.error_list(), std::vector<int>{c_net_connecting}) << cert.cert;
        EXPECT_FALSE(connection->is_connected());
        EXPECT_EQ(log_lines_with("SOCKET: handshake error: "), 1u) << cert.cert;
        EXPECT_EQ(log_lines_with("certificate verify failed"), 1u) << cert.cert;
        // Nothing goes out on a connection that failed its handshake.
        connection->send("GET / HTTP/1.0\r\n\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(log_lines_with("SOCKET: send"), 0u);
        // A failed handshake is reported as an error alone; the connection was never up, so no
        // disconnect may be logged for it.
        EXPECT_EQ(log_lines_with("SOCKET: disconnect"), 0u);
    }
}

TEST_F(NetTls, ServerNameIndicationPicksTheRightCertificate)
{
    // The server's default certificate names another host; only a client that sends the
    // name "localhost" gets the one that names it.
    const auto fallback = ca.issue("fallback", "DNS:other.example");
    const auto named = ca.issue("named", "DNS:localhost");
    // s_server switches to the -cert2 and -key2 pair when the client's name equals -servername.
    // Without the name it would present the fallback, and verification for "localhost" would fail
    // as in the test above, so one connected callback proves that the name was sent.
    tls_server server(fallback, {"-servername", "localhost", "-cert2", named.cert, "-key2",
                                 named.key});
    connection_events events;
    auto connection = connect("localhost", server.port, true, events);
    EXPECT_EQ(events.connected_count(), 1);
    EXPECT_TRUE(events.error_list().empty());
    connection->disconnect();
}

TEST_F(NetConnection, DataBeforeAnyReceiverReachesTheFirstOneInOneCall)
{
    line_server server("lines");
    connection_events events;
    auto connection = connect("127.0.0.1", server.port, false, events);
    ASSERT_EQ(events.connected_count(), 1);
    // This line shows that the greeting has been read while nobody was attached. Attaching earlier
    // could deliver it directly and leave the holding of data untested.
    ASSERT_TRUE(wait_until([] { return log_lines_with("SOCKET: receiver is not attached") > 0; }));

    // Attaching null must not count as the first receiver: the held greeting has to survive it and
    // reach the real one below.
    connection->attach_receiver(nullptr);
    auto receiver = std::make_shared<recording_receiver>();
    connection->attach_receiver(receiver);
    ASSERT_TRUE(wait_until([&] { return !receiver->chunks().empty(); }));
    EXPECT_EQ(receiver->chunks(), std::vector<std::string>{"220 ready\r\n"});
    // The log writes control characters as escapes, hence the doubled backslashes. One match means
    // the greeting is logged once, although it is first held and handed over later.
    EXPECT_EQ(log_lines_with("data = \"220 ready\\r\\n\""), 1u);

    connection->send("PING\r\n");
    EXPECT_TRUE(wait_until([&] { return receiver->all() == "220 ready\r\nPONG\r\n"; }));

    // A second receiver replaces the first, which hears nothing more.
    auto second = std::make_shared<recording_receiver>();
    connection->attach_receiver(second);
    connection->send("PING\r\n");
    EXPECT_TRUE(wait_until([&] { return second->all() == "PONG\r\n"; }));
    // The first receiver still has one PONG; the answer to the second PING went to its successor
    // alone.
    EXPECT_EQ(receiver->all(), "220 ready\r\nPONG\r\n");
    EXPECT_EQ(log_lines_with("receiver is already attached, name = recorder"), 1u);
    connection->disconnect();
    connection->attach_receiver(nullptr);
}

TEST_F(NetConnection, ServerCloseGivesTheDisconnectCallbackAndNoError)
{
    line_server server("close");
    connection_events events;
    auto connection = connect("127.0.0.1", server.port, false, events);
    auto receiver = std::make_shared<recording_receiver>();
    connection->attach_receiver(receiver);
    ASSERT_TRUE(wait_until([&] { return events.disconnect_count() == 1; }));
    EXPECT_TRUE(events.error_list().empty());
    EXPECT_FALSE(connection->is_connected());
    EXPECT_EQ(log_lines_with("SOCKET: connection is closed, connection = ["), 1u);
    // Disconnecting again does nothing.
    connection->disconnect();
    // A repeated disconnect would report itself asynchronously, so the count is read again after a
    // pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(events.disconnect_count(), 1);
    connection->attach_receiver(nullptr);
}

// A command looks at the connection, then attaches; the end may come between the two. The
// receiver that comes after the end gets what was read and then hears of the end, instead of
// waiting for an answer that never comes (the connection's read time-out is not armed any
// more once it has ended).
TEST_F(NetConnection, AReceiverAttachedAfterTheEndHearsOfIt)
{
    // The modes differ in what is left to hand over: "close" sends the greeting before ending,
    // "drop" ends without sending anything. The late receiver must hear of the end in both cases.
    for (const char* mode : {"close", "drop"}) {
        SCOPED_TRACE(mode);
        line_server server(mode);
        connection_events events;
        auto connection = connect("127.0.0.1", server.port, false, events);
        ASSERT_TRUE(wait_until([&] { return events.disconnect_count() == 1; }));
        auto receiver = std::make_shared<recording_receiver>();
        connection->attach_receiver(receiver);
        EXPECT_TRUE(wait_until([&] { return receiver->closed == 1; }));
        EXPECT_EQ(receiver->all(), std::string(mode) == "close" ? "220 ready\r\n" : "");
        connection->attach_receiver(nullptr);
    }
}

TEST_F(NetConnection, DataWithoutReceiverIsCappedAndFailsTheConnection)
{
    line_server server("flood", 256 * 1024);
    connection_events events;
    auto connection = connect("127.0.0.1", server.port, false, events);
    // The error list is read as soon as the disconnect callback has been seen, so the connection
    // has to report the error before the disconnect.
    ASSERT_TRUE(wait_until([&] { return events.disconnect_count() == 1; }));
    EXPECT_EQ(events.error_list(), std::vector<int>{wyn::net::net_error_reading});
    EXPECT_EQ(log_lines_with("SOCKET: too much data without a receiver"), 1u);
    EXPECT_FALSE(connection->is_connected());
}

TEST_F(NetConnection, QuietFormLogsOneLinePerTransferAndNoPayload)
{
    const int bytes = 100000;
    line_server server("flood", bytes);
    connection_events events;
    auto connection = net.make_connection();
    events.watch(*connection);
    connection->set_quiet(true);
    auto receiver = std::make_shared<recording_receiver>();
    connection->attach_receiver(receiver);
    connection->connect("127.0.0.1", static_cast<std::uint16_t>(server.port), false,
                        events.on_connected());
    // The greeting counts as well: 11 bytes plus 100000 gives 100011, the figure expected in the
    // log line below.
    const std::size_t total = std::string("220 ready\r\n").size() + bytes;
    ASSERT_TRUE(wait_until([&] { return receiver->all().size() == total; }));
    connection->disconnect();
    // The summary line is counted right after this wait, so it has to be logged by the time the
    // disconnect callback arrives.
    ASSERT_TRUE(wait_until([&] { return events.disconnect_count() == 1; }));
    EXPECT_EQ(log_lines_with("SOCKET: recv"), 0u);
    EXPECT_EQ(log_lines_with("xxxxxxxx"), 0u);
    EXPECT_EQ(log_lines_with("SOCKET: " + std::to_string(total) + " bytes transferred"), 1u);
    connection->attach_receiver(nullptr);
}

TEST_F(NetConnection, LocalhostFindsAServerOnTheIpv4Address)
{
    line_server server("lines");
    connection_events events;
    auto connection = connect("localhost", server.port, false, events);
    EXPECT_EQ(events.connected_count(), 1);
    EXPECT_TRUE(events.error_list().empty());
    connection->disconnect();
}

// A listener whose accept queue is full: connection attempts get no answer at all.
class full_listener {
public:
    // The port is left at zero in the address, so the system picks a free one and getsockname()
    // reads it back into the same structure, which the filler sockets then use to connect.
    full_listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 0) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("full_listener: set-up failed");
        port = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, because a connect() that finds the queue full would otherwise hang the
            // constructor. The result is ignored, since "in progress" is the normal answer here.
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(client);
        }
        // Gives the fillers time to take up the queue before a test makes its own attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~full_listener()
    {
        for (int fd : fillers_)
            close(fd);
        close(fd_);
    }
    int port = 0;

private:
    int fd_ = -1;
    std::vector<int> fillers_;
};

TEST_F(NetConnection, ConnectFailuresAndTimeOutsEndWithErrorConnectingOnce)
{
    full_listener never_accepts;
    line_server never_speaks("silent");
    const int closed_port = jup_test::free_port();
    // Each row stops at a later stage: the first is refused, the second gets no answer to its TCP
    // connect, and the third connects over TCP but waits in vain for the TLS handshake.
    const struct {
        const char* what;
        int port;
        bool secure;
    } rows[] = {
        {"closed port", closed_port, false},
        {"never accepts", never_accepts.port, false},
        {"TLS server that never speaks", never_speaks.port, true},
    };
    for (const auto& row : rows) {
        connection_events events;
        auto connection = connect("127.0.0.1", row.port, row.secure, events);
        // Catches a second report, for example from a timer still running after the failure was
        // already delivered.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(events.error_list(), std::vector<int>{c_net_connecting}) << row.what;
        EXPECT_EQ(events.connected_count(), 0) << row.what;
        EXPECT_FALSE(connection->is_connected()) << row.what;
    }
}

TEST_F(NetConnection, SilentServerEndsAWaitingReceiverAfterTheReadTimeOut)
{
    line_server server("silent");
    connection_events events;
    auto connection = connect("127.0.0.1", server.port, false, events);
    auto receiver = std::make_shared<recording_receiver>();
    connection->attach_receiver(receiver);
    EXPECT_TRUE(wait_until([&] { return receiver->timeouts == 1; }));
    EXPECT_EQ(log_lines_with("SOCKET: no data within the time-out"), 1u);
    connection->disconnect();
    connection->attach_receiver(nullptr);
}

}  // namespace

namespace {

TEST_F(NetConnection, IncomingConnectionAcceptsOneClient)
{
    auto listener = std::make_shared<wyn::net::wyn_net_incoming_connection>(
        net.filesystem->transport());
    connection_events events;
    events.watch(*listener);
    auto receiver = std::make_shared<recording_receiver>();
    listener->attach_receiver(receiver);
    listener->wait_connect(boost::asio::ip::make_address("127.0.0.1"), events.on_connected());
    // Read directly after wait_connect(), without polling, so the listener must be bound to its
    // port by the time that call returns.
    const int port = listener->get_local_address().port();
    ASSERT_NE(port, 0);

    auto client = net.make_connection();
    connection_events client_events;
    client_events.watch(*client);
    client->connect("127.0.0.1", static_cast<std::uint16_t>(port), false,
                    client_events.on_connected());
    ASSERT_TRUE(wait_until([&] { return events.connected_count() == 1; }));
    ASSERT_TRUE(wait_until([&] { return client_events.connected_count() == 1; }));
    client->send("hello\r\n");
    EXPECT_TRUE(wait_until([&] { return receiver->all() == "hello\r\n"; }));
    client->disconnect();
    // The listening side does nothing to end the connection itself; it has to notice the client's
    // close and report it as a plain disconnect.
    EXPECT_TRUE(wait_until([&] { return events.disconnect_count() == 1; }));
    EXPECT_TRUE(events.error_list().empty());
    listener->attach_receiver(nullptr);
}

}  // namespace

namespace {

// Hands out its chunks one by one, then ends the data.
class chunk_sender : public wyn::net::wyn_net_outbound_handler {
public:
    explicit chunk_sender(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
    bool on_send(std::string& chunk) override
    {
        // Once the chunks are used up each call returns false and leaves `chunk` untouched. The
        // position is never reset, so a sender serves one transfer; three chunks give true three
        // times and then false, an empty list false at once.
        if (next_ == chunks_.size())
            return false;
        chunk = chunks_[next_++];
        return true;
    }

private:
    std::vector<std::string> chunks_;
    std::size_t next_ = 0;
};

TEST_F(NetConnection, SenderPumpWritesItsChunksAndItsEndClosesTheConnection)
{
    // The first row ends the data before anything is written. The second splits its lines in odd
    // places: the pieces join to "QUIET\r\nQUIET\r\n", which the server records as two lines
    // ending in "\n" alone.
    const struct {
        std::vector<std::string> chunks;
        std::string expected_lines;
    } rows[] = {
        {{}, ""},
        {{"QUI", "ET\r\nQU", "IET\r\n"}, "QUIET\nQUIET\n"},
    };
    for (const auto& row : rows) {
        line_server server("lines");
        connection_events events;
        auto connection = connect("127.0.0.1", server.port, false, events);
        ASSERT_EQ(events.connected_count(), 1);
        // Lines that get no answer, after the greeting has been read: a close with data
        // unread on either side would reset the connection before the server reads them.
        ASSERT_TRUE(wait_until([] { return log_lines_with("receiver is not attached") == 1; }));
        connection->attach_sender(std::make_shared<chunk_sender>(row.chunks));
        ASSERT_TRUE(wait_until([&] { return events.disconnect_count() == 1; }));
        EXPECT_TRUE(events.error_list().empty());
        EXPECT_EQ(log_lines_with("SOCKET: write/disconnect on EOF"), 1u);
        // The server has the lines once it has read them all.
        EXPECT_TRUE(wait_until([&] { return server.received() == row.expected_lines; }))
            << server.received();
        // The next row again waits for exactly one "not attached" line. One left over from this
        // row would satisfy that wait before the new greeting had been read.
        test_log().clear();
    }
}

}  // namespace
