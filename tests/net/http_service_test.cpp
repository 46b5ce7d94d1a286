// The "inet.http" service against real servers on 127.0.0.1: Python's http.server, a scripted
// server that records the request bytes and answers with framing faults, and openssl
// s_server over TLS with the tests' own certificate authority.
#include <gtest/gtest.h>

#include <random>

#include "packers/jup_net/wyn_http_parser.h"
#include "tests/net/net_test_support.h"
#include "wyn_http_service_face.h"

namespace {

using namespace wyn::net;
using jup_test::read_file;
using jup_test::test_log;
using jup_test::write_file;

// What the four callbacks saw, in order.
struct http_outcome {
    std::mutex mutex;
    std::string body;
    int data_calls = 0;
    int done_calls = 0;
    std::vector<wyn_net_result> failures;
    wyn_http_response response;
    std::vector<std::string> order;

    wyn_net_http_request_args args(wyn_net_http_method method = http_get)
    {
        wyn_net_http_request_args out;
        out.method = method;
        out.on_data = [this](const std::string& data, const wyn_http_request&,
                             const wyn_http_response&) {
            std::lock_guard lock(mutex);
            body += data;
            ++data_calls;
            if (order.empty() || order.back() != "data") order.push_back("data");
            return true;
        };
        out.on_done = [this](const wyn_http_request&, const wyn_http_response& r) {
            std::lock_guard lock(mutex);
            ++done_calls;
            response = r;
            order.push_back("done");
        };
        out.on_failure = [this](const wyn_net_result& result, const wyn_http_request&,
                                const wyn_http_response& r) {
            std::lock_guard lock(mutex);
            failures.push_back(result);
            response = r;
            order.push_back("failure");
        };
        return out;
    }
    int failure_status()
    {
        std::lock_guard lock(mutex);
        return failures.size() == 1 ? failures[0].status : 1;
    }
};

std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(generator());
    return out;
}

class HttpService : public ::testing::Test {
protected:
    HttpService()
    {
        test_log().clear();
        net.filesystem->init(nullptr);
        service = std::static_pointer_cast<wyn_http_service_face>(
            net.registry.registry.external_services.find_services(c_http_service_name));
    }

    // Runs one request synchronously; the queue is advanced by this thread meanwhile.
    void run(const std::string& url, http_outcome& outcome, wyn_net_http_request_args args)
    {
        service->run_request(url, args, wyn::call_sync, nullptr, nullptr);
    }
    void run(const std::string& url, http_outcome& outcome, wyn_net_http_method method = http_get)
    {
        run(url, outcome, outcome.args(method));
    }

    jup_test::net_fixture net{5000};
    std::shared_ptr<wyn_http_service_face> service;
};

// Python's http.server over plain HTTP.
TEST_F(HttpService, GetAndHeadOfAFileFromHttpServer)
{
    jup_test::temp_dir dir;
    const std::string content = random_bytes(300 * 1024 + 17, 1);
    write_file(dir / "file.bin", content);
    jup_test::web_server server(dir.path(), nullptr);
    ASSERT_TRUE(server.listening());

    http_outcome get;
    run(server.url("/file.bin"), get);
    EXPECT_EQ(get.done_calls, 1);
    EXPECT_TRUE(get.failures.empty());
    EXPECT_EQ(get.response.status, 200);
    EXPECT_EQ(get.response.status_text, "OK\r");
    EXPECT_EQ(get.response.headers["Content-Length"], std::to_string(content.size()));
    EXPECT_TRUE(get.body == content) << get.body.size() << " bytes of " << content.size();
    EXPECT_EQ(get.order, (std::vector<std::string>{"data", "done"}));

    http_outcome head;
    run(server.url("/file.bin"), head, http_head);
    EXPECT_EQ(head.data_calls, 1);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.done_calls, 1);
    EXPECT_EQ(head.order, (std::vector<std::string>{"data", "done"}));
    EXPECT_EQ(head.response.headers["Content-Length"], std::to_string(content.size()));

    http_outcome missing;
    run(server.url("/absent"), missing);
    EXPECT_EQ(missing.done_calls, 1);
    EXPECT_EQ(missing.response.status, 404);
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"GET /file.bin", "HEAD /file.bin", "GET /absent"}));
    EXPECT_TRUE(test_log().contains("http: CURL - about to request"));
}

class scripted_http_server {
public:
    explicit scripted_http_server(const std::string& payload = {})
        : port(jup_test::free_port()),
          process_({jup_test::system_python(), jup_test::net_script("http_script_server.py"),
                    "--port", std::to_string(port), "--record", dir_ / "request", "--payload",
                    write_payload(payload)},
                   dir_ / "server.log")
    {
        if (!jup_test::wait_for_port(port))
            throw std::runtime_error("scripted HTTP server did not start");
    }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    std::string request() const { return read_file(dir_ / "request"); }

private:
    std::string write_payload(const std::string& payload)
    {
        write_file(dir_ / "payload", payload);
        return dir_ / "payload";
    }

