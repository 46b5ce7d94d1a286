/*
 * Converts the bytes of a row to display text and counts the resulting characters without building
 * the text where the encoding allows it. wyn_decoder_man picks a decoder by encoding; the UTF and
 * code page decoders convert through a converter made in their constructor, then pass the text
 * through process_special_symbols. measure has to agree with decode for the same bytes, so a
 * change to how tabs, control characters or invalid bytes are shown must be made in both.
 */
#include "viewer/core/wyn_viewer_decoder.h"

#include <array>
#include <cstring>

#include "wyn_unicode.h"

namespace wyn::viewer {

// Appends to bytes without clearing it. When there is no concrete line break it returns false and
// leaves symbol_size and little_endian as the caller set them.
bool wyn_viewer_decoder::get_line_break_raw(std::vector<unsigned char>& bytes,
                                            unsigned& symbol_size, bool& little_endian) const
{
    switch (line_break_) {
        case line_break_crlf:
            bytes.push_back(WYN_VIEWER_CR);
            bytes.push_back(WYN_VIEWER_LF);
            break;
        case line_break_lf:
            bytes.push_back(WYN_VIEWER_LF);
            break;
        case line_break_cr:
            bytes.push_back(WYN_VIEWER_CR);
            break;
        default:
            return false;
    }
    const auto type = get_decoder_type();
    symbol_size = (type == encoding_utf16_be || type == encoding_utf16_le)   ? 2
                  : (type == encoding_utf32_be || type == encoding_utf32_le) ? 4
                                                                             : 1;
    // Single-byte encodings also report little-endian; with a symbol size of 1 there is no
    // padding, so the value has no effect on them.
    little_endian = type != encoding_utf16_be && type != encoding_utf32_be;
    return true;
}

bool wyn_viewer_decoder::get_line_break_symbols(std::vector<unsigned char>& bytes) const
{
    std::vector<unsigned char> raw;
    unsigned symbol_size = 1;
    bool little_endian = true;
    if (!get_line_break_raw(raw, symbol_size, little_endian)) return false;
    // Pads each character with zeros to the symbol size, before it for big-endian and after it for
    // little-endian. CR LF becomes 00 CR 00 LF in UTF-16 BE and CR 00 LF 00 in UTF-16 LE.
    for (const unsigned char c : raw) {
        if (!little_endian) bytes.insert(bytes.end(), symbol_size - 1, 0);
        bytes.push_back(c);
        if (little_endian) bytes.insert(bytes.end(), symbol_size - 1, 0);
    }
    return true;
}

// The slow but general way: decode and count. A failed decode leaves the text empty and so
// measures 0.
std::uint64_t wyn_viewer_decoder::measure(const char* data, std::uint64_t count) const
{
    std::wstring text;
    decode(data, count, text);
    return text.size();
}

void wyn_viewer_decoder::process_special_symbols(const std::wstring& in, std::wstring& out)
{
    // CR, LF and tab are tested before the general check because they are below 32 too and would
    // otherwise get the replacement for control characters.
    for (const wchar_t c : in) {
        if (c == WYN_VIEWER_CR || c == WYN_VIEWER_LF)
            out.push_back(L' ');
        else if (c == L'\t')
            out += WYN_TABSTOP_REPLACE;
        else if (c < 32)
            out += WYN_WRONG_CHAR_REPLACE;
        else
            out.push_back(c);
    }
}

bool wyn_viewer_decoder_ascii::decode(const char* data, std::uint64_t count,
                                      std::wstring& out) const
{
    if (!data) return false;
    thread_local std::wstring text;
    text.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        // Tabs and line ends fall outside this range, so they are replaced here and never reach
        // the tab expansion. That is why this class can measure a row as its byte count, which
        // holds as long as the replacement is a single character.
        if (byte >= 0x20 && byte <= 0x7F)
            text.push_back(static_cast<wchar_t>(byte));
        else
            text += WYN_WRONG_CHAR_REPLACE;
    }
    process_special_symbols(text, out);
    return true;
}

