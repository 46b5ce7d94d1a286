/*
 * Turns a password into storable text and back. crypt_wyn_string scrambles the bytes and then
 * writes them as hex; decrypt_wyn_string undoes the two steps in the opposite order and stops at
 * the hex step when the text is malformed. Nothing is kept between calls.
 */
#include "core/settings/wyn_crypt.h"

#include "wyn_log.h"

namespace wyn::crypt {

namespace {

// The chain's first value. Changing it makes every stored password unreadable.
constexpr unsigned char c_scramble_start_byte = 0xA7;

constexpr char c_hex_digits[] = "0123456789abcdef";

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// One loop serves both directions, since XOR with the same chain value undoes itself. The bytes 41
// 42 become e6 a4: 41 ^ a7 = e6, the chain goes on from e6 + 0, and 42 ^ e6 = a4. Unscrambling
// feeds the same e6 into the chain and so gets 41 42 back.
void xor_cryptor::crypt_xor(std::string& data, crypt_operation_t operation)
{
    unsigned char chain = c_scramble_start_byte;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto in = static_cast<unsigned char>(data[i]);
        const auto out = static_cast<unsigned char>(in ^ chain);
        // The chain always continues from the scrambled byte, whichever way we go.
        const unsigned char scrambled = operation == crypt_operation_scramble ? out : in;
        // The position counts modulo 128 and the sum wraps at 256.
        chain = static_cast<unsigned char>(scrambled + (i & 127));
        data[i] = static_cast<char>(out);
    }
}

std::string xor_cryptor::crypt_wyn_string(const std::string& input, crypt_operation_t operation)
{
    std::string data = input;
    crypt_xor(data, operation);
    return data;
}

std::string string_hex_packer::pack_string(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Without the cast a byte of 0x80 or more could be negative and index outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        text += c_hex_digits[byte >> 4];
        text += c_hex_digits[byte & 0x0f];
    }
    return text;
}

bool string_hex_packer::unpack_string(const std::string& text, std::string& bytes)
{
    // `text` and `bytes` must be different strings, or this would empty the input as well.
    bytes.clear();
    std::string decoded;
    decoded.reserve(text.size() / 2);
    // An odd length skips the loop, which keeps text[i + 1] in range. Empty text is well formed
    // and gives empty bytes.
    bool well_formed = text.size() % 2 == 0;
    for (std::size_t i = 0; well_formed && i < text.size(); i += 2) {
        const int high = hex_digit_value(text[i]);
        const int low = hex_digit_value(text[i + 1]);
        well_formed = high >= 0 && low >= 0;
        if (well_formed)
            decoded += static_cast<char>(high * 16 + low);
    }
    if (!well_formed) {
        // The text may be a password typed into the options file by hand: never show it.
        WYN_LOG(0) << "security storage: a stored value is not hex text and reads as empty";
        return false;
    }
    bytes = std::move(decoded);
    return true;
}

bool string_hex_packer::pack_wyn_string(const std::string& input, std::string& output,
                                        pack_operation_t operation)
{
    if (operation == pack_operation_from_hex)
        return unpack_string(input, output);
    output = pack_string(input);
    return true;
}

std::string crypt_wyn_string(const std::string& plain)
{
    std::string stored;
    string_hex_packer::pack_wyn_string(
        xor_cryptor::crypt_wyn_string(plain, crypt_operation_scramble), stored,
        pack_operation_to_hex);
    return stored;
}

// True says only that the text was well-formed hex, not that crypt_wyn_string made it.
bool decrypt_wyn_string(const std::string& stored, std::string& plain)
{
    std::string scrambled;
    if (!string_hex_packer::pack_wyn_string(stored, scrambled, pack_operation_from_hex)) {
        plain.clear();
        return false;
    }
    plain = xor_cryptor::crypt_wyn_string(scrambled, crypt_operation_unscramble);
    return true;
}

}  // namespace wyn::crypt