    jup_test::temp_dir dir_;

public:
    const int port;

private:
    jup_test::server_process process_;
};

TEST_F(HttpService, RequestHeadCarriesHostWithPortAndNothingElse)
{
    scripted_http_server server;
    http_outcome outcome;
    run(server.url("/x"), outcome);
    EXPECT_EQ(outcome.done_calls, 1);
    EXPECT_EQ(outcome.body, "ok");
    EXPECT_EQ(server.request(), "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(server.port) + "\r\nConnection: close\r\n\r\n");

    // A query stays part of the target; a login in the address is not sent.
    http_outcome query;
    run("http://u:secret@127.0.0.1:" + std::to_string(server.port) + "/q?a=1&b=2", query);
    EXPECT_EQ(server.request().substr(0, 25), "GET /q?a=1&b=2 HTTP/1.1\r\n");
    EXPECT_EQ(server.request().find("secret"), std::string::npos);
}

TEST_F(HttpService, MultipartPostSendsItsLengthAndTheWholeBody)
{
    scripted_http_server server;
    const std::string body = random_bytes(512, 2);
    std::size_t sent = 0;
    http_outcome outcome;
    auto args = outcome.args(http_post);
    args.multipart = true;
    args.boundary = "XyZ";
    args.content_length = 512;
    args.on_body = [&](std::string& chunk, const wyn_http_request& request,
                       const wyn_http_response&) {
        EXPECT_TRUE(request.multipart);
        EXPECT_EQ(request.boundary, "XyZ");
        chunk = body.substr(sent, 100);
        sent += chunk.size();
        return true;
    };
    run(server.url("/upload"), outcome, args);
    EXPECT_EQ(outcome.done_calls, 1);
    EXPECT_TRUE(server.request() ==
                "POST /upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                    "\r\nConnection: close\r\n"
                    "Content-Type: multipart/form-data; boundary=XyZ\r\n"
                    "Content-Length: 512\r\n\r\n" +
                    body);

    // Without a length no Content-Length line is sent, even for a POST.
    http_outcome empty;
    run(server.url("/empty"), empty, http_post);
    EXPECT_EQ(server.request(), "POST /empty HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(server.port) + "\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpService, ChunkedBodyIsDecoded)
{
    const std::string payload = random_bytes(70000, 3);
    scripted_http_server server(payload);
    http_outcome outcome;
    run(server.url("/chunked"), outcome);
    EXPECT_EQ(outcome.done_calls, 1);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_TRUE(outcome.body == payload) << outcome.body.size() << " bytes";
}

// Each fault ends the request through on_failure alone; the next request still runs.
TEST_F(HttpService, FaultyAnswersFailWithoutOnDone)
{
    scripted_http_server server;
    const struct {
        const char* path;
        wyn_net_status status;
    } rows[] = {
        {"/short", net_error_reading},
        {"/long-line", net_bad_http_response},
        {"/many-headers", net_bad_http_response},
        {"/reset", net_error_reading},
        {"/reset-open", net_error_reading},
    };
    for (const auto& row : rows) {
        test_log().clear();
        http_outcome outcome;
        run(server.url(row.path), outcome);
        EXPECT_EQ(outcome.failure_status(), row.status) << row.path;
        EXPECT_EQ(outcome.done_calls, 0) << row.path;
        EXPECT_FALSE(test_log().contains("disconnect on complete")) << row.path;
    }
    http_outcome after;
    run(server.url("/x"), after);
    EXPECT_EQ(after.done_calls, 1);

    http_outcome other;
    run("ftp://127.0.0.1/x", other);
    EXPECT_EQ(other.failure_status(), net_error_unsupported);
    EXPECT_EQ(other.done_calls, 0);
}

// A server that drops the connection while the body is being sent: the request fails (the
// write or the read that meets the reset) and is never reported done.
TEST_F(HttpService, UploadIntoAResetFails)
{
    scripted_http_server server;
    http_outcome outcome;
    auto args = outcome.args(http_put);
    args.content_length = 0xFFFFFFFF;
    args.on_body = [](std::string& chunk, const wyn_http_request&, const wyn_http_response&) {
        chunk.assign(64 * 1024, 'u');
        return true;
    };
    run(server.url("/drop"), outcome, args);
    const int status = outcome.failure_status();
    EXPECT_TRUE(status == net_error_writing || status == net_error_reading) << status;
    EXPECT_EQ(outcome.done_calls, 0);
}

class HttpsService : public HttpService {
protected:
    HttpsService() : ca(dir.path()), trust(ca.cert_path()) {}

    jup_test::temp_dir dir;
    jup_test::test_ca ca;
    jup_test::trusted_ca trust;
};

// openssl s_server -WWW serves files of its working folder.
class www_server {
public:
    www_server(const jup_test::test_ca::issued& cert, const std::string& folder)
        : port(jup_test::free_port()),
          process_({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                    cert.cert, "-key", cert.key, "-WWW"},
                   {}, folder)
    {
        if (!jup_test::wait_for_port(port)) throw std::runtime_error("s_server did not start");
    }
    const int port;

private:
    jup_test::server_process process_;
};

TEST_F(HttpsService, VerifiedServerAnswersAndAStrangerFailsWithoutOnDone)
{
    jup_test::temp_dir files;
    write_file(files / "page.txt", "secure page\n");
    www_server good(ca.issue("good", "IP:127.0.0.1,DNS:localhost"), files.path());
    www_server stranger(ca.issue("stranger", "DNS:other.example"), files.path());

    http_outcome ok;
    run("https://localhost:" + std::to_string(good.port) + "/page.txt", ok);
    EXPECT_EQ(ok.done_calls, 1);
    EXPECT_EQ(ok.response.status, 200);
    EXPECT_EQ(ok.body, "secure page\n");

    // The failing request is queued first; the synchronous one behind it still runs.
    http_outcome refused, next;
    service->run_request("https://127.0.0.1:" + std::to_string(stranger.port) + "/page.txt",
                         refused.args(), wyn::call_async, nullptr, nullptr);
    run("https://127.0.0.1:" + std::to_string(good.port) + "/page.txt", next);
    EXPECT_EQ(refused.failure_status(), net_error_connecting);
    EXPECT_EQ(refused.done_calls, 0);
    EXPECT_EQ(next.done_calls, 1);
    EXPECT_EQ(next.body, "secure page\n");
}

// The response reader cut at every place: the result does not depend on the cuts.
TEST(HttpResponseParser, EverySplitGivesTheSameResult)
{
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-A: b: c\r\n"
        "Transfer-Encoding: gzip, Chunked\r\n\r\n"
        "3\r\nabc\r\n10;x=y\r\n0123456789abcdef\r\n0\r\n\r\nTRAILING";
    for (std::size_t cut = 0; cut <= answer.size(); ++cut) {
        std::string body;
        http::wyn_http_response_parser parser(false, [&](std::string_view data) { body += data; });
        auto step = parser.feed(std::string_view(answer).substr(0, cut));
        if (step == http::wyn_http_response_parser::progress::more)
            step = parser.feed(std::string_view(answer).substr(cut));
        EXPECT_EQ(step, http::wyn_http_response_parser::progress::complete) << cut;
        EXPECT_EQ(body, "abc0123456789abcdef") << cut;
        EXPECT_EQ(parser.response().headers.at("Content-Type"), "text/html");
        EXPECT_EQ(parser.response().headers.at("X-A"), "b: c");
    }
}

TEST(HttpResponseParser, LineForms)
{
    const struct {
        const char* line;
        bool status_ok;
        int status;
        const char* text;
    } status_rows[] = {
        {"HTTP/1.1 200 OK\r", true, 200, "OK\r"},
        {"HTTP/1.0 404 Not Found", true, 404, "Not Found"},
        {"HTTP/2 200 OK", false, 0, ""},
        {"HTTP/1.1 200", false, 0, ""},
        {"HTTP/1.1 99999999999 Big", false, 0, ""},
        {"HTTP/1.1 abc OK", false, 0, ""},
    };
    for (const auto& row : status_rows) {
        wyn_http_response response;
        EXPECT_EQ(http::parse_status_line(row.line, response), row.status_ok) << row.line;
        if (row.status_ok) {
            EXPECT_EQ(response.status, row.status);
            EXPECT_EQ(response.status_text, row.text);
        }
    }
    std::string name, value;
    EXPECT_TRUE(http::parse_header_line("Content-Type: text/html", name, value));
    EXPECT_EQ(name, "Content-Type");
    EXPECT_EQ(value, "text/html");
    EXPECT_FALSE(http::parse_header_line("Content-Type:text/html", name, value));
    EXPECT_FALSE(http::parse_header_line("no colon here", name, value));
    EXPECT_EQ(http::request_by_method(http_trace), "TRACE");
    EXPECT_THROW(http::request_by_method(static_cast<wyn_net_http_method>(11)), std::out_of_range);
}

}  // namespace
