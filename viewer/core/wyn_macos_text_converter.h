// Text converters: bytes of one encoding to wide strings of UTF-32 code points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "viewer/core/wyn_viewer_types.h"

namespace wyn::viewer {

// Stands in the converted text for a byte (or a UTF-16/UTF-32 unit) that is invalid in the
// encoding; the decoders show it as WYN_WRONG_CHAR_REPLACE.
inline constexpr wchar_t c_invalid_char = static_cast<wchar_t>(-1);

// Appends the characters of `count` bytes in `charset` (an iconv name) to `out`, each invalid
// or unfinished unit of `unit` bytes as `c_invalid_char`, the conversion resuming right after
// it. False when iconv does not know the charset. Any thread.
bool convert_charset(std::string_view charset, unsigned unit, const char* data, std::uint64_t count,
                     std::wstring& out);

class wyn_text_converter : public std::enable_shared_from_this<wyn_text_converter> {
public:
    virtual ~wyn_text_converter() = default;
    // False for an encoding the converter does not know.
    virtual bool init(wyn_encoding_type_t type) = 0;
    // Appends the characters of `count` bytes to `out`, each invalid byte (unit) as
    // `c_invalid_char`; `consumed` becomes `count`. False when `data` is null or `init` did
    // not succeed. Any thread, several at once.
    virtual bool convert(const char* data, std::uint64_t count, std::uint64_t& consumed,
                         std::wstring& out) const = 0;
};

// Converts through glibc's iconv. A conversion descriptor carries state, so every thread
// uses descriptors of its own.
class wyn_macos_text_converter : public wyn_text_converter {
public:
    bool init(wyn_encoding_type_t type) override;
    bool convert(const char* data, std::uint64_t count, std::uint64_t& consumed,
                 std::wstring& out) const override;

private:
    const char* charset_ = nullptr;
    // Bytes of one code unit: 2 for UTF-16, 4 for UTF-32, else 1.
    unsigned unit_ = 1;
    // Bytes below 0x80 are the ASCII characters, so such text needs no conversion.
    bool ascii_compatible_ = true;
};

}  // namespace wyn::viewer
