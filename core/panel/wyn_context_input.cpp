// The panel's keys and mouse clicks: cursor movement and marking.
#include <algorithm>

#include "core/panel/wyn_context.h"
#include "wyn_cmd_line_face.h"

namespace wyn {

namespace {


// The low sixteen bits carry the character or function key and the bits above them the modifiers,
// so a case matches one exact combination. For instance 0x0012F700 is 0xF700 (Up) with 0x00020000
// (Shift) and 0x00100000 (Command).
enum panel_key : std::uint32_t {
    key_return = 0x0000000D,
    key_space = 0x00000020,
    key_star = 0x0000002A,
    key_plus = 0x0000002B,
    key_minus = 0x0000002D,
    key_left = 0x0000F702,
    key_right = 0x0000F703,
    key_shift_up = 0x0002F700,
    key_shift_down = 0x0002F701,
    key_shift_left = 0x0002F702,
    key_shift_right = 0x0002F703,
    key_shift_f6 = 0x0002F709,
    key_shift_control_home = 0x0006F729,
    key_shift_command_up = 0x0012F700,
    key_shift_control_end = 0x0006F72B,
    key_shift_command_down = 0x0012F701,
};

}  // namespace

// Offers the key to the row keys, then the bindings, then the command line, and stops at the first
// that returns true. A handler may act and still return false to let the key travel on, as the
// space key does.
bool wyn_context::on_key_pressed(std::uint32_t key)
{
    if (!active_)
        return false;
    if (process_view_key(key))
        return true;
    if (registry_->keyboard_manager.process_key(key, true))
        return true;
    wyn_cmd_line_face* cmd_line = registry_->processor.get_cmd_line();
    return cmd_line && cmd_line->process_key(key, true);
}

// True means the key is used up; false passes it to the next handler in on_key_pressed.
bool wyn_context::process_view_key(std::uint32_t key)
{
    const int r = current_row();
    const int n = get_file_count(true);
    const bool brief = is_brief_mode();
    // Outside brief mode a page is the whole listing, so Left and Right jump to its ends. With n =
    // 10 and r = 4 they ask for -6 and 14, which move_cursor clamps to 0 and 9.
    const int page = brief && view_ ? view_->get_brief_page() : n;
    const bool scheme_2 = registry_->keyboard_manager.get_scheme() == keyboard_scheme_2;
    // Rows marked by a range key all take the opposite of the cursor row's state.
    const bool mark = !get_file_selected(r);

    // The upper bound is applied first, so in an empty listing the target becomes -1 and then 0.
    const auto move_cursor = [&](int target) {
        if (target >= n)
            target = n - 1;
        if (target < 0)
            target = 0;
        if (target != r && view_)
            view_->set_current_row(target);
    };
    const auto mark_rows = [&](int from, int to) {
        for (int row = std::min(from, to); row <= std::max(from, to); ++row)
            set_file_selected(row, mark);
    };
    const auto mark_and_step = [&](bool state) {
        if (r >= n - 1)
            return false;
        set_file_selected(r, state);
        move_cursor(r + 1);
        return true;
    };

    switch (key) {
    case key_space:
        // Marks under the first scheme; the key still goes on (to preview, say).
        if (!scheme_2)
            set_file_selected(r, mark);
        return false;
    case key_shift_up:
        if (r <= 0)
            return false;
        set_file_selected(r, mark);
        move_cursor(r - 1);
        return true;
    case key_shift_down:
        if (r > n - 1)
            return false;
        set_file_selected(r, mark);
        move_cursor(r + 1);
        return true;
    case key_shift_control_home:
    case key_shift_command_up:
        if (r >= 0)
            mark_rows(r, 0);
        move_cursor(0);
        return true;
    case key_shift_control_end:
    case key_shift_command_down:
        // A negative cursor row starts the range at row 0.
        if (r < n)
            mark_rows(std::max(r, 0), n - 1);
        move_cursor(n - 1);
        return true;
    case key_shift_right:
        if (!brief)
            break;
        if (page > 0 && r != n) {
            // Near the end only the remaining rows are marked: with page 10, n = 25 and r = 20, k
            // is 5, rows 20 to 24 are marked and the cursor stops at 24.
            const int k = std::min(page, n - r);
            mark_rows(r, r + k - 1);
            move_cursor(r + k);
        }
        return true;
    case key_shift_left:
        if (!brief)
            break;
        if (page > 0 && r > 0) {
            // The row the cursor lands on stays unmarked: with page 10 and r = 12, rows 3 to 12
            // are marked and the cursor goes to 2.
            const int k = std::min(page, r);
            mark_rows(r - k + 1, r);
            move_cursor(r - k);
        }
        return true;
    case key_star: return mark_and_step(mark);
    case key_plus: return mark_and_step(true);
    case key_minus: return mark_and_step(false);
    case key_left: move_cursor(r - page); return true;
    case key_right: move_cursor(r + page); return true;
    case key_shift_f6:
        if (scheme_2)
            return false;
        if (view_)
            view_->inplace_rename(r);
        return true;
    case key_return:
        // Under the first scheme Return has to go on, because the keyboard manager binds it to
        // open_object.
        if (!scheme_2)
            return false;
        if (view_)
            view_->inplace_rename(r);
        return true;
    default: break;
    }
    return false;
}

bool wyn_context::process_row_click(int row, int cursor_row, std::uint32_t modifiers)
{
    // Shift is tested before Command, so with both held the click marks the range. A range click
    // only adds marks, while Command flips the one row.
    if (modifiers & c_key_shift) {
        for (int r = std::min(row, cursor_row); r <= std::max(row, cursor_row); ++r)
            set_file_selected(r, true);
    } else if (modifiers & c_key_command) {
        set_file_selected(row, !get_file_selected(row));
    } else if (!selection_.empty() && !get_file_selected(row)) {
        // A click on a marked row keeps the marks, so that a drag can carry them.
        clear_selection();
    }
    return true;
}

}  // namespace wyn
