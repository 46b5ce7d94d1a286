#include "viewer/core/wyn_encoding_guess.h"

#include <uchardet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "viewer/core/wyn_macos_text_converter.h"

namespace wyn::viewer {

namespace {

// The first bytes, in which 7-bit text is told from ASCII with control characters.
constexpr std::uint64_t c_header_size = 1024;

bool is_wide(wyn_encoding_type_t type)
{
    return type >= encoding_utf16_be && type <= encoding_utf32_le;
}

// The length of the byte-order mark at the start of the sample and its encoding; 0 without.
std::uint32_t byte_order_mark(const unsigned char* data, std::uint64_t count,
                              wyn_encoding_type_t& encoding)
{
    struct mark {
        const char* bytes;
        std::uint32_t length;
        wyn_encoding_type_t encoding;
    };
    // The UTF-32 LE mark FF FE 00 00 is tried before its prefix, the UTF-16 LE mark.
    static constexpr mark c_marks[] = {
        {"\x00\x00\xFE\xFF", 4, encoding_utf32_be}, {"\xFF\xFE\x00\x00", 4, encoding_utf32_le},
        {"\xEF\xBB\xBF", 3, encoding_utf8},         {"\xFE\xFF", 2, encoding_utf16_be},
        {"\xFF\xFE", 2, encoding_utf16_le},
    };
    for (const auto& m : c_marks) {
        if (count >= m.length && std::memcmp(data, m.bytes, m.length) == 0) {
            encoding = m.encoding;
            return m.length;
        }
    }
    return 0;
}

// UTF-32 or UTF-16 without a mark, told by where the zero bytes of mostly Latin text lie:
// every unit a code point, and at least half of them Latin letters (one non-zero low byte).
// encoding_auto when the sample is no such text.
wyn_encoding_type_t wide_without_mark(const unsigned char* p, std::uint64_t count)
{
    if (count < 4) return encoding_auto;
    for (const bool little : {true, false}) {
        const std::uint64_t units = count / 4;
        std::uint64_t latin = 0;
        bool valid = true;
        for (std::uint64_t i = 0; i < units && valid; ++i) {
            const unsigned char* u = p + 4 * i;
            const auto byte = [u](int k) { return static_cast<std::uint32_t>(u[k]); };
            const std::uint32_t code =
                little ? (byte(3) << 24 | byte(2) << 16 | byte(1) << 8 | byte(0))
                       : (byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
            valid = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
            latin += code != 0 && code < 0x100;
        }
        if (valid && units && latin * 2 >= units)
            return little ? encoding_utf32_le : encoding_utf32_be;
    }
    const std::uint64_t pairs = count / 2;
    std::uint64_t zero_high_le = 0;
    std::uint64_t zero_high_be = 0;
    for (std::uint64_t i = 0; i < pairs; ++i) {
        const unsigned char first = p[2 * i];
        const unsigned char second = p[2 * i + 1];
        zero_high_le += first != 0 && second == 0;
        zero_high_be += first == 0 && second != 0;
    }
    // The other position holds a zero in at most one unit in twenty (U+0100, U+4E00 ...).
    if (zero_high_le * 2 >= pairs && zero_high_be * 20 <= pairs) return encoding_utf16_le;
    if (zero_high_be * 2 >= pairs && zero_high_le * 20 <= pairs) return encoding_utf16_be;
    return encoding_auto;
}

bool is_seven_bit(const unsigned char* p, std::uint64_t count)
{
    return std::none_of(p, p + count, [](unsigned char c) { return c >= 0x80; });
}

bool has_control_byte(const unsigned char* p, std::uint64_t count)
{
    return std::any_of(p, p + count, [](unsigned char c) {
        return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
    });
}

// The charset uchardet names for the sample, in upper case; "" when it has no answer.
std::string detector_answer(const unsigned char* p, std::uint64_t count)
{
    const std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                         &uchardet_delete);
    if (!detector) return {};
    if (uchardet_handle_data(detector.get(), reinterpret_cast<const char*>(p),
                             static_cast<std::size_t>(count)) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    std::string answer = charset ? charset : "";
    for (char& c : answer) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return answer;
}

std::wstring decode_as(wyn_encoding_type_t type, const unsigned char* p, std::uint64_t count)
{
    std::wstring out;
    wyn_macos_text_converter converter;
    std::uint64_t consumed = 0;
    if (converter.init(type))
        converter.convert(reinterpret_cast<const char*>(p), count, consumed, out);
    return out;
}

// A C1 control: what an ISO code page has where its Windows sibling has printable characters.
bool is_c1_control(wchar_t c)
{
    return c >= 0x80 && c <= 0x9F;
}

// Whether `shown` (an entry's reading) equals `expected` (the detector's): where the answer
// has a C1 control, the entry may have a letter. With `prefix` only the characters both
// have, less the last few, which a cut character may have changed.
bool shows_the_same(const std::wstring& shown, const std::wstring& expected, bool prefix)
{
    std::size_t length = std::min(shown.size(), expected.size());
    if (prefix)
        length = length > 4 ? length - 4 : 0;
    else if (shown.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (shown[i] != expected[i] && !(is_c1_control(expected[i]) && shown[i] != c_invalid_char))
            return false;
    return true;
}

// The entry of the menu that shows the sample as `charset` does, where the answer shows a
// character at all (its C1 controls may be letters in the entry); encoding_auto when none.
wyn_encoding_type_t entry_decoding_the_same(const std::string& charset, const unsigned char* p,
                                            std::uint64_t count)
{
    // Most entries differ within the first few kilobytes: those are compared first.
    constexpr std::uint64_t c_first_part = 4096;
    const std::uint64_t first = std::min(count, c_first_part);
    std::wstring expected_first;
    std::wstring expected;
    const auto* bytes = reinterpret_cast<const char*>(p);
    if (!convert_charset(charset, 1, bytes, first, expected_first)) return encoding_auto;
    // The Windows code pages first: they are the supersets of the ISO ones.
    static constexpr wyn_encoding_type_t c_candidates[] = {
        encoding_windows_latin1, encoding_windows_latin2,  encoding_windows_cyrillic,
        encoding_windows_greek,  encoding_windows_turkish, encoding_iso_latin1,
        encoding_iso_latin2,     encoding_euc_japanese,    encoding_jis_japanese,
    };
    for (const auto type : c_candidates) {
        if (!shows_the_same(decode_as(type, p, first), expected_first, first < count)) continue;
        if (first == count) return type;
        if (expected.empty()) convert_charset(charset, 1, bytes, count, expected);
        if (shows_the_same(decode_as(type, p, count), expected, false)) return type;
    }
    return encoding_auto;
}

// The detector's answer as an entry of the menu.
wyn_encoding_type_t catalogue_entry(const std::string& answer, const unsigned char* p,
                                    std::uint64_t count)
{
    struct mapping {
        const char* charset;
        wyn_encoding_type_t type;
    };
    static constexpr mapping c_mappings[] = {
        {"ASCII", encoding_ascii},
        {"UTF-8", encoding_utf8},
        {"UTF-16BE", encoding_utf16_be},
        {"UTF-16LE", encoding_utf16_le},
        {"UTF-32BE", encoding_utf32_be},
        {"UTF-32LE", encoding_utf32_le},
        // Windows-1252 is a superset of ISO-8859-1: its C1 controls are letters there.
        {"ISO-8859-1", encoding_windows_latin1},
        {"WINDOWS-1252", encoding_windows_latin1},
        {"ISO-8859-2", encoding_iso_latin2},
        {"WINDOWS-1250", encoding_windows_latin2},
        {"WINDOWS-1251", encoding_windows_cyrillic},
        {"WINDOWS-1253", encoding_windows_greek},
        {"WINDOWS-1254", encoding_windows_turkish},
        {"EUC-JP", encoding_euc_japanese},
        {"SHIFT_JIS", encoding_jis_japanese},
    };
    for (const auto& m : c_mappings)
        if (answer == m.charset) return m.type;
    if (answer == "UTF-16" || answer == "UTF-32") {
        const auto wide = wide_without_mark(p, count);
        if (wide != encoding_auto) return wide;
        return answer == "UTF-16" ? encoding_utf16_le : encoding_utf32_le;
    }
    if (answer.empty()) return encoding_utf8;
    const auto same = entry_decoding_the_same(answer, p, count);
    return same != encoding_auto ? same : encoding_utf8;
}

}  // namespace

bool is_valid_utf8(const unsigned char* p, std::uint64_t count)
{
    std::uint64_t i = 0;
    while (i < count) {
        if (count - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (!(word & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        unsigned length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        for (unsigned k = 1; k < length; ++k) {
            if (i + k >= count) return true;
            const unsigned char next = p[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

wyn_encoding_guess guess_encoding(const unsigned char* data, std::uint64_t count)
{
    wyn_encoding_guess guess;
    if (!data || count == 0) return guess;
    count = std::min(count, c_encoding_sample_size);
    guess.bom_length = byte_order_mark(data, count, guess.encoding);
    if (guess.bom_length) return guess;
    if (const auto wide = wide_without_mark(data, count); wide != encoding_auto) {
        guess.encoding = wide;
        return guess;
    }
    if (is_seven_bit(data, count)) {
        // The control bytes are looked for in the header only, as they always were.
        guess.encoding =
            has_control_byte(data, std::min(count, c_header_size)) ? encoding_ascii : encoding_utf8;
        return guess;
    }
    if (is_valid_utf8(data, count)) {
        guess.encoding = encoding_utf8;
        return guess;
    }
    const std::string answer = detector_answer(data, count);
    guess.encoding = catalogue_entry(answer, data, count);
    if (guess.encoding == encoding_utf8 && answer != "UTF-8") guess.charset_outside_menu = answer;
    return guess;
}

bool reads_as_text(const unsigned char* data, std::uint64_t count, wyn_encoding_type_t encoding,
                   std::uint32_t bom_length, bool cut, std::string_view charset_outside_menu)
{
    if (!data) return false;
    const std::uint64_t start = std::min<std::uint64_t>(bom_length, count);
    const unsigned char* p = data + start;
    const std::uint64_t length = count - start;
    if (!is_wide(encoding) && std::memchr(p, 0, static_cast<std::size_t>(length))) return false;

    std::wstring shown;
    if (encoding == encoding_ascii) {
        for (std::uint64_t i = 0; i < length; ++i)
            shown.push_back(p[i] < 0x80 ? static_cast<wchar_t>(p[i]) : c_invalid_char);
    } else if (charset_outside_menu.empty() ||
               !convert_charset(charset_outside_menu, 1, reinterpret_cast<const char*>(p), length,
                                shown)) {
        shown = decode_as(encoding, p, length);
    }
    // A multi-byte character that the end of the sample cuts is no fault of the text.
    for (int i = 0; cut && i < 3 && !shown.empty() && shown.back() == c_invalid_char; ++i)
        shown.pop_back();

    std::uint64_t faults = 0;
    for (const wchar_t c : shown) {
        const bool control =
            (c >= 0 && c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r' && c != L'\f') ||
            (c >= 0x7F && c <= 0x9F);
        faults += control || c == c_invalid_char;
    }
    // Text has at most one such character in twenty: a form feed, an escape sequence.
    return faults * 20 <= shown.size();
}

}  // namespace wyn::viewer
