// The server connection record that the connection dialog edits and the network file
// systems store and connect with.
#pragma once

#include <cstdint>
#include <string>

namespace wyn::net {

enum wyn_net_protocol : std::int32_t {
    protocol_none = 0,
    protocol_ftp = 1,
    protocol_ssh = 2,
    protocol_ftps = 3,
    protocol_sftp = 4,
    protocol_webdav = 5,
    protocol_http = 6,
    protocol_https = 7,
};

// A saved or typed server connection. The defaults describe an anonymous FTP login.
class wyn_net_server_info {
public:
    wyn_net_server_info() = default;
    wyn_net_server_info(const wyn_net_server_info&) = default;
    wyn_net_server_info& operator=(const wyn_net_server_info&) = default;
    ~wyn_net_server_info() = default;

    // The login to connect with: `user` and `password` only when `enable_password` is set,
    // else empty, which the network file systems turn into their anonymous login.
    const std::string& get_user() const { return enable_password ? user : empty_text(); }
    const std::string& get_password() const
    {
        return enable_password ? password : empty_text();
    }

    wyn_net_protocol protocol = protocol_none;
    std::string caption;
    std::string host;
    std::uint16_t port = 21;
    std::string user = "ftp";
    std::string password = "ftp";
    bool enable_password = false;
    bool enable_ssl = false;

private:
    static const std::string& empty_text()
    {
        static const std::string empty;
        return empty;
    }
};

}  // namespace wyn::net