// The converter may be null when none exists for the type; decode then returns false and measure
// returns 0.
wyn_viewer_decoder_utf::wyn_viewer_decoder_utf(wyn_line_break_t line_break,
                                               wyn_encoding_type_t type)
    : wyn_viewer_decoder(line_break),
      type_(type),
      converter_(wyn_decoder_man().create_converter(type))
{
}

unsigned wyn_viewer_decoder_utf::get_min_symbol_size() const
{
    if (type_ == encoding_utf16_be || type_ == encoding_utf16_le) return 2;
    if (type_ == encoding_utf32_be || type_ == encoding_utf32_le) return 4;
    return 1;
}

bool wyn_viewer_decoder_utf::decode(const char* data, std::uint64_t count, std::wstring& out) const
{
    if (!converter_) return false;
    // Rows are decoded by the million in a search: the scratch text keeps its memory.
    thread_local std::wstring text;
    text.clear();
    // The consumed count is required by convert but not used: each call stands alone, and nothing
    // is carried over to the next row.
    std::uint64_t consumed = 0;
    if (!converter_->convert(data, count, consumed, text)) return false;
    process_special_symbols(text, out);
    return true;
}

std::uint64_t wyn_viewer_decoder_utf::measure(const char* data, std::uint64_t count) const
{
    if (!converter_ || !data) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::uint64_t width = 0;
    switch (type_) {
        case encoding_euc_japanese:
        case encoding_jis_japanese:
            // One character can take several bytes in these encodings, so the row is really
            // decoded to count it.
            return wyn_viewer_decoder::measure(data, count);
        case encoding_utf8:
            for (std::uint64_t i = 0; i < count;) {
                // Eight bytes at a time while they are ASCII without a tab.
                if (count - i >= 8) {
                    std::uint64_t word;
                    // memcpy reads the word from an address that need not be aligned.
                    std::memcpy(&word, p + i, 8);
                    // The XOR turns each tab byte into zero, and the next expression is nonzero
                    // exactly when some byte is zero. For a tab, 09 ^ 09 = 00, and 00 - 01 leaves
                    // the top bit set; for 'A', 41 ^ 09 = 48, whose top bit stays clear. Byte
                    // order does not matter.
                    const std::uint64_t tabs = word ^ 0x0909090909090909ull;
                    const bool has_tab =
                        ((tabs - 0x0101010101010101ull) & ~tabs & 0x8080808080808080ull) != 0;
                    if (!(word & 0x8080808080808080ull) && !has_tab) {
                        width += 8;
                        i += 8;
                        continue;
                    }
                }
                if (p[i] < 0x80) {
                    // With four spaces for a tab, the row "a", tab, "b" measures 1 + 4 + 1 = 6.
                    width += p[i] == '\t' ? WYN_TABSTOP_REPLACE.size() : 1;
                    ++i;
                    continue;
                }
                char32_t code = 0;
                const std::size_t length =
                    wyn::utf8_sequence(p + i, static_cast<std::size_t>(count - i), code);
                ++width;
                // A length of 0 still advances by one byte, so the loop always ends and that byte
                // counts as one character.
                i += length ? length : 1;
            }
            return width;
        case encoding_utf16_be:
        case encoding_utf16_le: {
            const bool big = type_ == encoding_utf16_be;
            for (std::uint64_t i = 0; i < count;) {
                // A single byte left over at the end counts as one character.
                if (count - i < 2) return width + 1;
                const unsigned unit = big ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
                i += 2;
                // A high surrogate followed by a low one counts as one character. In
                // little-endian, 41 00 3D D8 00 DE measures 2: the letter and one pair. Without a
                // matching low unit, only the high one is consumed, and the next unit is measured
                // on its own.
                if (unit >= 0xD800 && unit <= 0xDBFF && count - i >= 2) {
                    const unsigned low = big ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
                    if (low >= 0xDC00 && low <= 0xDFFF) i += 2;
                }
                width += unit == '\t' ? WYN_TABSTOP_REPLACE.size() : 1;
            }
            return width;
        }
        case encoding_utf32_be:
        case encoding_utf32_le:
            // An incomplete group at the end counts as one character, so 6 bytes measure 2. The
            // length check comes first in the tab test and keeps it from reading beyond the row.
            for (std::uint64_t i = 0; i < count; i += 4) {
                const bool tab =
                    count - i >= 4 &&
                    (type_ == encoding_utf32_be
                         ? p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == '\t'
                         : p[i] == '\t' && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 0);
                width += tab ? WYN_TABSTOP_REPLACE.size() : 1;
            }
            return width;
        default:
            // The remaining encodings are single-byte code pages: one character per byte, except
            // for tabs.
            for (std::uint64_t i = 0; i < count; ++i)
                width += p[i] == '\t' ? WYN_TABSTOP_REPLACE.size() : 1;
            return width;
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

struct encoding_entry {
    wyn_encoding_type_t type;
    const char* name;
};

// The order here is the order in which enum_decoder_types lists the encodings. encoding_auto is
// absent, so it has no name. A new entry also needs a larger array size and a matching range in
// create_decoder.
constexpr std::array<encoding_entry, 15> c_encodings{{
    {encoding_ascii, "ASCII"},
    {encoding_utf8, "UTF-8"},
    {encoding_utf16_be, "UTF-16 BE"},
    {encoding_utf16_le, "UTF-16 LE"},
    {encoding_utf32_be, "UTF-32 BE"},
    {encoding_utf32_le, "UTF-32 LE"},
    {encoding_iso_latin1, "ISO Latin 1"},
    {encoding_iso_latin2, "ISO Latin 2"},
    {encoding_windows_latin2, "Windows Latin2"},
    {encoding_windows_cyrillic, "Windows Cyrillic"},
    {encoding_windows_latin1, "Windows Latin1"},
    {encoding_windows_greek, "Windows Greek"},
    {encoding_windows_turkish, "Windows Turkish"},
    {encoding_euc_japanese, "EUC japanese"},
    {encoding_jis_japanese, "JIS japanese"},
}};

}  // namespace

bool wyn_decoder_man::enum_decoder_types(std::vector<wyn_encoding_type_t>& list) const
{
    list.clear();
    for (const auto& e : c_encodings) list.push_back(e.type);
    return true;
}

std::string wyn_decoder_man::get_decoder_name(wyn_encoding_type_t type) const
{
    for (const auto& e : c_encodings)
        if (e.type == type) return e.name;
    return {};
}

std::shared_ptr<wyn_viewer_decoder> wyn_decoder_man::create_decoder(
    wyn_encoding_type_t type, wyn_line_break_t line_break) const
{
    if (type == encoding_ascii) return std::make_shared<wyn_viewer_decoder_ascii>(line_break);
    // These range checks rely on the numeric order of the enumeration: the UTF values must stay
    // contiguous, and so must the code pages from ISO Latin 1 to JIS. Automatic or unknown values
    // match no branch and give null.
    if (type >= encoding_utf8 && type <= encoding_utf32_le)
        return std::make_shared<wyn_viewer_decoder_utf>(line_break, type);
    if (type >= encoding_iso_latin1 && type <= encoding_jis_japanese)
        return std::make_shared<wyn_viewer_decoder_cp>(line_break, type);
    return nullptr;
}

bool wyn_decoder_man::enum_line_breaks(std::vector<wyn_line_break_t>& list) const
{
    list = {line_break_cr, line_break_lf, line_break_crlf};
    return true;
}

std::string wyn_decoder_man::get_line_break_name(wyn_line_break_t line_break) const
{
    switch (line_break) {
        case line_break_cr:
            return "mac(CR)";
        case line_break_lf:
            return "Unix(LF)";
        case line_break_crlf:
            return "Windows (CRLF)";
        default:
            return {};
    }
}

std::shared_ptr<wyn_text_converter> wyn_decoder_man::create_converter(
    wyn_encoding_type_t type) const
{
    auto converter = std::make_shared<wyn_macos_text_converter>();
    // Each call makes a fresh converter; one that cannot be initialised for the type is dropped
    // and null returned.
    if (!converter->init(type)) return nullptr;
    return converter;
}

}  // namespace wyn::viewer
