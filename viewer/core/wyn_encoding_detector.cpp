#include "viewer/core/wyn_encoding_detector.h"

#include <algorithm>
#include <cstring>

#include "viewer/core/wyn_viewer_decoder.h"
#include "viewer/core/wyn_viewer_stream.h"

namespace wyn::viewer {

wyn_encoding_detector::wyn_encoding_detector(std::shared_ptr<wyn_viewer_stream> stream)
    : stream_(std::move(stream))
{
}

bool wyn_encoding_detector::detect()
{
    if (!stream_) return false;
    const wyn_decoder_man catalogue;
    encoding_ = catalogue.default_encoding();
    line_break_ = catalogue.default_line_break();
    bom_length_ = 0;
    const std::uint64_t size = std::min(stream_->get_length(), c_sample_size);
    wyn_viewer_bytes sample;
    if (size == 0 || !stream_->get_data(0, size, sample)) return true;
    const auto* data = reinterpret_cast<const unsigned char*>(sample.data());
    analyze_encoding(data, size, encoding_, bom_length_);
    analyze_line_breaks(data, size, line_break_);
    return true;
}

bool wyn_encoding_detector::analyze_encoding(const unsigned char* data, std::uint64_t count,
                                             wyn_encoding_type_t& encoding,
                                             std::uint32_t& bom_length) const
{
    struct mark {
        const char* bytes;
        std::uint32_t length;
        wyn_encoding_type_t encoding;
    };
    static constexpr mark c_marks[] = {
        {"\x00\x00\xFE\xFF", 4, encoding_utf32_be}, {"\xFF\xFE\x00\x00", 4, encoding_utf32_le},
        {"\xEF\xBB\xBF", 3, encoding_utf8},         {"\xFE\xFF", 2, encoding_utf16_be},
        {"\xFF\xFE", 2, encoding_utf16_le},
    };
    count = std::min(count, c_sample_size);
    for (const auto& m : c_marks) {
        if (count >= m.length && std::memcmp(data, m.bytes, m.length) == 0) {
            encoding = m.encoding;
            bom_length = m.length;
            return true;
        }
    }
    bom_length = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char byte = data[i];
        if (byte > 0xF8 || byte == 0xC0 || byte == 0xC1 || !is_printable_char(byte)) {
            encoding = encoding_ascii;
            return true;
        }
    }
    encoding = encoding_utf8;
    return true;
}

bool wyn_encoding_detector::analyze_line_breaks(const unsigned char* data, std::uint64_t count,
                                                wyn_line_break_t& line_break) const
{
    count = std::min(count, c_sample_size);
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        cr += data[i] == WYN_VIEWER_CR;
        lf += data[i] == WYN_VIEWER_LF;
    }
    if (cr == 0 && lf == 0) return false;
    if (cr > 2 * lf)
        line_break = line_break_cr;
    else if (lf > 2 * cr)
        line_break = line_break_lf;
    else
        line_break = line_break_crlf;
    return true;
}

bool wyn_encoding_detector::is_printable_char(unsigned char byte)
{
    return byte >= 0x20 || byte == 0x09 || byte == WYN_VIEWER_LF || byte == WYN_VIEWER_CR;
}

}  // namespace wyn::viewer
