/*
 * Turns bytes into UTF-32 wide strings through iconv. `init` picks the charset, unit size and
 * ASCII flag for an encoding, and `convert` then either widens pure ASCII directly or hands the
 * bytes to `convert_charset`. That function takes its descriptor from a table kept per thread, so
 * a converter can be used by several threads at once after `init`.
 */
#include "viewer/core/wyn_macos_text_converter.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <map>
#include <string_view>

namespace wyn::viewer {

namespace {

const char* target_charset()
{
    // With the byte order named, iconv writes no byte-order mark ahead of the text.
    return std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
}

// This thread's descriptor from `charset` to UTF-32 in host order, or (iconv_t)-1.
iconv_t thread_descriptor(std::string_view charset)
{
    struct descriptors {
        ~descriptors()
        {
            // Runs when the thread ends; charsets that failed to open are in the table too and
            // must not be closed.
            for (auto& [name, cd] : open)
                if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        }
        std::map<std::string, iconv_t, std::less<>> open;
    };
    thread_local descriptors table;
    auto found = table.open.find(charset);
    if (found == table.open.end()) {
        std::string name(charset);
        const iconv_t cd = iconv_open(target_charset(), name.c_str());
        // A failed open is stored as well, so an unknown charset is tried once per thread.
        found = table.open.emplace(std::move(name), cd).first;
    }
    return found->second;
}

}  // namespace

bool convert_charset(std::string_view charset, unsigned unit, const char* data, std::uint64_t count,
                     std::wstring& out)
{
    iconv_t cd = thread_descriptor(charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // The descriptor is reused, so state left by an earlier text must be cleared first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char* in = const_cast<char*>(data);
    std::size_t in_left = static_cast<std::size_t>(count);
    char32_t buffer[1024];
    while (in_left) {
        char* out_pointer = reinterpret_cast<char*>(buffer);
        std::size_t out_left = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &in_left, &out_pointer, &out_left);
        // Read at once, before a later call can change it; it has meaning only when `result` is
        // -1.
        const int error = errno;
        const std::size_t produced = (sizeof buffer - out_left) / sizeof(char32_t);
        // Characters written before an error count too, so they go out ahead of the invalid mark.
        for (std::size_t i = 0; i < produced; ++i) out.push_back(static_cast<wchar_t>(buffer[i]));
        if (result != static_cast<std::size_t>(-1)) break;
        // The buffer is full after 1,024 characters; `in` and `in_left` have advanced, so the next
        // round goes on from there.
        if (error == E2BIG) continue;
        // An invalid or unfinished sequence: one unit is shown as invalid, and the conversion
        // resumes right after it.
        const std::size_t skip = std::min<std::size_t>(unit, in_left);
        out.push_back(c_invalid_char);
        in += skip;
        // With 3 bad bytes left in UTF-16, `skip` is 2, then 1, so `in_left` reaches 0 without
        // wrapping.
        in_left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

bool wyn_macos_text_converter::init(wyn_encoding_type_t type)
{
    struct entry {
        wyn_encoding_type_t type;
        const char* charset;
        unsigned unit;
        bool ascii_compatible;
    };
    static constexpr entry c_charsets[] = {
        {encoding_utf8, "UTF-8", 1, true},
        {encoding_utf16_be, "UTF-16BE", 2, false},
        {encoding_utf16_le, "UTF-16LE", 2, false},
        {encoding_utf32_be, "UTF-32BE", 4, false},
        {encoding_utf32_le, "UTF-32LE", 4, false},
        {encoding_iso_latin1, "ISO-8859-1", 1, true},
        {encoding_iso_latin2, "ISO-8859-2", 1, true},
        {encoding_windows_latin2, "CP1250", 1, true},
        {encoding_windows_cyrillic, "CP1251", 1, true},
        {encoding_windows_latin1, "CP1252", 1, true},
        {encoding_windows_greek, "CP1253", 1, true},
        {encoding_windows_turkish, "CP1254", 1, true},
        {encoding_euc_japanese, "EUC-JP", 1, true},
        // Shift JIS maps some bytes below 0x80 to other characters in some tables.
        {encoding_jis_japanese, "SHIFT_JIS", 1, false},
    };
    for (const auto& e : c_charsets) {
        if (e.type != type) continue;
        // Opens this thread's descriptor as a test; the fields stay unset on failure, which makes
        // `convert` return false.
        if (thread_descriptor(e.charset) == reinterpret_cast<iconv_t>(-1)) return false;
        charset_ = e.charset;
        unit_ = e.unit;
        ascii_compatible_ = e.ascii_compatible;
        return true;
    }
    return false;
}

bool wyn_macos_text_converter::convert(const char* data, std::uint64_t count,
                                       std::uint64_t& consumed, std::wstring& out) const
{
    if (!data || !charset_) return false;
    consumed = count;
    if (count == 0) return true;
    if (ascii_compatible_ && std::all_of(data, data + count, [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) {
        // Every byte is below 0x80 here, so widening a signed `char` cannot give a negative value.
        out.append(data, data + count);
        return true;
    }
    return convert_charset(charset_, unit_, data, count, out);
}

}  // namespace wyn::viewer
