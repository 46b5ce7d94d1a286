// Guesses the encoding and the byte-order mark of a file from its first 64 KiB, and its line
// break from its first 1,024 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "viewer/core/wyn_viewer_types.h"

namespace wyn::viewer {

class wyn_viewer_stream;

class wyn_encoding_detector {
public:
    // The header whose CR and LF bytes vote on the line break.
    static constexpr std::uint64_t c_sample_size = 1024;

    explicit wyn_encoding_detector(std::shared_ptr<wyn_viewer_stream> stream);

    // False without a stream. An empty (or unreadable) file keeps the defaults: UTF-8, CR.
    bool detect();
    wyn_encoding_type_t encoding_type() const { return encoding_; }
    wyn_line_break_t line_break() const { return line_break_; }
    std::uint32_t bom_length() const { return bom_length_; }
    // The charset the detector named when the menu has no entry for it; the encoding is then
    // UTF-8.
    const std::string& charset_outside_menu() const { return charset_outside_menu_; }

    // Over at most `c_encoding_sample_size` bytes: see `guess_encoding`.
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
    std::string charset_outside_menu_;
};

}  // namespace wyn::viewer
