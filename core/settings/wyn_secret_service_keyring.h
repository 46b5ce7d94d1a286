// The keyring of the desktop session, reached through the Secret Service on the session bus.
#pragma once

#include <atomic>

#include "core/settings/wyn_keyring.h"

namespace wyn {

// Items carry the attributes "service" and "account" under the schema of this program and go
// to the session's default collection. A locked collection makes the Secret Service ask the
// user to unlock it; the call waits for that answer.
class wyn_secret_service_keyring : public wyn_keyring {
public:
    bool available() override;
    bool store(const std::string& service, const std::string& account,
               const std::string& secret) override;
    bool lookup(const std::string& service, const std::string& account,
                std::string& secret) override;
    bool erase(const std::string& service, const std::string& account) override;

private:
    // Logged once per object, so a session without a keyring costs one line, not one a call.
    std::atomic<bool> reported_unavailable_{false};
};

}  // namespace wyn
