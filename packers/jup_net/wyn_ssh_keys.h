// What the SSH transport knows of keys: the server's host key as OpenSSH shows and stores it
// (type names, SHA256 fingerprints, known-hosts lines) and the user's own key files.
#pragma once

#include <string>
#include <vector>

namespace wyn::net::ssh::detail {

// A libssh2 host key type as OpenSSH names it in messages ("ED25519", "RSA", "ECDSA") and in
// known-hosts lines ("ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256"); empty names for a
// type libssh2 does not know.
struct host_key_names {
    std::string shown;
    std::string stored;
};
host_key_names host_key_type_names(int libssh2_type);

// "SHA256:" and the unpadded base64 of the SHA-256 of the key blob, as `ssh` prints it.
std::string sha256_fingerprint(const std::string& key_blob);
std::string base64_encode(const std::string& bytes);
// Padding and line breaks are allowed; anything that is not base64 gives an empty result.
std::string base64_decode(const std::string& text);

// How a known-hosts line names the server: "host", or "[host]:port" off port 22.
std::string known_host_name(const std::string& host, int port);

// The user's home folder ($HOME, else the password database's).
std::string home_directory();
std::string known_hosts_path();

// Appends `line` (ending in a newline) to the user's known hosts, making ~/.ssh (0700) and
// the file (0600) when they are missing. False when it could not be written whole.
bool append_known_host(const std::string& line);

// The user's key files that exist, in the order OpenSSH tries them: id_ed25519, id_ecdsa,
// id_rsa in ~/.ssh.
std::vector<std::string> user_key_files();
// Whether the private key file is protected by a passphrase (PEM "ENCRYPTED", or an OpenSSH
// key whose cipher is not "none"). A file that cannot be read counts as not protected.
bool key_file_is_encrypted(const std::string& path);

}  // namespace wyn::net::ssh::detail
