// The answer to PASV: the IPv4 address and port the server listens on for the data connection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace wyn::net::ftp {

struct wyn_ftp_pasv_endpoint {
    std::array<std::uint8_t, 4> address{};
    std::uint16_t port = 0;
};

// Reads the six numbers "(h1,h2,h3,h4,p1,p2)" after a blank in the text of a 227 reply;
// nothing when they are missing or one of them does not fit a byte.
std::optional<wyn_ftp_pasv_endpoint> parse_pasv_answer(const std::string& text);

}  // namespace wyn::net::ftp
