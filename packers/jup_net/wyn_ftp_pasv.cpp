#include "packers/jup_net/wyn_ftp_pasv.h"

#include <string_view>

namespace wyn::net::ftp {

namespace {

// "h1,h2,h3,h4,p1,p2)" at the start of `s`, each number of one to three digits.
std::optional<std::array<int, 6>> six_numbers(std::string_view s)
{
    std::array<int, 6> numbers{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::size_t digits = 0;
        int value = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 3) {
            value = value * 10 + (s[pos++] - '0');
            ++digits;
        }
        const char end = i + 1 < numbers.size() ? ',' : ')';
        if (digits == 0 || pos == s.size() || s[pos] != end)
            return std::nullopt;
        ++pos;
        numbers[i] = value;
    }
    return numbers;
}

}  // namespace

std::optional<wyn_ftp_pasv_endpoint> parse_pasv_answer(const std::string& text)
{
    // The first " (" that the six numbers follow; a scan, linear in the reply's length.
    std::optional<std::array<int, 6>> numbers;
    for (auto open = text.find(" ("); open != std::string::npos && !numbers;
         open = text.find(" (", open + 1))
        numbers = six_numbers(std::string_view(text).substr(open + 2));
    if (!numbers)
        return std::nullopt;
    for (int number : *numbers)
        if (number > 255)
            return std::nullopt;
    wyn_ftp_pasv_endpoint endpoint;
    for (std::size_t i = 0; i < 4; ++i)
        endpoint.address[i] = static_cast<std::uint8_t>((*numbers)[i]);
    endpoint.port = static_cast<std::uint16_t>((*numbers)[4] * 256 + (*numbers)[5]);
    return endpoint;
}

}  // namespace wyn::net::ftp
