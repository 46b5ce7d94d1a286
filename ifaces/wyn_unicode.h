// UTF-8 strings of the core and wide strings of UTF-32 code points.
#pragma once

#include <string>

namespace wyn {

// Each valid UTF-8 sequence becomes its code point; each byte of an invalid one becomes
// U+FFFD.
std::wstring wyn_to_unicode(const std::string& text);
// Code points outside Unicode (surrogates, above U+10FFFF) become U+FFFD.
std::string unicode_to_wyn(const std::wstring& text);

}  // namespace wyn
