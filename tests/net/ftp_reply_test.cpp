// FTP replies: the parser over chunks cut anywhere, multi-line replies, the default mapping,
// the size caps, and the PASV answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/net_test_support.h"
#include "packers/jup_net/wyn_ftp_command.h"
#include "packers/jup_net/wyn_ftp_pasv.h"

namespace ftp = wyn::net::ftp;
using wyn::net::wyn_net_result;
using wyn::net::wyn_net_status;

namespace {

// An FTP command without a connection that records what its reply handler gets.
class probe_command : public ftp::wyn_ftp_command {
public:
    explicit probe_command(std::shared_ptr<wyn::net::wyn_net_progress> progress = nullptr)
        : wyn_ftp_command(nullptr, wyn::call_async, std::move(progress))
    {
    }
    std::string get_name() const override { return "PROBE"; }
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override
    {
        calls.push_back({code, text});
        wyn_ftp_command::process_ftp_response(code, text, result);
    }
    std::vector<std::pair<std::uint32_t, std::string>> calls;
};

// Feeds the chunks in order until one ends the reply, as the connection does for a command.
wyn_net_result parse(probe_command& command, const std::vector<std::string>& chunks)
{
    wyn_net_result result{wyn::net::net_more_data, {}};
    for (const auto& chunk : chunks) {
        result = {};
        command.parse_response(chunk, result);
        if (result.status != wyn::net::net_more_data)
            break;
    }
    return result;
}

TEST(FtpReply, Replies)
{
    const std::string multi = "230-Welcome\r\n Inner line\r\n  another\r\n230 Done\r\n";
    const struct {
        std::string reply;
        wyn_net_status status;
        std::uint32_t code;
        std::string text;
        std::size_t calls;
    } rows[] = {
        {"220 Hello there\r\n", wyn::net::net_success, 220, "Hello there\r", 1},
        {multi, wyn::net::net_success, 230, "Done\r", 1},
        // An inner line that starts with a digit and a blank is taken as the last line.
        {"230-a\r\n2 text\r\n230 b\r\n", wyn::net::net_bad_ftp_response, 2, "text\r", 1},
        {"2200 text\r\n", wyn::net::net_bad_ftp_response, 2200, "text\r", 1},
        {"150 Opening\r\n", wyn::net::net_bad_ftp_response, 150, "Opening\r", 1},
        {"502 No\r\n", wyn::net::net_access_denied, 502, "No\r", 1},
        {"451 No\r\n", wyn::net::net_error_unsupported, 451, "No\r", 1},
        {"550 No\r\n", wyn::net::net_bad_ftp_response, 550, "No\r", 1},
        {"226 ok\r\n331 next\r\n", wyn::net::net_success, 226, "ok\r", 1},
        {"\r\n220 x\r\n", wyn::net::net_unexpected_data, 0, "", 0},
        {" 220 x\r\n", wyn::net::net_bad_ftp_response, 0, "", 0},
        {"220\r\n", wyn::net::net_unexpected_data, 0, "", 0},
        {"99999999999 x\r\n", wyn::net::net_bad_ftp_response, 0, "", 0},
        {"220 partial", wyn::net::net_more_data, 0, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        // Whole, and cut into two and three chunks at every place.
        std::vector<std::vector<std::string>> cuts = {{row.reply}};
        for (std::size_t i = 1; i < row.reply.size(); ++i) {
            cuts.push_back({row.reply.substr(0, i), row.reply.substr(i)});
            for (std::size_t j = i + 1; j < row.reply.size(); ++j)
                cuts.push_back({row.reply.substr(0, i), row.reply.substr(i, j - i),
                                row.reply.substr(j)});
        }
        for (const auto& chunks : cuts) {
            probe_command command;
            const auto result = parse(command, chunks);
            ASSERT_EQ(result.status, row.status);
            ASSERT_EQ(command.calls.size(), row.calls);
            if (row.calls) {
                EXPECT_EQ(command.calls[0].first, row.code);
                EXPECT_EQ(command.calls[0].second, row.text);
            }
        }
    }
}

TEST(FtpReply, BadCodeCarriesItsDigits)
{
    probe_command command;
    wyn_net_result result;
    command.parse_response("99999999999 x\r\n", result);
    EXPECT_EQ(result.status, wyn::net::net_bad_ftp_response);
    EXPECT_EQ(result.text, "99999999999");
}

TEST(FtpReply, OnlyTheEndingChunkReachesTheProgress)
{
    auto progress = std::make_shared<jup_test::recording_progress>();
    auto command = std::make_shared<probe_command>(progress);
    command->on_recv("230-Wel");
    command->on_recv("come\r\n inner\r\n23");
    EXPECT_TRUE(progress->entries.empty());
    command->on_recv("0 Done\r\n");
    ASSERT_EQ(progress->entries.size(), 1u);
    EXPECT_EQ(progress->entries[0].first, "0 Done\r");
    EXPECT_EQ(progress->entries[0].second, wyn::progress_entry_reply);
    EXPECT_EQ(command->get_state(), wyn::net::wyn_net_command::state_complete);
    EXPECT_EQ(command->get_reply_text(), "230-Welcome\r\n inner\r\n230 Done\r\n");
}

TEST(FtpReply, Caps)
{
    {
        // A line longer than the cap, even cut into small chunks, fails the command.
        probe_command command;
        wyn_net_result result;
        command.parse_response("220 ", result);
        for (std::size_t sent = 0; sent <= ftp::c_ftp_line_limit; sent += 1024) {
            result = {};
            command.parse_response(std::string(1024, 'x'), result);
        }
        EXPECT_EQ(result.status, wyn::net::net_bad_ftp_response);
        EXPECT_TRUE(command.calls.empty());
    }
    {
        // Short lines of a multi-line reply that never ends.
        probe_command command;
        wyn_net_result result;
        command.parse_response("220-start\r\n", result);
        while (result.status == wyn::net::net_more_data)
            command.parse_response(" a line of a reply that goes on and on\r\n", result);
        EXPECT_EQ(result.status, wyn::net::net_bad_ftp_response);
        EXPECT_LE(command.get_reply_text().size(), ftp::c_ftp_reply_limit + 64);
    }
    {
        // Just under both caps is still a reply.
        probe_command command;
        wyn_net_result result;
        command.parse_response("220 " + std::string(ftp::c_ftp_line_limit - 6, 'x') + "\r\n",
                               result);
        EXPECT_EQ(result.status, wyn::net::net_success);
    }
}

TEST(FtpPasv, Answers)
{
    const struct {
        std::string text;
        bool ok;
        std::string address;
        int port;
    } rows[] = {
        {"Entering Passive Mode (10,0,0,5,1,4)\r", true, "10.0.0.5", 260},
        {"Entering Passive Mode (127,0,0,1,255,255).", true, "127.0.0.1", 65535},
        {"Entering Passive Mode 10,0,0,5,1,4\r", false, "", 0},
        {"Entering Passive Mode (10,0,0,5,1)\r", false, "", 0},
        {"Entering Passive Mode (10,0,0,256,1,4)\r", false, "", 0},
        {"Entering Passive Mode (10,0,0,5,1,1000)\r", false, "", 0},
        {"Entering Passive Mode (1,2,3,4,5,", false, "", 0},
        {"", false, "", 0},
        {"Mode (1,2) then (10,0,0,5,1,4)", true, "10.0.0.5", 260},
        {"Mode (1,2,3,4,5,6 (10,0,0,5,1,4)", true, "10.0.0.5", 260},
        {"Mode (1234,0,0,5,1,4)", false, "", 0},
        // A reply as long as the reply limit, every piece a false start.
        {[] {
             std::string text;
             while (text.size() < ftp::c_ftp_reply_limit)
                 text += " (1,2,3,4,5";
             return text;
         }(),
         false, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto endpoint = ftp::parse_pasv_answer(row.text);
        ASSERT_EQ(endpoint.has_value(), row.ok);
        if (!row.ok)
            continue;
        const auto& a = endpoint->address;
        EXPECT_EQ(std::to_string(a[0]) + "." + std::to_string(a[1]) + "." +
                      std::to_string(a[2]) + "." + std::to_string(a[3]),
                  row.address);
        EXPECT_EQ(endpoint->port, row.port);
    }
}

}  // namespace
