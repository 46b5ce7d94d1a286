#include "packers/jup_net/wyn_ftp_pasv.h"

#include <regex>

namespace wyn::net::ftp {

std::optional<wyn_ftp_pasv_endpoint> parse_pasv_answer(const std::string& text)
{
    static const std::regex pasv_answer_expr(
        R"( \((\d{1,3}),(\d{1,3}),(\d{1,3}),(\d{1,3}),(\d{1,3}),(\d{1,3})\))");
    std::smatch match;
    if (!std::regex_search(text, match, pasv_answer_expr))
        return std::nullopt;
    std::array<int, 6> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = std::stoi(match[i + 1].str());
        if (numbers[i] > 255)
            return std::nullopt;
    }
    wyn_ftp_pasv_endpoint endpoint;
    for (std::size_t i = 0; i < 4; ++i)
        endpoint.address[i] = static_cast<std::uint8_t>(numbers[i]);
    endpoint.port = static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
    return endpoint;
}

}  // namespace wyn::net::ftp
