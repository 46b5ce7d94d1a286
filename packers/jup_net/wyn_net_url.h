// Network URLs: protocol://[user[:password]@]host[:port][/path]. Splitting, building, the
// session key of a server and the folder/name split of a remote path. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "wyn_net_faces.h"

namespace wyn::net::url {

// The protocol of a lower-case name; throws wyn_exception 1003
// "URL parser: invalid protocol name" for any other name, also an upper-case one.
wyn_net_protocol parse_protocol(const std::string& name);
// The protocol's name; "???" outside the table.
std::string get_protocol_string(int protocol);
// The protocol's default port; 0 outside the table.
std::uint16_t get_default_port(int protocol);

// Splits a URL; absent (null) outputs are skipped. `protocol` is set to 0 first; a string
// that is not a URL writes nothing else. The authority runs to the first "/" after "://";
// its last "@" ends the user information, whose first ":" separates user and password; a
// trailing ":digits" is the port (else the protocol's default); a missing or lone "/" path
// is the root "/". Throws 1003 for a protocol name outside the table.
void split(const std::string& url, int* protocol, std::string* user, std::string* password,
           std::string* host, std::uint16_t* port, std::string* path);
// The server record of a typed URL: caption = host, password switch on, TLS off.
wyn_net_server_info split(const std::string& url);
// protocol://[user[:password]@]host[:port][folder][/name]; empty for protocol 0. The port
// only when it is not the default; the password only with a user.
std::string build(int protocol, const std::string& user, const std::string& password,
                  const std::string& host, std::uint16_t port, const std::string& folder,
                  const std::string& name);
// protocol://[user@]host[:port] of the path's server; empty when the path is not a URL.
std::string get_session_url(const std::string& path);
// Folder and name of a remote path: "/a/b" gives "/a" and "b", "/a" gives "/" and "a".
void split_path(const std::string& path, std::string* folder, std::string* name);

}  // namespace wyn::net::url
