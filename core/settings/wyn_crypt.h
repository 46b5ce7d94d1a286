// The chained single-byte scramble and the hex text that stored passwords are kept in.
// The scramble only keeps values from being read at a glance: it is not encryption.
#pragma once

#include <string>

namespace wyn::crypt {

enum crypt_operation_t {
    crypt_operation_scramble = 0,
    crypt_operation_unscramble = 1,
};

enum pack_operation_t {
    pack_operation_to_hex = 0,
    pack_operation_from_hex = 1,
};

// Each output byte is the input byte XOR a chain value that starts at a fixed byte and then
// continues from the scrambled byte. Values already stored by users depend on every detail of
// this chain, so it never changes.
class xor_cryptor {
public:
    // Scrambles or unscrambles `data` in place. Cannot fail.
    static void crypt_xor(std::string& data, crypt_operation_t operation);
    // `crypt_xor` applied to a copy of `input`.
    static std::string crypt_wyn_string(const std::string& input, crypt_operation_t operation);
};

class string_hex_packer {
public:
    // Two lower-case hex digits per byte.
    static std::string pack_string(const std::string& bytes);
    // Reads the text as pairs of hex digits (either case). Text of odd length or with a
    // character that is not a hex digit is refused: false, `bytes` empty and one log line
    // that shows nothing of the text.
    static bool unpack_string(const std::string& text, std::string& bytes);
    // `pack_string` or `unpack_string`; packing always answers true.
    static bool pack_wyn_string(const std::string& input, std::string& output,
                                pack_operation_t operation);
};

// Scrambles `plain` and returns its stored form: lower-case hex, twice as long as `plain`.
std::string crypt_wyn_string(const std::string& plain);

// Reads a stored form back. False, with `plain` empty, when `stored` is not well-formed hex.
bool decrypt_wyn_string(const std::string& stored, std::string& plain);

}  // namespace wyn::crypt
