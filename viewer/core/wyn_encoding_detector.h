// Guesses the encoding, the byte-order mark and the line break of a file from its first bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "viewer/core/wyn_viewer_types.h"

namespace wyn::viewer {

class wyn_viewer_stream;

class wyn_encoding_detector {
public:
    static constexpr std::uint64_t c_sample_size = 1024;

    explicit wyn_encoding_detector(std::shared_ptr<wyn_viewer_stream> stream);

    // False without a stream. An empty (or unreadable) file keeps the defaults: UTF-8, CR.
    bool detect();
    wyn_encoding_type_t encoding_type() const { return encoding_; }
    wyn_line_break_t line_break() const { return line_break_; }
    std::uint32_t bom_length() const { return bom_length_; }

    // A byte-order mark decides; without one any byte that cannot be in text makes ASCII,
    // else UTF-8 (sequences are not validated).
    bool analyze_encoding(const unsigned char* data, std::uint64_t count,
                          wyn_encoding_type_t& encoding, std::uint32_t& bom_length) const;
    // The majority of CR and LF bytes; false when there is neither.
    bool analyze_line_breaks(const unsigned char* data, std::uint64_t count,
                             wyn_line_break_t& line_break) const;
    static bool is_printable_char(unsigned char byte);

private:
    std::shared_ptr<wyn_viewer_stream> stream_;
    wyn_encoding_type_t encoding_ = encoding_auto;
    wyn_line_break_t line_break_ = line_break_none;
    std::uint32_t bom_length_ = 0;
};

}  // namespace wyn::viewer
