/*
 * Takes network URLs apart and puts them together again, with one table of protocol names and
 * default ports behind both directions. Splitting first cuts the text into string parts, then
 * looks up the protocol and works out the port, and writes the outputs last, so a throw leaves
 * them untouched apart from the protocol, which is already set to none. The session URL is a split
 * followed by a build without password and path, so URLs that differ only in these share one key.
 */
#include "packers/jup_net/wyn_net_url.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "wyn_exception.h"

namespace wyn::net::url {

namespace {

struct protocol_row {
    const char* name;
    wyn_net_protocol protocol;
    std::uint16_t port;
};

// The lookups scan from the top and the first match wins; names are compared exactly, so they stay
// in lower case here.
constexpr protocol_row c_protocols[] = {
    {"ftp", protocol_ftp, 21},       {"ssh", protocol_ssh, 22},
    {"ftps", protocol_ftps, 990},    {"sftp", protocol_sftp, 22},
    {"webdav", protocol_webdav, 80}, {"http", protocol_http, 80},
    {"https", protocol_https, 443},
};

bool is_word(std::string_view text)
{
    // The unsigned char parameter matters: a negative char passed to isalnum would be undefined
    // behaviour.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_';
    });
}

bool is_digits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

struct url_parts {
    std::string protocol, user, password, host, port, path;
};

// False when `url` is not of the form name://authority[/path] with a non-empty host.
bool parse(const std::string& url, url_parts& parts)
{
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos || !is_word(std::string_view(url).substr(0, scheme_end)))
        return false;
    const auto authority_begin = scheme_end + 3;
    const auto path_begin = std::min(url.find('/', authority_begin), url.size());
    std::string_view authority(url.data() + authority_begin, path_begin - authority_begin);

    // Searching from the end lets a password contain the separator: u:p@q@host gives user u,
    // password p@q and host host.
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user_info = authority.substr(0, at);
        const auto colon = user_info.find(':');
        parts.user = std::string(user_info.substr(0, colon));
        if (colon != std::string_view::npos)
            parts.password = std::string(user_info.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }
    // Only digits after the last colon make a port; in host: or host:abc the colon stays part of
    // the host.
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && is_digits(authority.substr(colon + 1))) {
        parts.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
    }
    if (authority.empty())
        return false;
    parts.host = std::string(authority);
    parts.protocol = url.substr(0, scheme_end);
    parts.path = url.substr(path_begin);
    if (parts.path.empty())
        parts.path = "/";
    return true;
}

}  // namespace

wyn_net_protocol parse_protocol(const std::string& name)
{
    for (const auto& row : c_protocols)
        if (name == row.name)
            return row.protocol;
    throw wyn_exception(status_error_internal, "URL parser: invalid protocol name");
}

std::string get_protocol_string(int protocol)
{
    for (const auto& row : c_protocols)
        if (protocol == row.protocol)
            return row.name;
    return "???";
}

std::uint16_t get_default_port(int protocol)
{
    for (const auto& row : c_protocols)
        if (protocol == row.protocol)
            return row.port;
    return 0;
}

void split(const std::string& url, int* protocol, std::string* user, std::string* password,
           std::string* host, std::uint16_t* port, std::string* path)
{
    if (protocol)
        *protocol = protocol_none;
    url_parts parts;
    if (!parse(url, parts))
        return;
    const wyn_net_protocol parsed = parse_protocol(parts.protocol);
    // As a 32-bit number of which the low 16 bits count; more digits than that throw.
    const std::uint16_t port_number =
        parts.port.empty() ? get_default_port(parsed)
                           : static_cast<std::uint16_t>(std::stoi(parts.port) & 0xFFFF);
    if (protocol)
        *protocol = parsed;
    if (port)
        *port = port_number;
    if (user)
        *user = parts.user;
    if (password)
        *password = parts.password;
    if (host)
        *host = parts.host;
    if (path)
        *path = parts.path;
}

wyn_net_server_info split(const std::string& url)
{
    int protocol = protocol_none;
    std::string user, password, host;
    std::uint16_t port = 0;
    // The path is dropped, as the record describes a server. For text that is not a URL the record
    // has protocol none, an empty host and port 0.
    split(url, &protocol, &user, &password, &host, &port, nullptr);
    wyn_net_server_info info;
    info.protocol = static_cast<wyn_net_protocol>(protocol);
    info.caption = host;
    info.host = host;
    info.port = port;
    info.enable_password = true;
    info.user = user;
    info.password = password;
    info.enable_ssl = false;
    return info;
}

std::string build(int protocol, const std::string& user, const std::string& password,
                  const std::string& host, std::uint16_t port, const std::string& folder,
                  const std::string& name)
{
    if (protocol == protocol_none)
        return {};
    const std::uint16_t default_port = get_default_port(protocol);
    if (port == 0)
        port = default_port;
    std::string out = get_protocol_string(protocol) + "://";
    if (!user.empty()) {
        out += user;
        if (!password.empty())
            out += ":" + password;
        out += "@";
    }
    out += host;
    if (port != default_port)
        out += ":" + std::to_string(port);
    // The root folder adds nothing because the name brings its own slash; otherwise folder / and
    // name a would give //a.
    if (!folder.empty() && folder != "/")
        out += folder;
    if (!name.empty())
        out += "/" + name;
    return out;
}

std::string get_session_url(const std::string& path)
{
    int protocol = protocol_none;
    std::string user, host;
    std::uint16_t port = 0;
    split(path, &protocol, &user, nullptr, &host, &port, nullptr);
    if (protocol == protocol_none)
        return {};
    return build(protocol, user, {}, host, port, {}, {});
}

void split_path(const std::string& path, std::string* folder, std::string* name)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        if (folder)
            *folder = "/";
        if (name)
            name->clear();
        return;
    }
    // The name is copied before the folder is written, so the folder output may be the same string
    // as the path.
    const std::string tail = path.substr(slash + 1);
    // A slash at index 0 has no text before it, hence the explicit root. A trailing slash gives an
    // empty name: /a/ splits into /a and nothing.
    if (folder)
        *folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (name)
        *name = tail;
}

}  // namespace wyn::net::url
