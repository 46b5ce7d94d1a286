/*
 * Computes the cells of a hex view directly from the row number, so no index of rows has to be
 * built. A row starts at row number times bytes per row; get_text formats that offset or reads the
 * row's bytes from the stream. The row count, column widths and text all depend on
 * get_hex_chars_per_line and must stay consistent with each other.
 */
#include "viewer/core/wyn_viewer_hex_render.h"

#include <algorithm>

#include "viewer/core/wyn_viewer_stream.h"

namespace wyn::viewer {

wyn_viewer_hex_render::~wyn_viewer_hex_render()
{
    // do_enum is overridden in this class, so an enumeration has to stop before this part of the
    // object is destroyed.
    cancel_enum();
}

std::uint32_t wyn_viewer_hex_render::get_hex_chars_per_line() const
{
    switch (options_.hex_options().hex_width()) {
        case hex_width_8:
            return 8;
        case hex_width_32:
            return 32;
        default:
            return 16;
    }
}

std::int64_t wyn_viewer_hex_render::get_row_count() const
{
    if (!stream_) return 0;
    const std::uint64_t per_row = get_hex_chars_per_line();
    // Rounds up so that a partial last row counts: 33 bytes at 16 per row give (33 + 15) / 16 = 3
    // rows, and an empty file gives 0.
    return static_cast<std::int64_t>((stream_->get_length() + per_row - 1) / per_row);
}

std::int32_t wyn_viewer_hex_render::get_column_max_width(std::int32_t column) const
{
    const auto& hex = options_.hex_options();
    const auto per_row = static_cast<std::int32_t>(get_hex_chars_per_line());
    if (column == 0) return hex.show_address() ? 8 : 0;
    // Two digits per byte with a space between neighbours: 16 bytes need 3 * 16 - 1 = 47
    // characters.
    if (column == 1) return hex.show_hex() ? 3 * per_row - 1 : 0;
    if (column == 2) return per_row;
    return 0;
}

std::int32_t wyn_viewer_hex_render::get_frozen_column_count() const
{
    return options_.hex_options().show_address() ? 1 : 0;
}

bool wyn_viewer_hex_render::is_column_visible(std::int32_t column) const
{
    if (column == 0) return options_.hex_options().show_address();
    if (column == 1) return options_.hex_options().show_hex();
    return column == 2;
}

bool wyn_viewer_hex_render::get_column_style(std::int32_t column, wyn_column_style_t& style) const
{
    switch (column) {
        case 0:
            style = {align_right, color_secondary_text, color_secondary_background};
            return true;
        case 1:
            style = {align_left, color_text, color_background};
            return true;
        case 2:
            style = {align_left, color_secondary_text, color_secondary_background};
            return true;
        default:
            return false;
    }
}

bool wyn_viewer_hex_render::get_text(std::int64_t row, std::int32_t column, std::wstring& out) const
{
    static constexpr wchar_t c_digits[] = L"0123456789abcdef";
    out.clear();
    if (row < 0) return false;
    const std::uint64_t per_row = get_hex_chars_per_line();
    const std::uint64_t offset = static_cast<std::uint64_t>(row) * per_row;
    // The address needs only the row number, so it works without a stream and is not checked
    // against the file length.
    if (column == 0) {
        for (int shift = 60; shift >= 0; shift -= 4) {
            // Leading zeros are skipped above the low 32 bits, which gives at least eight digits.
            // Offset 16 prints as 00000010, and offset 2^32 as 100000000 with nine.
            const auto digit = (offset >> shift) & 15;
            if (digit || !out.empty() || shift < 32) out.push_back(c_digits[digit]);
        }
        return true;
    }
    if (column != 1 && column != 2) return false;
    if (!stream_ || offset >= stream_->get_length()) return false;
    // The last row may be short: with 33 bytes at 16 per row, row 2 has one byte.
    const std::uint64_t count = std::min(per_row, stream_->get_length() - offset);
    wyn_viewer_bytes bytes;
    if (!stream_->get_data(offset, count, bytes)) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes.data()[i]);
        if (column == 1) {
            out.push_back(c_digits[byte >> 4]);
            out.push_back(c_digits[byte & 15]);
            // Only the last position of a full row omits the space, so a short row ends with one.
            if (i != per_row - 1) out.push_back(L' ');
        } else {
            // One character per byte, with a dot for anything outside printable ASCII, keeps this
            // column aligned with the hex bytes.
            out.push_back(byte >= 0x20 && byte <= 0x7E ? static_cast<wchar_t>(byte) : L'.');
        }
    }
    return true;
}

}  // namespace wyn::viewer
