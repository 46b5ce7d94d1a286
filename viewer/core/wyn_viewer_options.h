// The options of one viewer window: which rendering, which encoding, which columns.
#pragma once

#include <cstdint>

#include "viewer/core/wyn_viewer_types.h"

namespace wyn::viewer {

// The hex rendering maps 0 to 8 bytes a row and 2 to 32; every other value gives 16.
enum wyn_hex_width_t : std::int32_t { hex_width_8 = 0, hex_width_16 = 1, hex_width_32 = 2 };

// Common base of the text and hex options. It holds no data, so the derived comparisons have
// nothing to check here.
class wyn_render_base_options {
public:
    virtual ~wyn_render_base_options() = default;
};

// Settings that matter to a text rendering. wyn_render_options exposes them as a const reference,
// so a change means copying them, editing the copy and storing it with set_text_options, as
// construct_render does.
class wyn_text_options : public wyn_render_base_options {
public:
    bool show_line_numbers() const { return show_line_numbers_; }
    void set_show_line_numbers(bool show) { show_line_numbers_ = show; }
    bool wrap_text() const { return wrap_text_; }
    void set_wrap_text(bool wrap) { wrap_text_ = wrap; }
    wyn_line_break_t line_break() const { return line_break_; }
    void set_line_break(wyn_line_break_t line_break) { line_break_ = line_break; }
    wyn_encoding_type_t decoder_type() const { return decoder_type_; }
    void set_decoder_type(wyn_encoding_type_t type) { decoder_type_ = type; }

    bool operator==(const wyn_text_options& other) const;
    bool operator!=(const wyn_text_options& other) const { return !(*this == other); }

private:
    bool show_line_numbers_ = true;
    // Kept and compared; no rendering consults it.
    bool wrap_text_ = false;
    // For a text rendering, construct_render replaces this with the detected line break, whatever
    // was requested.
    wyn_line_break_t line_break_ = line_break_none;
    // The automatic value makes construct_render use the detected encoding; any other value is
    // kept as the user's choice.
    wyn_encoding_type_t decoder_type_ = encoding_auto;
};

class wyn_hex_options : public wyn_render_base_options {
public:
    bool show_address() const { return show_address_; }
    void set_show_address(bool show) { show_address_ = show; }
    bool show_hex() const { return show_hex_; }
    void set_show_hex(bool show) { show_hex_ = show; }
    wyn_hex_width_t hex_width() const { return hex_width_; }
    void set_hex_width(wyn_hex_width_t width) { hex_width_ = width; }

    bool operator==(const wyn_hex_options& other) const;
    bool operator!=(const wyn_hex_options& other) const { return !(*this == other); }

private:
    // When off, the address column has width 0 and no column is frozen.
    bool show_address_ = true;
    // Hides only the hex bytes; the character column is visible in any case.
    bool show_hex_ = true;
    wyn_hex_width_t hex_width_ = hex_width_16;
};

// Requested options may say "automatic" (render type 0, encoding 0); the effective options
// that a rendering keeps are always concrete.
class wyn_render_options {
public:
    virtual ~wyn_render_options() = default;

    wyn_render_type_t render_type() const { return render_type_; }
    void set_render_type(const wyn_render_type_t& type) { render_type_ = type; }
    const wyn_text_options& text_options() const { return text_options_; }
    void set_text_options(const wyn_text_options& options) { text_options_ = options; }
    const wyn_hex_options& hex_options() const { return hex_options_; }
    void set_hex_options(const wyn_hex_options& options) { hex_options_ = options; }

    bool operator==(const wyn_render_options& other) const;
    bool operator!=(const wyn_render_options& other) const { return !(*this == other); }

private:
    // With the automatic value, construct_render picks the type from the file and stores the
    // result in its own copy of the options.
    wyn_render_type_t render_type_ = render_type_auto;
    // Text and hex settings are both kept whatever the render type, and equality compares both, so
    // two hex views with different text settings are unequal.
    wyn_text_options text_options_;
    wyn_hex_options hex_options_;
};

}  // namespace wyn::viewer
