/*
 * Adapts the functions of wyn::crypt to the storage interface; only decrypting can report failure,
 * and that result goes straight to the caller.
 */
#include "core/settings/wyn_security_storage.h"

#include "core/settings/wyn_crypt.h"

namespace wyn {

bool wyn_security_storage::crypt(const std::string&, const std::string& plain, std::string& out)
{
    out = crypt::crypt_wyn_string(plain);
    return true;
}

bool wyn_security_storage::decrypt(const std::string&, const std::string& stored,
                                   std::string& out)
{
    return crypt::decrypt_wyn_string(stored, out);
}

}  // namespace wyn
