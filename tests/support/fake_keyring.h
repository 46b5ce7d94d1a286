// A keyring in memory for tests that need no session bus: keeps what it is given, or answers
// like a session without a keyring when `up` is false.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "core/settings/wyn_keyring.h"

namespace jup_test {

class fake_keyring : public wyn::wyn_keyring {
public:
    bool available() override { return up; }
    bool store(const std::string& service, const std::string& account,
               const std::string& secret) override
    {
        std::lock_guard lock(mutex);
        if (!up) return false;
        items[{service, account}] = secret;
        return true;
    }
    bool lookup(const std::string& service, const std::string& account,
                std::string& secret) override
    {
        std::lock_guard lock(mutex);
        secret.clear();
        const auto it = items.find({service, account});
        if (!up || it == items.end()) return false;
        secret = it->second;
        return true;
    }
    bool erase(const std::string& service, const std::string& account) override
    {
        std::lock_guard lock(mutex);
        return up && items.erase({service, account}) > 0;
    }

    bool up = true;
    std::mutex mutex;
    // (service, account) -> secret
    std::map<std::pair<std::string, std::string>, std::string> items;
};

}  // namespace jup_test
