// Scrambling of stored passwords.
#pragma once

#include "wyn_faces.h"

namespace wyn {

// Start-up form: nothing can be stored yet.
class wyn_security_storage : public wyn_security_storage_face {
public:
    bool crypt(const std::string&, const std::string&, std::string& out) override
    {
        out.clear();
        return false;
    }
    bool decrypt(const std::string&, const std::string&, std::string& out) override
    {
        out.clear();
        return false;
    }
};

}  // namespace wyn
