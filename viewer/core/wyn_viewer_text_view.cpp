/*
 * Shows a text rendering as a grid of equal character cells, with a caret, selection, mouse and
 * key handling and scrolling on top. process_idle drives it: it checks whether the rendering is
 * ready, extends the layout while rows are still being counted, advances the search and blinks the
 * caret. Two flags gate the work: layout_done_ is set once there are rows to show, refresh_done_
 * stands for a finished rendering, and until one of them holds the accessors report an empty grid.
 * calc_layout turns font and window size into the cell measures the geometry relies on. Key and
 * mouse events are turned into a caret_position, which set_caret_pos checks before the caret
 * moves.
 */
#include <algorithm>

#include "viewer/core/wyn_viewer_text_view.h"

namespace wyn::viewer {

wyn_viewer_text_view::wyn_viewer_text_view() : now_([] { return clock::now(); })
{
    // Starts the first blink period at construction, so the caret does not toggle on the first
    // idle call. The time comes from now_ here as in the other blink code, so both ends of a
    // period are read from one clock.
    last_blink_change_ = now_();
}

// The gate for the accessors below. It opens with the first layout, before the rendering is
// complete, so that the rows counted so far can be shown; while it is shut they answer with 0,
// false or an empty text.
std::shared_ptr<wyn_viewer_render> wyn_viewer_text_view::ready_render() const
{
    if (!refresh_done_ && !layout_done_) return nullptr;
    return std::const_pointer_cast<wyn_viewer_render>(data_source_.render());
}

void wyn_viewer_text_view::reset()
{
    wyn_viewer_view::reset();
    // One and not zero: scroll and mouse positions are divided by these sizes, possibly before the
    // next calc_layout.
    textel_width_ = textel_height_ = 1;
    hchars_per_page_ = vchars_per_page_ = total_chars_ = row_count_ = 0;
    caret_.reset();
    anchor_.reset();
    selection_mode_ = tracking_mode_ = layout_done_ = false;
    // A search still waiting for the old rendering must not start on the next one.
    pending_search_ = false;
    pending_text_.clear();
}

// Readiness is checked first, so that the steps after it see the current state. While the
// rendering is unfinished the layout may grow and the caret does not blink; afterwards it is the
// other way round.
void wyn_viewer_text_view::process_idle()
{
    check_render_ready();
    if (!refresh_done_) grow_layout();
    search_engine_.process_idle();
    if (refresh_done_) update_caret_blink_state();
}

void wyn_viewer_text_view::grow_layout()
{
    auto render = data_source_.render();
    if (!render || !is_window_create() || render->get_row_count() == 0) return;
    if (!layout_done_) {
        // Set before calc_layout, because ready_render gives nothing until then and the layout
        // would be computed for no rows and no columns.
        layout_done_ = true;
        calc_layout({0, 0});
        set_client_size();
        set_caret_pos({0, first_navigable_column(), 0}, false);
        invalidate_window(true);
        return;
    }
    const std::int64_t rows = get_row_count();
    // An unchanged count means no new layout and no redraw, so idle calls stay cheap while no rows
    // arrive.
    if (rows == row_count_) return;
    calc_layout({0, 0});
    // Just the scroll size grows here. Position and caret are left alone, so a user reading the
    // first rows is not thrown back to the top.
    set_client_scroll_size({textel_width_ * total_chars_, textel_height_ * row_count_});
    invalidate_window(true);
}

void wyn_viewer_text_view::on_render_ready(bool)
{
    // Remembered before the flag is set: a view already shown by grow_layout keeps its scroll
    // position and caret, while one shown for the first time starts at the top.
    const bool shown_before = layout_done_;
    layout_done_ = true;
    calc_layout({0, 0});
    if (shown_before) {
        set_client_scroll_size({textel_width_ * total_chars_, textel_height_ * row_count_});
    } else {
        set_client_size();
        set_caret_pos({0, first_navigable_column(), 0}, false);
    }
    invalidate_window(true);
    if (pending_search_) {
        // The flag is dropped before the search starts, and the text is cleared after the call
        // because it is passed by reference.
        pending_search_ = false;
        wyn_viewer_view::start_text_search(pending_column_, pending_text_);
        pending_text_.clear();
    }
}

bool wyn_viewer_text_view::start_text_search(std::int32_t column, const std::wstring& text)
{
    if (!refresh_done_) {
        // Kept for the moment the rendering is ready, so that the search is not lost.
        if (text.empty() || !data_source_.render()) return false;
        // There is room for one waiting search, so a later request replaces an earlier one. True
        // here means accepted; the search itself is started by on_render_ready.
        pending_search_ = true;
        pending_column_ = column;
        pending_text_ = text;
        return true;
    }
    return wyn_viewer_view::start_text_search(column, text);
}

void wyn_viewer_text_view::terminate_text_search()
{
    // Also drops a search that has not begun, which on_render_ready would otherwise start after
    // the user had ended it.
    pending_search_ = false;
    pending_text_.clear();
    wyn_viewer_view::terminate_text_search();
    invalidate_window(true);
}

void wyn_viewer_text_view::on_find_text_in_cell(std::int64_t row, std::int32_t column)
{
    // Marks one cell for redrawing, in content coordinates: the top is the row number times the
    // row height, with no scroll position taken off.
    viewer_rect_t rect = get_column_rect(column);
    rect.top = row * textel_height_;
    rect.bottom = rect.top + textel_height_;
    invalidate_rect(rect);
}

void wyn_viewer_text_view::on_find_text_done()
{
    invalidate_window(true);
}

void wyn_viewer_text_view::notify_set_focus()
{
    if (!refresh_done_) return;
    // Read before terminate_search, since the answer is needed again for the redraw below. Taking
    // the focus back ends a search that has hits, and the redraw removes their marks.
    const bool had_hits = search_engine_.result_size() != 0;
    if (had_hits) search_engine_.terminate_search();
    if (!selection_mode_ && is_focused()) show_caret();
    if (had_hits) invalidate_window(true);
}

void wyn_viewer_text_view::notify_kill_focus()
{
    if (refresh_done_) hide_caret();
}

// ---- layout -------------------------------------------------------------------------------

std::int64_t wyn_viewer_text_view::calc_layout(viewer_size_t size)
{
    // A size with a zero side stands for the current visible area; callers without a new window
    // size pass {0, 0}.
    if (size.width == 0 || size.height == 0) {
        const viewer_rect_t visible = get_client_visible_rect();
        size = {visible.right - visible.left, visible.bottom - visible.top};
    }
    const viewer_size_t w = get_text_dimmension(L"W", 0, -1);
    // A "W" of 8 by 15 pixels gives cells of 8 by 20, the 5 extra being space between rows. Both
    // sizes are kept at 1 or more because they serve as divisors.
    textel_width_ = w.width > 0 ? w.width : 1;
    textel_height_ = w.height + 5 > 0 ? w.height + 5 : 1;
    hchars_per_page_ = size.width / textel_width_;
    // The extra one counts the row cut off at the bottom: 600 pixels at 20 per row give 31. Code
    // that moves by pages takes this into account.
    vchars_per_page_ = size.height / textel_height_ + 1;
    // The width of a whole row in characters, spacing included: line numbers 6 wide and text 80
    // wide, with one space each, make 88.
    total_chars_ = 0;
    for (std::int32_t column = 0; column < get_column_count(); ++column)
        total_chars_ += get_column_max_chars_count(column) + get_column_space_count(column);
    row_count_ = get_row_count();
    return row_count_;
}

void wyn_viewer_text_view::notify_size_changed(viewer_size_t size)
{
    // A size change before the first layout can be ignored, as that layout reads the visible area
    // itself.
    if (!refresh_done_ && !layout_done_) return;
    calc_layout(size);
    invalidate_window(false);
}

// Meant for the first layout: it goes back to the top left corner, which later growth avoids by
// setting the scroll size alone.
void wyn_viewer_text_view::set_client_size()
{
    set_client_scroll_pos({0, 0});
    set_client_scroll_size({textel_width_ * total_chars_, textel_height_ * row_count_});
}

std::int32_t wyn_viewer_text_view::get_column_count() const
{
    auto render = ready_render();
    return render ? render->get_column_count() : 0;
}

std::int64_t wyn_viewer_text_view::get_row_count() const
{
    auto render = ready_render();
    return render ? render->get_row_count() : 0;
}

std::int32_t wyn_viewer_text_view::get_frozen_column_count() const
{
    auto render = ready_render();
    return render ? render->get_frozen_column_count() : 0;
}

bool wyn_viewer_text_view::is_column_visible(std::int32_t column) const
{
    auto render = ready_render();
    return render && render->is_column_visible(column);
}

bool wyn_viewer_text_view::get_column_style(std::int32_t column, wyn_column_style_t& style) const
{
    auto render = ready_render();
    return render && render->get_column_style(column, style);
}

std::int32_t wyn_viewer_text_view::get_column_max_chars_count(std::int32_t column) const
{
    auto render = ready_render();
    // A hidden column counts as 0 characters, so it takes no room in the sums of widths and caret
    // positions.
    if (!render || !render->is_column_visible(column)) return 0;
    return render->get_column_max_width(column);
}

std::int32_t wyn_viewer_text_view::get_column_space_count(std::int32_t column) const
{
    if (!is_column_visible(column)) return 0;
    // The outer columns get one character of space and those between them two. With line numbers
    // and text alone, both columns are outer ones.
    if (column == 0 || column == get_column_count() - 1) return 1;
    return 2;
}

std::int64_t wyn_viewer_text_view::get_column_width(std::int32_t column) const
{
    return textel_width_ * get_column_max_chars_count(column);
}

std::int64_t wyn_viewer_text_view::get_column_space_width(std::int32_t column) const
{
    return get_column_space_count(column) * textel_width_;
}

// Adds up the widths and spaces of the columns to the left. Only left and right are computed;
// callers that need a cell set top and bottom from the row.
viewer_rect_t wyn_viewer_text_view::get_column_rect(std::int32_t column) const
{
    viewer_rect_t rect;
    for (std::int32_t c = 0; c < column; ++c)
        rect.left += get_column_width(c) + get_column_space_width(c);
    rect.right = rect.left + get_column_width(column) + get_column_space_width(column);
    return rect;
}

viewer_rect_t wyn_viewer_text_view::get_cell_rect(std::int64_t row, std::int32_t column) const
{
    viewer_rect_t rect = get_column_rect(column);
    rect.top = row * textel_height_;
    rect.bottom = rect.top + textel_height_;
    return rect;
}

viewer_rect_t wyn_viewer_text_view::get_cell_text_rect(std::int64_t row,
                                                       std::int32_t column) const
{
    viewer_rect_t rect = get_cell_rect(row, column);
    // Half the column's space goes to each side, with the left edge one pixel further out: a space
    // of 8 pixels moves left by 3 and right by 4.
    const std::int64_t half = get_column_space_width(column) / 2;
    rect.left += half - 1;
    rect.right -= half;
    return rect;
}

bool wyn_viewer_text_view::get_cell_text(std::int64_t row, std::int32_t column,
                                         std::wstring& out) const
{
    auto render = ready_render();
    if (!render) {
        out.clear();
        return false;
    }
    return render->get_text(row, column, out);
}

std::int32_t wyn_viewer_text_view::cell_length(std::int64_t row, std::int32_t column) const
{
    std::wstring text;
    // The result is not checked: wyn_viewer_text_render empties the text when it fails, so such a
    // cell has length 0.
    get_cell_text(row, column, text);
    return static_cast<std::int32_t>(text.size());
}

std::int64_t wyn_viewer_text_view::get_cell_text_width(std::int64_t row, std::int32_t column,
                                                       std::int32_t count)
{
    std::wstring text;
    get_cell_text(row, column, text);
    // A negative count asks for the whole text, and one past the end is cut to it.
    if (count < 0 || count > static_cast<std::int32_t>(text.size()))
        count = static_cast<std::int32_t>(text.size());
    return get_text_dimmension(text, 0, count).width;
}

bool wyn_viewer_text_view::get_visible_cells(std::int64_t& first_row, std::int64_t& row_count,
                                             std::int32_t& first_column,
                                             std::int32_t& column_count)
{
    const std::int64_t r = get_client_scroll_pos().y / textel_height_;
    first_row = std::max<std::int64_t>(r, 0);
    // Takes one row more above the scroll position, and the count below leaves room for one more
    // at the bottom. At y = 200 with rows of 20 and 31 per page, that is 33 rows from row 9, cut
    // to the rows that exist.
    if (r > 0) --first_row;
    row_count = vchars_per_page_ + 2;
    if (first_row + row_count > row_count_) row_count = std::max<std::int64_t>(
        row_count_ - first_row, 0);
    column_count = get_column_count();
    // With no columns the first one is -1, which adjust_caret_by_mouse_event tests for in its
    // loop.
    first_column = column_count > 0 ? 0 : -1;
    return true;
}

// The caret stays out of the frozen columns, so with line numbers shown it starts in column 1.
// When no further column is visible the frozen count is returned, and set_caret_pos refuses it if
// there is no such column.
std::int32_t wyn_viewer_text_view::first_navigable_column() const
{
    const std::int32_t count = get_column_count();
    for (std::int32_t column = get_frozen_column_count(); column < count; ++column)
        if (is_column_visible(column)) return column;
    return get_frozen_column_count();
}

// ---- caret --------------------------------------------------------------------------------

bool wyn_viewer_text_view::set_caret_pos(const caret_position& position, bool scroll)
{
    if (position.offset < 0 || position.row < 0 || position.column < 0 ||
        position.column >= get_column_count())
        return false;
    // An offset equal to the length is allowed: the caret then stands behind the last character.
    if (position.offset > cell_length(position.row, position.column)) return false;
    // A selection stays in the column of its anchor. The checks come before the assignment, so a
    // refused move leaves the caret as it was.
    if (selection_mode_ && position.column != anchor_.column) return false;
    caret_ = position;
    if (scroll) ensure_caret_visible(caret_);
    on_caret_pos_changed(caret_);
    return true;
}

void wyn_viewer_text_view::init_caret_position(bool scroll)
{
    set_caret_pos({0, first_navigable_column(), 0}, scroll);
}

// The caret's horizontal place in characters from the left edge of the content: offset 5 in the
// text column, behind line numbers 6 wide plus one space, is 12.
std::int64_t wyn_viewer_text_view::get_caret_x_chars_count(const caret_position& position) const
{
    std::int64_t count = position.offset;
    for (std::int32_t column = 0; column < position.column; ++column)
        count += get_column_max_chars_count(column) + get_column_space_count(column);
    return count;
}

void wyn_viewer_text_view::ensure_caret_visible(const caret_position& position)
{
    const viewer_point_t scroll = get_client_scroll_pos();
    const std::int64_t x0 = scroll.x / textel_width_;
    const std::int64_t y0 = scroll.y / textel_height_;
    const std::int64_t cx = get_caret_x_chars_count(position);
    const std::int64_t p = hchars_per_page_;
    const std::int64_t v = vchars_per_page_;
    std::int64_t dx = 0;
    // Keeps a margin of one cell at the near edge, and at the far edge moves by just the amount
    // that is missing. With 10 as the top row and 31 rows per page, rows 11 to 39 need no
    // scrolling; row 45 scrolls by 6 and row 5 by -6.
    if (cx < x0 + 1) dx = cx - (x0 + 1);
    else if (cx > x0 + p - 2) dx = cx - (x0 + p - 2);
    std::int64_t dy = 0;
    if (position.row < y0 + 1) dy = position.row - (y0 + 1);
    else if (position.row > y0 + v - 2) dy = position.row - (y0 + v - 2);
    if (dx == 0 && dy == 0) return;
    set_client_scroll_pos({scroll.x + dx * textel_width_, scroll.y + dy * textel_height_});
    invalidate_window(true);
}

viewer_rect_t wyn_viewer_text_view::get_caret_client_rect()
{
    const viewer_rect_t r = get_cell_text_rect(caret_.row, caret_.column);
    const std::int64_t w = get_cell_text_width(caret_.row, caret_.column, caret_.offset);
    // A bar one pixel wide at the end of the text before the caret, stopping 3 pixels above the
    // bottom of the row.
    return {r.left + w - 1, r.top, r.left + w, r.bottom - 3};
}

void wyn_viewer_text_view::show_caret()
{
    if (blink_state_ != caret_shown) {
        blink_state_ = caret_shown;
        on_caret_blink_state_change(blink_state_);
    }
    // Restarted even when the caret was already shown, so that it stays visible for a full period
    // after a key press.
    last_blink_change_ = now_();
}

void wyn_viewer_text_view::hide_caret()
{
    if (blink_state_ != caret_hidden) {
        blink_state_ = caret_hidden;
        on_caret_blink_state_change(blink_state_);
    }
    last_blink_change_ = now_();
}

void wyn_viewer_text_view::on_caret_blink_state_change(caret_blink_state)
{
    invalidate_caret();
}

void wyn_viewer_text_view::invalidate_caret()
{
    invalidate_rect(get_caret_client_rect());
}

bool wyn_viewer_text_view::can_blink_caret()
{
    return !selection_mode_ && is_focused();
}

void wyn_viewer_text_view::update_caret_blink_state()
{
    const auto now = now_();
    if (now - last_blink_change_ <= blink_period_) return;
    // The period restarts even when the caret may not blink. Once blinking is allowed again, the
    // next toggle is therefore not overdue by all the time that passed.
    last_blink_change_ = now;
    if (!can_blink_caret()) return;
    blink_state_ = blink_state_ == caret_shown ? caret_hidden : caret_shown;
    on_caret_blink_state_change(blink_state_);
}

// ---- keys, mouse, scrolling ---------------------------------------------------------------

bool wyn_viewer_text_view::is_scroll_key_event(key_event_t event)
{
    // Relies on the scroll keys standing together in the enumeration, from key_left to
    // key_last_row; a key added between them counts as a scroll key.
    return event >= key_left && event <= key_last_row;
}

bool wyn_viewer_text_view::process_key_event(key_event_t event)
{
    if (event == key_select_all) {
        select_all();
        return true;
    }
    if (!is_scroll_key_event(event)) return true;
    bool dropped = false;
    const bool shift = is_shift_pressed();
    // The mode follows the Shift key and is settled before the new position is computed, because
    // adjust_caret_by_key_scroll_event moves differently while selecting.
    if (selection_mode_ && !shift) {
        stop_selection_mode();
        dropped = true;
    } else if (!selection_mode_ && shift) {
        start_selection_mode();
    }
    caret_position position;
    if (adjust_caret_by_key_scroll_event(event, position) && position != caret_ &&
        set_caret_pos(position, true) && (selection_mode_ || dropped))
        invalidate_window(true);
    invalidate_window(true);
    if (!selection_mode_ && is_focused()) show_caret();
    return true;
}

bool wyn_viewer_text_view::adjust_caret_by_key_scroll_event(key_event_t event,
                                                             caret_position& position)
{
    // Works on a copy of the caret and leaves caret_ alone; the caller applies the result through
    // set_caret_pos. False means there is nowhere to go or the position did not change.
    position = caret_;
    const std::int64_t rows = get_row_count();
    const std::int32_t columns = get_column_count();
    if (rows == 0 || columns == 0) return false;
    const std::int32_t first = first_navigable_column();
    const std::int32_t length = cell_length(caret_.row, caret_.column);
    auto previous_visible = [&](std::int32_t column) {
        // The search ends at the first navigable column, so the caret does not step into the line
        // numbers; -1 says there is no column on that side.
        for (--column; column >= first; --column)
            if (is_column_visible(column)) return column;
        return -1;
    };
    auto next_visible = [&](std::int32_t column) {
        for (++column; column < columns; ++column)
            if (is_column_visible(column)) return column;
        return -1;
    };
    auto last_visible = [&] {
        for (std::int32_t column = columns - 1; column >= first; --column)
            if (is_column_visible(column)) return column;
        return first;
    };
    switch (event) {
    case key_left:
        if (position.offset > 0) {
            --position.offset;
        } else if (const std::int32_t c = previous_visible(position.column);
                   c >= 0 && !selection_mode_) {
            position.column = c;
        } else if (position.row > 0) {
            --position.row;
            // While selecting, the column stays as it is, since set_caret_pos would refuse any
            // other.
            if (!selection_mode_) position.column = last_visible();
        }
        break;
    case key_right:
        if (position.offset < length) {
            ++position.offset;
        } else if (const std::int32_t c = next_visible(position.column);
                   c >= 0 && !selection_mode_) {
            position.column = c;
            // Behind the last character the caret goes on to the start of the next visible cell,
            // or of the next row when there is none or a selection is active.
            position.offset = 0;
        } else if (position.row + 1 < rows) {
            ++position.row;
            if (!selection_mode_) position.column = first;
            position.offset = 0;
        }
        break;
    case key_down:
        if (position.row + 1 < rows) ++position.row;
        break;
    case key_up:
        if (position.row > 0) --position.row;
        break;
    case key_page_up:
        // Moves one row less than a page, as the page count includes the row cut off at the
        // bottom: with 31 per page the step is 30. Near the ends it stops at the first or last
        // row.
        position.row = std::max<std::int64_t>(position.row - (vchars_per_page_ - 1), 0);
        break;
    case key_page_down:
        position.row = std::min<std::int64_t>(position.row + (vchars_per_page_ - 1), rows - 1);
        break;
    case key_cell_start:
        position.offset = 0;
        break;
    case key_cell_end:
        position.offset = length;
        break;
    case key_first_row:
        position.row = 0;
        position.offset = 0;
        break;
    case key_last_row:
        position.row = rows - 1;
        // The length has to be taken again, because `length` belongs to the row the caret is
        // leaving.
        position.offset = cell_length(position.row, position.column);
        break;
    default:
        return false;
    }
    // A move to a shorter row pulls the caret back to its end: from offset 50 into a row of 20
    // characters it lands at 20. The old offset is not remembered for the next move.
    position.offset = std::min(position.offset, cell_length(position.row, position.column));
    return position != caret_;
}

bool wyn_viewer_text_view::process_mouse_event(mouse_event_t event, viewer_point_t point)
{
    caret_position hit;
    switch (event) {
    case mouse_down:
        // The old selection ends first; while it lasts, a press outside the anchor's column would
        // find no cell.
        if (selection_mode_) {
            stop_selection_mode();
            invalidate_window(true);
        }
        // No scrolling on a press, as the cell under the pointer is already in view. Tracking
        // begins only if the press found a cell, and a drag without tracking is ignored.
        if (adjust_caret_by_mouse_event(point, hit) && set_caret_pos(hit, false)) {
            start_tracking_mode();
            invalidate_window(true);
        }
        break;
    case mouse_double_click:
        if (adjust_caret_by_mouse_event(point, hit)) {
            std::wstring text;
            get_cell_text(hit.row, hit.column, text);
            std::int32_t start = 0, count = 0;
            if (extract_word_from_string(text, hit.offset, start, count))
                select_row_text(hit.row, hit.column, start, count);
        }
        break;
    case mouse_up:
        if (tracking_mode_) {
            stop_tracking_mode();
            invalidate_window(true);
        }
        break;
    case mouse_drag:
        if (tracking_mode_ && adjust_caret_by_mouse_event(point, hit) && hit != caret_) {
            // Selecting starts when the pointer reaches another caret position, so a plain click
            // selects nothing. It starts before the caret moves, while caret_ is still where the
            // button went down.
            if (!selection_mode_) start_selection_mode();
            if (set_caret_pos(hit, true)) invalidate_window(true);
        }
        break;
    }
    return true;
}

bool wyn_viewer_text_view::adjust_caret_by_mouse_event(viewer_point_t point,
                                                       caret_position& position)
{
    // The point is in content coordinates, like the rectangles it is compared with. A small
    // negative y divides to row 0, and the check against the rectangle's top then rejects it.
    const std::int64_t row = point.y / textel_height_;
    std::int64_t first_row = 0, row_count = 0;
    std::int32_t first_column = 0, column_count = 0;
    get_visible_cells(first_row, row_count, first_column, column_count);
    const std::int32_t frozen = get_frozen_column_count();
    for (std::int32_t column = first_column; column >= 0 && column < first_column + column_count;
         ++column) {
        // A click on the line numbers finds no cell, and during a selection the same holds for
        // columns other than the anchor's.
        if (column < frozen || !is_column_visible(column)) continue;
        if (selection_mode_ && column != anchor_.column) continue;
        viewer_rect_t rect = get_column_rect(column);
        rect.top = row * textel_height_;
        rect.bottom = rect.top + textel_height_;
        if (point.x < rect.left || point.x >= rect.right || point.y < rect.top ||
            point.y >= rect.bottom)
            continue;
        std::wstring text;
        get_cell_text(row, column, text);
        std::int32_t offset = 0;
        find_apropriate_text_offset(text, point.x - rect.left, offset);
        position = {row, column, offset};
        return true;
    }
    return false;
}

bool wyn_viewer_text_view::find_apropriate_text_offset(const std::wstring& text, std::int64_t x,
                                                       std::int32_t& offset)
{
    const auto n = static_cast<std::int32_t>(text.size());
    auto width = [&](std::int32_t k) { return get_text_dimmension(text, 0, k).width; };
    // Empty text, or a point at or behind the end of the text, puts the caret after the last
    // character.
    if (n == 0 || x >= width(n)) {
        offset = n;
        return true;
    }
    std::int32_t lo = 0, hi = n;
    while (hi - lo > 1) {
        const std::int32_t mid = (lo + hi) / 2;
        if ((x - width(lo)) * (x - width(mid)) < 0) hi = mid;
        else lo = mid;
    }
    offset = (lo + hi) / 2;
    return true;
}

void wyn_viewer_text_view::goto_line(std::int64_t line)
{
    if (line < 1 || line > get_row_count()) return;
    stop_selection_mode();
    if (set_caret_pos({line - 1, caret_.column, 0}, true)) invalidate_window(true);
}

bool wyn_viewer_text_view::scroll_to_next_page()
{
    viewer_point_t point = get_client_scroll_pos();
    // Moves the view and leaves the caret where it is. With 31 per page, of which 30 fit whole,
    // the step is 29 rows, so one row of the old page stays in sight.
    point.y += (vchars_per_page_ - 2) * textel_height_;
    set_client_scroll_pos(point);
    return true;
}

bool wyn_viewer_text_view::scroll_to_prev_page()
{
    viewer_point_t point = get_client_scroll_pos();
    point.y -= (vchars_per_page_ - 2) * textel_height_;
    set_client_scroll_pos(point);
    return true;
}

bool wyn_viewer_text_view::ensure_row_visible(std::int64_t row)
{
    viewer_point_t point = get_client_scroll_pos();
    // Puts the row near the middle: row 100 with 31 per page and rows of 20 pixels scrolls to 85 *
    // 20 = 1700. Rows close to the start leave the view at the top.
    point.y = std::max<std::int64_t>(0, (row - vchars_per_page_ / 2) * textel_height_);
    point.y = std::min(point.y, get_client_scroll_size().height - 1);
    set_client_scroll_pos(point);
    return true;
}

bool wyn_viewer_text_view::get_full_visible_rows(std::int64_t& first, std::int64_t& count)
{
    const viewer_rect_t visible = get_client_visible_rect();
    // Skips the row at the scroll position, which may be cut off at the top. At y = 205 with rows
    // of 20 the first is row 11, and a view of 600 pixels counts 29 rows, so the last one, row 39,
    // ends at 800, inside the visible 805.
    first = get_client_scroll_pos().y / textel_height_ + 1;
    count = (visible.bottom - visible.top) / textel_height_ - 1;
    return true;
}

}  // namespace wyn::viewer
