/*
 * Keeps a set of remote paths per server key under one mutex; taking a key's set also erases it,
 * so one caller gets each recorded batch.
 */
#include "packers/jup_net/wyn_net_staged_files.h"

namespace wyn::net {

void wyn_net_staged_files::leave(const std::string& key, const std::string& remote)
{
    std::lock_guard lock(mutex_);
    left_[key].insert(remote);
}

std::set<std::string> wyn_net_staged_files::take_left(const std::string& key)
{
    std::lock_guard lock(mutex_);
    const auto it = left_.find(key);
    if (it == left_.end())
        return {};
    auto out = std::move(it->second);
    left_.erase(it);
    return out;
}

}  // namespace wyn::net
