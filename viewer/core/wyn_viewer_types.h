// Value types shared by the viewer core: encodings, line breaks, render types, colours.
#pragma once

#include <cstdint>
#include <string>

namespace wyn::viewer {

// The encodings of the encoding menu; 0 asks for the detected one.
enum wyn_encoding_type_t : std::int32_t {
    encoding_auto = 0,
    encoding_ascii = 1,
    encoding_utf8 = 2,
    encoding_utf16_be = 3,
    encoding_utf16_le = 4,
    encoding_utf32_be = 5,
    encoding_utf32_le = 6,
    encoding_iso_latin1 = 7,
    encoding_iso_latin2 = 8,
    encoding_windows_latin2 = 9,
    encoding_windows_cyrillic = 10,
    encoding_windows_latin1 = 11,
    encoding_windows_greek = 12,
    encoding_windows_turkish = 13,
    encoding_euc_japanese = 14,
    encoding_jis_japanese = 15,
};

enum wyn_line_break_t : std::int32_t {
    line_break_none = 0,
    line_break_cr = 1,
    line_break_lf = 2,
    line_break_crlf = 3,
};

enum wyn_render_type_t : std::int32_t {
    render_type_auto = 0,
    render_type_text = 1,
    render_type_hex = 2,
};

// Colour roles; the platform view picks the colours.
enum wyn_color_t : std::int32_t {
    color_text = 0,
    color_background = 1,
    color_secondary_text = 2,
    color_secondary_background = 3,
    color_selected_text = 4,
    color_selection_background = 5,
    color_hit_background = 7,
    color_current_hit_background = 9,
};

enum wyn_alignment_t : std::int32_t { align_left = 0, align_center = 1, align_right = 2 };

struct wyn_column_style_t {
    std::int32_t alignment = align_left;
    wyn_color_t text_color = color_text;
    wyn_color_t background_color = color_background;
};

inline constexpr unsigned char WYN_VIEWER_CR = 0x0D;
inline constexpr unsigned char WYN_VIEWER_LF = 0x0A;
// A tab is shown as four spaces: there are no tab stops.
inline const std::wstring WYN_TABSTOP_REPLACE = L"    ";
// Stands for a byte or character that cannot be shown.
inline const std::wstring WYN_WRONG_CHAR_REPLACE = L".";

}  // namespace wyn::viewer
