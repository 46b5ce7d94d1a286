// Checks shared by the saved-connection tests: what the options hold under "net_connections"
// and that no form of a password is found in them, in a settings file or in the log.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "core/settings/wyn_crypt.h"
#include "packers/jup_net/wyn_net_shortcut_provider.h"
#include "support/test_support.h"
#include "wyn_faces.h"

namespace jup_test {

// Every value under "net_connections", as "child.key=value".
inline std::vector<std::string> stored_values(wyn::wyn_options_face& options)
{
    const std::string root = wyn::net::c_net_connections_key;
    std::vector<std::string> out;
    std::list<std::string> children;
    options.get_entries(root, children);
    for (const auto& child : children) {
        std::list<std::string> keys;
        const std::string prefix = root + "." + child;
        options.get_entries(prefix, keys);
        for (const auto& key : keys)
            out.push_back(child + "." + key + "=" + options.get_string(prefix + "." + key, "?"));
    }
    return out;
}

inline std::string hex_of(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The password as typed, as the options' scramble writes it, its hex and the plain XOR form.
inline std::vector<std::string> password_forms(const std::string& password)
{
    return {
        password, wyn::crypt::crypt_wyn_string(password), hex_of(password),
        wyn::crypt::xor_cryptor::crypt_wyn_string(password, wyn::crypt::crypt_operation_scramble)};
}

// No form of `password` in `text` (a settings file, say).
inline void expect_no_password_in(const std::string& text, const std::string& password)
{
    for (const auto& form : password_forms(password))
        EXPECT_EQ(text.find(form), std::string::npos) << form;
}

// No form of `password` in the saved connections of `options` or in the test log.
inline void expect_no_password_anywhere(wyn::wyn_options_face& options, const std::string& password)
{
    for (const auto& value : stored_values(options)) expect_no_password_in(value, password);
    for (const auto& line : test_log().lines()) expect_no_password_in(line, password);
}

}  // namespace jup_test
