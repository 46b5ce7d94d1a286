// The hex rendering: address, hex bytes and characters of 8, 16 or 32 bytes a row.
#pragma once

#include "viewer/core/wyn_viewer_render.h"

namespace wyn::viewer {

class wyn_viewer_hex_render : public wyn_viewer_render {
public:
    ~wyn_viewer_hex_render() override;

    wyn_render_type_t get_render_type() const override { return render_type_hex; }
    std::int32_t get_column_count() const override { return 3; }
    std::int64_t get_row_count() const override;
    std::int32_t get_column_max_width(std::int32_t column) const override;
    std::int32_t get_frozen_column_count() const override;
    bool is_column_visible(std::int32_t column) const override;
    bool get_column_style(std::int32_t column, wyn_column_style_t& style) const override;
    bool get_text(std::int64_t row, std::int32_t column, std::wstring& out) const override;
    bool do_enum(const std::atomic<bool>&) override { return true; }

    // 8, 16 or 32 by the hex width (16 for values other than 0 and 2).
    std::uint32_t get_hex_chars_per_line() const;
};

}  // namespace wyn::viewer
