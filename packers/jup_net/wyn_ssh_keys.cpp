#include "packers/jup_net/wyn_ssh_keys.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libssh2.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace wyn::net::ssh::detail {

namespace {

constexpr std::size_t c_key_file_limit = 1 << 20;

std::string read_head(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text;
    if (!file)
        return text;
    text.resize(c_key_file_limit);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

bool write_all(int fd, const std::string& data)
{
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t step = ::write(fd, data.data() + written, data.size() - written);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += static_cast<std::size_t>(step);
    }
    return true;
}

}  // namespace

host_key_names host_key_type_names(int libssh2_type)
{
    switch (libssh2_type) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return {"RSA", "ssh-rsa"};
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return {"DSA", "ssh-dss"};
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return {"ECDSA", "ecdsa-sha2-nistp256"};
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return {"ECDSA", "ecdsa-sha2-nistp384"};
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return {"ECDSA", "ecdsa-sha2-nistp521"};
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return {"ED25519", "ssh-ed25519"};
    default:
        return {};
    }
}

std::string base64_encode(const std::string& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
    text.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return text;
}

std::string base64_decode(const std::string& text)
{
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text)
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
            clean.push_back(c);
    while (clean.size() % 4 != 0)
        clean.push_back('=');
    std::string bytes(3 * (clean.size() / 4), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(clean.data()),
                                       static_cast<int>(clean.size()));
    if (length < 0)
        return {};
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = 0;
    for (auto it = clean.rbegin(); it != clean.rend() && *it == '=' && padding < 2; ++it)
        ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

std::string sha256_fingerprint(const std::string& key_blob)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key_blob.data()), key_blob.size(), digest);
    std::string text = base64_encode(std::string(reinterpret_cast<char*>(digest), sizeof digest));
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return "SHA256:" + text;
}

std::string known_host_name(const std::string& host, int port)
{
    if (port == 22 || port <= 0)
        return host;
    return "[" + host + "]:" + std::to_string(port);
}

std::string home_directory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

std::string known_hosts_path()
{
    return home_directory() + "/.ssh/known_hosts";
}

bool append_known_host(const std::string& line)
{
    const std::string folder = home_directory() + "/.ssh";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(known_hosts_path().c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd == -1)
        return false;
    // A file whose last line has no end would join it with ours.
    std::string text = line;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n')
            text.insert(text.begin(), '\n');
    }
    const bool written = write_all(fd, text) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

std::vector<std::string> user_key_files()
{
    std::vector<std::string> found;
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const std::string path = home_directory() + "/.ssh/" + name;
        if (::access(path.c_str(), R_OK) == 0)
            found.push_back(path);
    }
    return found;
}

bool key_file_is_encrypted(const std::string& path)
{
    const std::string text = read_head(path);
    const std::string openssh_begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const auto begin = text.find(openssh_begin);
    if (begin == std::string::npos)
        return text.find("ENCRYPTED") != std::string::npos;
    const auto body = begin + openssh_begin.size();
    const auto end = text.find("-----END", body);
    if (end == std::string::npos)
        return false;
    const std::string blob = base64_decode(text.substr(body, end - body));
    // "openssh-key-v1\0", then the cipher's name as a 32-bit length and its bytes.
    const std::string magic("openssh-key-v1\0", 15);
    if (blob.compare(0, magic.size(), magic) != 0 || blob.size() < magic.size() + 4)
        return false;
    std::size_t length = 0;
    for (std::size_t i = 0; i < 4; ++i)
        length = (length << 8) | static_cast<unsigned char>(blob[magic.size() + i]);
    if (blob.size() < magic.size() + 4 + length)
        return false;
    return blob.substr(magic.size() + 4, length) != "none";
}

}  // namespace wyn::net::ssh::detail
