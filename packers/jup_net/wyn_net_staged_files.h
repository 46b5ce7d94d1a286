// The temporary files that uploads left on a server: a staged file that could not be removed
// after its upload failed (the connection was gone) is recorded per server (session key), and
// the next session of that server removes it once it has logged in.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace wyn::net {

class wyn_net_staged_files {
public:
    // `remote` (a path on the server) was left behind on `key`'s server.
    void leave(const std::string& key, const std::string& remote);
    // The staged files left behind on `key`'s server, no longer recorded.
    std::set<std::string> take_left(const std::string& key);

private:
    std::mutex mutex_;
    std::map<std::string, std::set<std::string>> left_;
};

}  // namespace wyn::net
