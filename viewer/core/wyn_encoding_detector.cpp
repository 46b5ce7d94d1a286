/*
 * Reads the start of a stream once and derives from it the encoding, the length of the byte-order
 * mark and the line break. `detect` stores the results for the getters; the encoding comes from
 * `guess_encoding`, the line break from a vote over CR and LF bytes.
 */
#include "viewer/core/wyn_encoding_detector.h"

#include <algorithm>

#include "viewer/core/wyn_encoding_guess.h"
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
    // Reset first, so that a second call keeps nothing of the last one, and because
    // `analyze_line_breaks` leaves its output alone when it finds no break.
    encoding_ = catalogue.default_encoding();
    line_break_ = catalogue.default_line_break();
    bom_length_ = 0;
    charset_outside_menu_.clear();
    // One read serves both: the line break is voted on in the header, the encoding is
    // guessed from the larger sample.
    const std::uint64_t size = std::min(stream_->get_length(), c_encoding_sample_size);
    wyn_viewer_bytes sample;
    if (size == 0 || !stream_->get_data(0, size, sample)) return true;
    const auto* data = reinterpret_cast<const unsigned char*>(sample.data());
    wyn_encoding_guess guess = guess_encoding(data, size);
    encoding_ = guess.encoding;
    bom_length_ = guess.bom_length;
    charset_outside_menu_ = std::move(guess.charset_outside_menu);
    analyze_line_breaks(data, size, line_break_);
    return true;
}

bool wyn_encoding_detector::analyze_encoding(const unsigned char* data, std::uint64_t count,
                                             wyn_encoding_type_t& encoding,
                                             std::uint32_t& bom_length) const
{
    // Without data both outputs stay as they were. A charset outside the menu is not reported
    // here, only by `detect`.
    if (!data) return false;
    const wyn_encoding_guess guess = guess_encoding(data, count);
    encoding = guess.encoding;
    bom_length = guess.bom_length;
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
    // One kind wins only with more than twice the other: 5 CR to 2 LF is CR, 4 to 2 is still CRLF.
    // A pair cut by the end of the header thus does not tip a longer text.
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
    // Bytes from 0x7F up count as printable too.
    return byte >= 0x20 || byte == 0x09 || byte == WYN_VIEWER_LF || byte == WYN_VIEWER_CR;
}

}  // namespace wyn::viewer
