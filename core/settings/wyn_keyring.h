// Where saved passwords live: a keyring of the desktop session, not the options file.
#pragma once

#include <memory>
#include <string>

#include "wyn_faces.h"

namespace wyn {

// Secrets kept by service (e.g. a server address) and account (e.g. a user name). Calls block
// for a round trip to the keyring and may come from any thread. No operation logs a secret.
// The program makes one for its run and registers it as the named service "keyring", where
// plug-ins find it.
class wyn_keyring : public wyn_service_base {
public:
    ~wyn_keyring() override = default;

    // True when a keyring answers now. Without one nothing is stored and the caller asks the
    // user for the password when it is needed.
    virtual bool available() = 0;
    // Keeps `secret` for the pair, replacing what was kept before. False when nothing was
    // stored (no keyring, or it refused).
    virtual bool store(const std::string& service, const std::string& account,
                       const std::string& secret) = 0;
    // True with the kept secret; false with `secret` empty when there is none or no keyring.
    virtual bool lookup(const std::string& service, const std::string& account,
                        std::string& secret) = 0;
    // True when a kept secret was removed; false when there was none or no keyring.
    virtual bool erase(const std::string& service, const std::string& account) = 0;
};

inline constexpr const char* c_keyring_service_name = "keyring";

// The keyring of the run; empty when none is registered.
inline std::shared_ptr<wyn_keyring> get_keyring()
{
    return std::static_pointer_cast<wyn_keyring>(
        get_services()->external_services.find_services(c_keyring_service_name));
}

}  // namespace wyn
