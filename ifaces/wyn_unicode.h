// UTF-8 strings of the core and wide strings of UTF-32 code points.
#pragma once

#include <cstddef>
#include <string>

namespace wyn {

// Each valid UTF-8 sequence becomes its code point; each byte of an invalid one becomes
// U+FFFD.
std::wstring wyn_to_unicode(const std::string& text);
// The length of the valid UTF-8 sequence at `p` (within `left` bytes, at least 1) and its
// code point; 0 when the bytes there are no valid sequence (overlong forms, surrogates and
// values past U+10FFFF are not).
std::size_t utf8_sequence(const unsigned char* p, std::size_t left, char32_t& code);
// Code points outside Unicode (surrogates, above U+10FFFF) become U+FFFD.
std::string unicode_to_wyn(const std::wstring& text);

}  // namespace wyn
