// The text view's selection, the text it yields, the steps through the search hits and the
// runs into which each cell is cut for drawing.
#include <algorithm>
#include <iterator>

#include "viewer/core/wyn_viewer_text_view.h"

namespace wyn::viewer {

namespace {

// Ends a word for is_valid_selected_character, which scans the table from front to back, so the
// order of entries is free. A character that is not listed counts as part of a word.
constexpr wchar_t non_characters[] = {
    0x0020, 0x0028, 0x0029, 0x00C2, 0x00B1, 0x0021, 0x0040, 0x0023, 0x0024, 0x0025,
    0x005E, 0x0026, 0x002A, 0x002B, 0x005B, 0x005D, 0x007B, 0x007D, 0x0027, 0x003B,
    0x005C, 0x007C, 0x002F, 0x003F, 0x002E, 0x002C, 0x003C, 0x003E, 0x007E, 0x003A,
};

}  // namespace

// Pins the anchor at the current caret, so callers must place the caret first. The selection then
// spans whatever lies between the anchor and the place the caret moves to; right after this call
// it is empty.
void wyn_viewer_text_view::start_selection_mode()
{
    selection_mode_ = true;
    anchor_ = caret_;
    hide_caret();
}

// Leaves anchor_ as it was. Only the flag says whether the span between anchor and caret means
// anything, so code that reads the span checks selection_mode_ first.
void wyn_viewer_text_view::stop_selection_mode()
{
    selection_mode_ = false;
    show_caret();
}

// The defaulted comparison of caret_position orders by row, then column, then offset. An anchor at
// row 5, offset 2 and a caret at row 3, offset 7 in the same column give row 3, offset 7 here and
// row 5 from get_last_caret, so selecting upwards works like selecting downwards.
wyn_viewer_text_view::caret_position wyn_viewer_text_view::get_first_caret() const
{
    return anchor_ < caret_ ? anchor_ : caret_;
}

wyn_viewer_text_view::caret_position wyn_viewer_text_view::get_last_caret() const
{
    return caret_ < anchor_ ? anchor_ : caret_;
}

// Tests whole cells, both end rows included; the offsets are applied later, when the cell is cut
// into runs. The column is that of the first caret, so a selection runs down a single column.
bool wyn_viewer_text_view::is_cell_selected(std::int64_t row, std::int32_t column) const
{
    if (!selection_mode_) return false;
    const caret_position first = get_first_caret();
    const caret_position last = get_last_caret();
    return column == first.column && row >= first.row && row <= last.row;
}

// Selects the whole of the caret's column, not the other columns. The caret goes to the start
// before the anchor is set and to the end after it: with 3 rows and a last cell of 5 characters,
// the anchor is at row 0, offset 0 and the caret at row 2, offset 5. Neither move asks to scroll,
// so the view stays where it is.
bool wyn_viewer_text_view::select_all()
{
    const std::int64_t rows = get_row_count();
    if (rows == 0) return false;
    const std::int32_t column = caret_.column;
    if (!set_caret_pos({0, column, 0}, false)) return false;
    start_selection_mode();
    if (!set_caret_pos({rows - 1, column, cell_length(rows - 1, column)}, false)) return false;
    invalidate_window(true);
    return true;
}

// Selects `count` characters of one cell from `start`; a start of 4 and a count of 3 put the
// anchor at 4 and the caret at 7, just past the last character. An empty cell or a range that runs
// past the text is refused before the old selection is touched.
bool wyn_viewer_text_view::select_row_text(std::int64_t row, std::int32_t column,
                                           std::int32_t start, std::int32_t count)
{
    std::wstring text;
    // The sum is formed in size_t, so a large start and count cannot overflow 32 bits before the
    // comparison.
    if (!get_cell_text(row, column, text) || text.empty() || start < 0 ||
        static_cast<std::size_t>(start) + count > text.size())
        return false;
    stop_selection_mode();
    // Only this move asks to scroll: it brings the start of the range into view, and the later
    // move to its end leaves the scroll position alone.
    if (!set_caret_pos({row, column, start}, true)) return false;
    start_selection_mode();
    if (!set_caret_pos({row, column, start + count}, false)) return false;
    invalidate_window(true);
    return true;
}

bool wyn_viewer_text_view::is_valid_selected_character(wchar_t character)
{
    return std::find(std::begin(non_characters), std::end(non_characters), character) ==
           std::end(non_characters);
}

// Grows a word in both directions from `offset`. In "foo bar" offset 5 gives start 4 and count 3.
// On the space at offset 3 the backward scan still takes "foo", giving start 0 and count 3.
// Between two separators the result is true with a count of 0, so callers must look at the count
// as well.
bool wyn_viewer_text_view::extract_word_from_string(const std::wstring& text,
                                                    std::int32_t offset, std::int32_t& start,
                                                    std::int32_t& count)
{
    start = offset;
    count = 0;
    if (offset < 0 || static_cast<std::size_t>(offset) >= text.size()) return false;
    for (std::int32_t i = offset - 1; i >= 0 && is_valid_selected_character(text[i]); --i) {
        --start;
        ++count;
    }
    // Starts at `offset` itself, which the backward scan left out, so that character is counted
    // once.
    for (std::size_t i = offset; i < text.size() && is_valid_selected_character(text[i]); ++i)
        ++count;
    return true;
}

bool wyn_viewer_text_view::get_selected_text(std::wstring& out, bool first_row_only) const
{
    bool too_long = false;
    return get_selected_text(out, first_row_only, too_long);
}

// Joins the selected part of each row with line feeds. For rows "alpha", "beta" and "gamma", a
// first offset of 2 and a last offset of 3 give "pha", "beta" and "gam". The text is gathered in a
// local string, so `out` is untouched whenever the result is false.
bool wyn_viewer_text_view::get_selected_text(std::wstring& out, bool first_row_only,
                                             bool& too_long) const
{
    too_long = false;
    if (!selection_mode_) return false;
    const caret_position first = get_first_caret();
    const caret_position last = get_last_caret();
    std::wstring result;
    std::wstring text;
    for (std::int64_t row = first.row; row <= last.row; ++row) {
        get_cell_text(row, first.column, text);
        const std::size_t begin = row == first.row ? first.offset : 0;
        const std::size_t end = row == last.row ? static_cast<std::size_t>(last.offset)
                                                : text.size();
        // Offsets were taken when the caret was placed; they are checked against the text as read
        // now, since append would throw for a start beyond its end.
        if (begin > text.size() || end > text.size() || begin > end) return false;
        // Checked before the append, so the result never grows past the limit by a long row. Line
        // feeds already added count towards it.
        if (result.size() + (end - begin) > c_max_copy_chars) {
            too_long = true;
            return false;
        }
        result.append(text, begin, end - begin);
        // When the selection goes on to further rows, this yields the first row from the caret's
        // offset to its end, without a line feed.
        if (first_row_only) break;
        if (row != last.row) result += L'\n';
    }
    out = std::move(result);
    return true;
}

// Steps through the hits in a ring that has one extra place, `end`, where no hit is active. With
// three hits, going forward visits the first, second, third, none and then the first again; going
// back from the first also passes through none. The result is true even without hits.
bool wyn_viewer_text_view::select_next_search_text(wyn_find_direction direction)
{
    auto& engine = search_engine_;
    auto active = engine.get_active_result();
    const auto begin = engine.result_begin();
    const auto end = engine.result_end();
    if (begin != end) {
        if (direction == find_next) {
            active = active == end ? begin : std::next(active);
        } else {
            active = active == end ? std::prev(end) : active == begin ? end : std::prev(active);
        }
        engine.set_active_result(active);
        // `end` refers to no hit, so there is nothing to read or select there.
        if (active != end) {
            const search_result_t hit = engine.result(active);
            select_row_text(hit.row, hit.column, hit.offset, hit.length);
        }
    }
    invalidate_window(true);
    return true;
}

// Places a run at rect.left + x and moves x on by its width, so successive calls lay runs side by
// side. With rect.left 100, x 24 and a width of 16, the run covers 124 to 140 and x becomes 40. A
// count of 0 is accepted and adds an empty run.
bool wyn_viewer_text_view::insert_draw_text(const std::wstring& text, const viewer_rect_t& rect,
                                            std::int32_t start, std::int32_t count,
                                            wyn_color_t text_color, wyn_color_t background,
                                            draw_text_list& runs, std::int64_t& x)
{
    if (start < 0 || count < 0 || static_cast<std::size_t>(start) + count > text.size())
        return false;
    auto run = std::make_shared<draw_text_t>();
    run->text = text.substr(start, count);
    const std::int64_t w = get_text_dimmension(run->text, 0, -1).width;
    run->rect = {rect.left + x, rect.top, rect.left + x + w, rect.bottom};
    x += w;
    run->text_color = text_color;
    run->background = background;
    runs.push_back(std::move(run));
    return true;
}

// Cuts a cell into coloured runs, laid out from the left and shifted afterwards to suit the
// alignment. Search hits take precedence: while the engine holds results, the selection colours
// are not used, even in rows without a hit.
bool wyn_viewer_text_view::extract_draw_cell_text(std::int64_t row, std::int32_t column,
                                                  draw_text_list& runs)
{
    std::wstring text;
    get_cell_text(row, column, text);
    const auto n = static_cast<std::int32_t>(text.size());
    const viewer_rect_t rect = get_cell_text_rect(row, column);
    wyn_column_style_t style;
    if (!get_column_style(column, style)) return false;
    std::int64_t x = 0;
    // `runs` may already hold other cells' runs; the shift at the end must skip them.
    const std::size_t first_run = runs.size();
    auto add = [&](std::int32_t from, std::int32_t to, wyn_color_t fg, wyn_color_t bg) {
        insert_draw_text(text, rect, from, to - from, fg, bg, runs, x);
    };
    if (search_engine_.result_size() != 0) {
        wyn_viewer_search_engine::const_iterator hit, last;
        const auto active = search_engine_.get_active_result();
        if (!search_engine_.get_result_range_for_row(row, column, hit, last)) {
            if (n > 0) add(0, n, style.text_color, style.background_color);
        } else {
            // Hits are drawn with the length of the search text. For 10 characters, a search text
            // of 3 and hits at 2 and 6, the runs are 0-2 plain, 2-5 hit, 5-6 plain, 6-9 hit and
            // 9-10 plain.
            const auto length = static_cast<std::int32_t>(search_engine_.get_search_text().size());
            if (hit->offset > 0) add(0, hit->offset, style.text_color, style.background_color);
            for (; hit != last; ++hit) {
                const std::int32_t from = std::min(hit->offset, n);
                const std::int32_t to = std::min(from + length, n);
                add(from, to, style.text_color,
                    hit == active ? color_current_hit_background : color_hit_background);
                // The plain stretch runs to the next hit or to the end of the cell. If the next
                // hit begins before this one ends, the maximum makes the stretch empty; a negative
                // count would be refused by insert_draw_text.
                const std::int32_t next =
                    std::next(hit) != last ? std::max(std::next(hit)->offset, to) : n;
                add(to, next, style.text_color, style.background_color);
            }
        }
    } else if (is_cell_selected(row, column)) {
        const caret_position first = get_first_caret();
        const caret_position end = get_last_caret();
        // Rows between the ends are selected from 0 to n. If the selection starts and ends in this
        // row, at 2 and 5 of 8 characters, the runs are 0-2 plain, 2-5 selected and 5-8 plain.
        const std::int32_t from = row == first.row ? std::min(first.offset, n) : 0;
        const std::int32_t to = row == end.row ? std::min(end.offset, n) : n;
        if (row == first.row) add(0, from, style.text_color, style.background_color);
        add(from, to, color_selected_text, color_selection_background);
        if (row == end.row) add(to, n, style.text_color, style.background_color);
    } else {
        add(0, n, style.text_color, style.background_color);
    }
    // x now holds the width of all the runs together. In a cell 200 wide with runs of 120, 80 is
    // free: right alignment shifts them by 80, centring by 40.
    const std::int64_t free = rect.right - rect.left - x;
    const std::int64_t shift = style.alignment == align_right    ? free
                               : style.alignment == align_center ? free / 2
                                                                 : 0;
    if (shift != 0) {
        auto it = runs.begin();
        std::advance(it, first_run);
        for (; it != runs.end(); ++it) {
            (*it)->rect.left += shift;
            (*it)->rect.right += shift;
        }
    }
    return true;
}

}  // namespace wyn::viewer
