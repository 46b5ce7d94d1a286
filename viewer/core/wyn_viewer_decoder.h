// Decoders: the bytes of one row to display characters, and the byte pattern of line ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/core/wyn_macos_text_converter.h"
#include "viewer/core/wyn_viewer_types.h"

namespace wyn::viewer {

// Decoders keep no state that decoding changes: one decoder serves the enumeration, the
// search and the drawing threads at once.
class wyn_viewer_decoder : public std::enable_shared_from_this<wyn_viewer_decoder> {
public:
    explicit wyn_viewer_decoder(wyn_line_break_t line_break) : line_break_(line_break) {}
    virtual ~wyn_viewer_decoder() = default;

    virtual wyn_encoding_type_t get_decoder_type() const = 0;
    // Bytes of the smallest character: 2 for UTF-16, 4 for UTF-32, else 1.
    virtual unsigned get_min_symbol_size() const = 0;
    virtual wyn_line_break_t get_line_break() const { return line_break_; }
    // Appends the line break in this encoding's bytes; false (nothing appended) without one.
    virtual bool get_line_break_symbols(std::vector<unsigned char>& bytes) const;
    // Appends the display characters of `count` bytes to `out`. False when nothing could be
    // decoded (no data, no converter).
    virtual bool decode(const char* data, std::uint64_t count, std::wstring& out) const = 0;
    // The number of characters `decode` makes of these bytes.
    virtual std::uint64_t measure(const char* data, std::uint64_t count) const;

    // The line break's characters (CR, LF or both); the width of one character in this
    // encoding and whether it is little-endian. False for no line break.
    bool get_line_break_raw(std::vector<unsigned char>& bytes, unsigned& symbol_size,
                            bool& little_endian) const;
    std::uint32_t bom_length() const { return bom_length_; }
    void set_bom_length(std::uint32_t length) { bom_length_ = length; }

protected:
    // CR and LF become a space, a tab four spaces, other control characters and invalid
    // bytes WYN_WRONG_CHAR_REPLACE.
    static void process_special_symbols(const std::wstring& in, std::wstring& out);

private:
    const wyn_line_break_t line_break_;
    std::uint32_t bom_length_ = 0;
};

class wyn_viewer_decoder_ascii : public wyn_viewer_decoder {
public:
    using wyn_viewer_decoder::wyn_viewer_decoder;
    wyn_encoding_type_t get_decoder_type() const override { return encoding_ascii; }
    unsigned get_min_symbol_size() const override { return 1; }
    bool decode(const char* data, std::uint64_t count, std::wstring& out) const override;
    std::uint64_t measure(const char*, std::uint64_t count) const override { return count; }
};

class wyn_viewer_decoder_utf : public wyn_viewer_decoder {
public:
    wyn_viewer_decoder_utf(wyn_line_break_t line_break, wyn_encoding_type_t type);
    wyn_encoding_type_t get_decoder_type() const override { return type_; }
    unsigned get_min_symbol_size() const override;
    bool decode(const char* data, std::uint64_t count, std::wstring& out) const override;
    std::uint64_t measure(const char* data, std::uint64_t count) const override;

private:
    const wyn_encoding_type_t type_;
    std::shared_ptr<wyn_text_converter> converter_;
};

// The code pages: the behaviour of the UTF decoder.
class wyn_viewer_decoder_cp : public wyn_viewer_decoder_utf {
public:
    using wyn_viewer_decoder_utf::wyn_viewer_decoder_utf;
};

// The catalogue of encodings, line breaks, decoders and converters.
class wyn_decoder_man : public std::enable_shared_from_this<wyn_decoder_man> {
public:
    bool enum_decoder_types(std::vector<wyn_encoding_type_t>& list) const;
    std::string get_decoder_name(wyn_encoding_type_t type) const;
    // Empty for 0 and values above 15.
    std::shared_ptr<wyn_viewer_decoder> create_decoder(wyn_encoding_type_t type,
                                                       wyn_line_break_t line_break) const;
    bool enum_line_breaks(std::vector<wyn_line_break_t>& list) const;
    std::string get_line_break_name(wyn_line_break_t line_break) const;
    // Empty for an encoding without a converter (ASCII, unknown values).
    std::shared_ptr<wyn_text_converter> create_converter(wyn_encoding_type_t type) const;
    wyn_encoding_type_t default_encoding() const { return encoding_utf8; }
    wyn_line_break_t default_line_break() const { return line_break_cr; }
};

}  // namespace wyn::viewer
