// The text rendering: line numbers and decoded rows. Its enumeration finds where the rows
// begin and end, publishing them as it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/core/wyn_row_index.h"
#include "viewer/core/wyn_viewer_render.h"

namespace wyn::viewer {

class wyn_viewer_text_render : public wyn_viewer_render {
public:
    // No row holds more than this many characters of a fixed-width encoding.
    static constexpr std::uint64_t c_row_characters = 320;

    ~wyn_viewer_text_render() override;

    wyn_render_type_t get_render_type() const override { return render_type_text; }
    std::int32_t get_column_count() const override { return 2; }
    std::int64_t get_row_count() const override;
    std::int32_t get_column_max_width(std::int32_t column) const override;
    std::int32_t get_frozen_column_count() const override;
    bool is_column_visible(std::int32_t column) const override;
    bool get_column_style(std::int32_t column, wyn_column_style_t& style) const override;
    bool get_text(std::int64_t row, std::int32_t column, std::wstring& out) const override;
    void for_each_cell(std::int64_t first, std::int32_t column,
                       const cell_visitor& visit) const override;
    // Looks for the literal's bytes in the file's encoding; a row is decoded only around a
    // place where they stand.
    void for_each_cell_with(std::int32_t column, const std::wstring& literal,
                            const std::atomic<bool>& stop,
                            const cell_visitor& visit) const override;
    bool do_enum(const std::atomic<bool>& stop) override;

    // The byte range of a row (its line break excluded); false for a row not counted yet.
    bool get_row_bounds(std::int64_t row, std::uint64_t& offset, std::uint64_t& length) const;
    // Bytes the row index holds.
    std::uint64_t index_memory_size() const;

private:
    std::uint64_t row_byte_limit() const;
    // The bytes of `literal` in the decoder's encoding, when each of its characters is shown
    // for those bytes only; false otherwise.
    bool encode_literal(const std::wstring& literal, std::string& bytes) const;

    std::atomic<std::int32_t> line_number_width_{0};
    std::atomic<std::int32_t> text_width_{0};
    // The current index, read without a lock; every index made stays alive with the
    // rendering, since a reader may still hold one that a new enumeration replaced.
    std::atomic<const wyn_row_index*> index_{nullptr};
    std::vector<std::unique_ptr<wyn_row_index>> indexes_;
    std::vector<unsigned char> pattern_;
};

}  // namespace wyn::viewer
