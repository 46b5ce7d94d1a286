/*
 * Converts text between UTF-8 strings and wide strings that hold one code point per wchar_t, which
 * relies on wchar_t being 32 bits wide. Decoding walks the bytes through utf8_sequence, which also
 * rejects malformed input; encoding builds one to four bytes from each value. Neither direction
 * reports an error: what is not a valid code point becomes U+FFFD.
 */
#include "wyn_unicode.h"

#include <cstdint>

namespace wyn {

namespace {

constexpr char32_t c_replacement = 0xFFFD;

}  // namespace

// Returns the number of bytes used, or 0 for a bad or cut-off sequence, when out may hold a
// partial value. left must be at least 1, since p[0] is read unchecked. E2 82 AC gives 0x2, then
// 0x82, then 0x20AC with length 3.
std::size_t utf8_sequence(const unsigned char* p, std::size_t left, char32_t& out)
{
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, out = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, out = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, out = lead & 0x07;
    } else {
        return 0;
    }
    if (left < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        out = (out << 6) | (p[i] & 0x3F);
    }
    // Rejects surrogates, values past the Unicode range and overlong forms: C0 80 decodes to 0,
    // below the two-byte minimum of 0x80.
    if (out < minimum || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
    return length;
}

std::wstring wyn_to_unicode(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    while (left) {
        char32_t code = 0;
        std::size_t length = utf8_sequence(p, left, code);
        if (!length) {
            // Steps over just the one bad byte, so a valid character right after it is still
            // decoded.
            code = c_replacement;
            length = 1;
        }
        out.push_back(static_cast<wchar_t>(code));
        p += length;
        left -= length;
    }
    return out;
}

std::string unicode_to_wyn(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wide : text) {
        auto code = static_cast<std::uint32_t>(wide);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = c_replacement;
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

}  // namespace wyn
