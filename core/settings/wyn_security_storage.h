// Turns secrets into text that can be kept in the options file, and back.
#pragma once

#include "wyn_faces.h"

namespace wyn {

// The chained scramble of `wyn::crypt` behind the registry's face. Stateless: any thread may
// call it. The key argument of both operations is not used.
class wyn_security_storage : public wyn_security_storage_face {
public:
    ~wyn_security_storage() override = default;

    // `out` becomes the stored form of `plain`; always true.
    bool crypt(const std::string& key, const std::string& plain, std::string& out) override;
    // `out` becomes the secret again. Text that is not pairs of hex digits answers false with
    // an empty `out` and one log line, so a damaged options file costs one password, not the
    // network plug-in.
    bool decrypt(const std::string& key, const std::string& stored, std::string& out) override;
};

}  // namespace wyn
