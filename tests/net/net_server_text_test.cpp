// Text from a server is data, never log lines of its own: a greeting and replies (a scripted
// FTP server) and names (sshd) that carry a newline, a carriage return, an escape sequence,
// a right-to-left override or bytes that are not UTF-8 reach the log escaped, one line per
// event, and the session works on as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "net/net_test_support.h"
#include "sftp_test_support.h"
#include "support/recording_handler.h"

namespace net = wyn::net;
using namespace jup_test;

namespace {

struct hostile_case {
    const char* name;
    std::string bytes;
    // How the log shows them.
    std::string escaped;
};

const hostile_case c_cases[] = {
    // A line of its own that looks like one of the log's.
    {"newline", "x\r\n220-01/01/26 00:00:00  FORGED: login succeeded",
     "x\\r\\n220-01/01/26 00:00:00  FORGED"},
    {"carriage return", "x\rFORGED", "x\\rFORGED"},
    {"escape sequence", "x\x1b[2Jy", "x\\x1b[2Jy"},
    {"right-to-left override", "x\xe2\x80\xaetxt.exe", "x\\u202etxt.exe"},
    {"not UTF-8", "x\xff\xfe\xc3y", "x\\xff\\xfe\\xc3y"},
};

std::string hex(const std::string& bytes)
{
    std::ostringstream out;
    for (const unsigned char c : bytes)
        out << std::hex << std::setw(2) << std::setfill('0') << static_cast<unsigned>(c);
    return out.str();
}

// Whether `text` is well-formed UTF-8 (no stray, cut, overlong or surrogate sequences).
bool is_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2
                                           : lead >= 0xe0 && lead <= 0xef  ? 3
                                           : lead >= 0xf0 && lead <= 0xf4  ? 4
                                                                           : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        if ((lead == 0xe0 && static_cast<unsigned char>(text[i + 1]) < 0xa0) ||
            (lead == 0xed && static_cast<unsigned char>(text[i + 1]) >= 0xa0) ||
            (lead == 0xf0 && static_cast<unsigned char>(text[i + 1]) < 0x90))
            return false;
        i += length;
    }
    return true;
}

// Every line the log got is one line: its only control byte is the final newline, its text
// is UTF-8, and it holds nothing that turns the text around.
void expect_clean_lines(const std::vector<std::string>& lines)
{
    for (const auto& line : lines) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\n');
        const std::string body = line.substr(0, line.size() - 1);
        for (const unsigned char c : body)
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "raw control byte " << int(c) << " in "
                                                 << body;
        EXPECT_TRUE(is_utf8(body)) << body;
        EXPECT_EQ(body.find("\xe2\x80\xae"), std::string::npos) << body;
        EXPECT_EQ(body.find("\xc2\x9b"), std::string::npos) << body;
    }
}

bool logged(const std::vector<std::string>& lines, const std::string& prefix,
            const std::string& text)
{
    for (const auto& line : lines)
        if (line.find(prefix) != std::string::npos && line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(ServerText, GreetingsAndRepliesAreLoggedEscaped)
{
    for (const auto& c : c_cases) {
        SCOPED_TRACE(c.name);
        line_server server("ftp-text", 0, {"--text", hex(c.bytes)});
        net_fixture fixture(5000);
        recording_handler handler;
        test_log().clear();
        const std::string url = "ftp://u:p@127.0.0.1:" + std::to_string(server.port);
        auto session = fixture.filesystem->connect_session(
            url, wyn::call_sync, std::make_shared<recording_progress>(), handler);
        // Logged in: the texts were read as the replies they are.
        ASSERT_TRUE(session);
        EXPECT_TRUE(handler.questions.empty());
        session->disconnect();
        fixture.filesystem->on_idle();
        const auto lines = test_log().lines();
        expect_clean_lines(lines);
        EXPECT_TRUE(logged(lines, "SOCKET: recv", "220-" + c.escaped)) << c.escaped;
        EXPECT_TRUE(logged(lines, "SOCKET: recv", "215-" + c.escaped)) << c.escaped;
    }
}

TEST(ServerText, NamesAreLoggedEscaped)
{
    // A name holds no "/": the forged date gets dots.
    const auto as_name = [](std::string text) {
        std::replace(text.begin(), text.end(), '/', '.');
        return text;
    };
    sshd_server server;
    for (const auto& c : c_cases)
        write_file(server.root + "/" + as_name(c.bytes), "x");
    net_fixture fixture(5000);
    recording_handler handler;
    auto session = connect_sftp_session(fixture, server.port, "root", "", handler);
    ASSERT_EQ(session->get_session_state(), net::session_connected) << server.log();
    test_log().clear();
    wyn::wyn_file_list files;
    const std::string url = "sftp://root@127.0.0.1:" + std::to_string(server.port) + server.root;
    session->read_directory(url, files, wyn::call_sync, handler, nullptr);
    session->disconnect();
    fixture.filesystem->on_idle();
    const auto lines = test_log().lines();
    expect_clean_lines(lines);
    for (const auto& c : c_cases)
        EXPECT_TRUE(logged(lines, "SFTP/READDIR FILE: ", as_name(c.escaped))) << c.name;
}

}  // namespace
