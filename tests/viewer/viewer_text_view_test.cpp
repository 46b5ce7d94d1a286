// The text view model against a fake window: layout, caret keys, go to line, selection and
// its text, word selection, stepping through hits, drawing runs, the caret's blink, a search
// typed before the rendering is ready and the copy limit.
#include "support/viewer_fake_face.h"
#include "support/viewer_fixture.h"

namespace {

using namespace wyn::viewer;
using jup_test::fake_text_view;
using caret = wyn_viewer_text_view::caret_position;

// Drives the text view model with keys, mouse events and searches on files written by shell
// commands, then reads back the caret, the selected text and the runs to draw. Each test opens a
// file and lets the view settle, because rows and hits can be relied on only once the rendering is
// ready; the pending search test steps in before that. A caret is {row, column, offset}, all
// counted from 0: column 0 holds the line numbers, column 1 the text, and an offset equal to the
// text's length stands behind its last character.
class viewer_text_view : public jup_test::viewer_test {
protected:
    // A view of `file` (made by `command`), laid out in 700 × 420.
    std::shared_ptr<fake_text_view> view_of(const std::string& command,
                                            const std::string& file = "f.txt")
    {
        // The command has to write the very name given as `file`, since that path is opened next.
        sh(command);
        auto view = std::make_shared<fake_text_view>();
        // An EXPECT, because the ASSERT macros return without a value and so cannot be used in a
        // function that returns one.
        EXPECT_TRUE(view->open_file(path(file), text_options()));
        view->settle();
        return view;
    }
    static std::wstring selected(fake_text_view& view, bool first_row_only = false)
    {
        // The marker stays when the view hands out no text, so a refused call cannot pass for an
        // empty selection.
        std::wstring text = L"<none>";
        view.get_selected_text(text, first_row_only);
        return text;
    }
    // The order matters: the first move places the caret, selection mode makes that spot the
    // anchor, and the second move stretches the selection from there. A failed ASSERT leaves this
    // helper only, not the calling test.
    static void select(fake_text_view& view, caret from, caret to)
    {
        ASSERT_TRUE(view.set_caret_pos(from, false));
        view.start_selection_mode();
        ASSERT_TRUE(view.set_caret_pos(to, false));
    }
};

TEST_F(viewer_text_view, layout_paging_and_go_to_line)
{
    auto view = view_of("seq 1 200 > f.txt");
    EXPECT_EQ(view->get_textel_width(), 7);
    EXPECT_EQ(view->get_textel_height(), 14);
    // 100 is 700 / 7. The rows below are not the plain quotient: 420 / 14 is 30, and the view
    // counts one more.
    EXPECT_EQ(view->get_hchars_per_page(), 100);
    EXPECT_EQ(view->get_vchars_per_page(), 31);
    EXPECT_EQ(view->get_row_count(), 200);
    EXPECT_EQ(view->get_caret_pos(), (caret{0, 1, 0}));

    view->process_key_event(key_page_down);
    EXPECT_EQ(view->get_caret_pos().row, 30);
    // The scroll offset is in pixels, so dividing by the row height gives the top row. A distance
    // of at most 29 keeps the caret within the 30 rows that fit completely.
    const std::int64_t top = view->scroll.y / view->get_textel_height();
    EXPECT_LE(view->get_caret_pos().row - top, 29);

    struct line_case {
        std::int64_t line;
        std::int64_t row;
    };
    for (const line_case c : {line_case{0, 30}, {201, 30}, {5, 4}, {200, 199}, {1, 0}}) {
        SCOPED_TRACE(c.line);
        view->goto_line(c.line);
        EXPECT_EQ(view->get_caret_pos().row, c.row);
    }
}

TEST_F(viewer_text_view, caret_keys_at_the_edges)
{
    auto view = view_of("printf 'ab\\ncd\\n' > f.txt");
    struct key_case {
        const char* name;
        caret start;
        key_event_t key;
        caret expected;
    };
    // Both rows hold two characters, so offset 2 is the end of either. Moving left from the start
    // of a row's text goes to the row above or stays, but does not enter the line numbers.
    const key_case cases[] = {
        {"left at the first navigable cell", {0, 1, 0}, key_left, {0, 1, 0}},
        {"left wraps to the row above", {1, 1, 0}, key_left, {0, 1, 0}},
        {"right at the end of the last row", {1, 1, 2}, key_right, {1, 1, 2}},
        {"right wraps to the next row", {0, 1, 2}, key_right, {1, 1, 0}},
        {"last row ends at the text's end", {0, 1, 0}, key_last_row, {1, 1, 2}},
        {"first row", {1, 1, 1}, key_first_row, {0, 1, 0}},
        {"end of the cell", {0, 1, 0}, key_cell_end, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Placing the caret anew makes each case independent of the one before it.
        ASSERT_TRUE(view->set_caret_pos(c.start, false));
        view->process_key_event(c.key);
        EXPECT_EQ(view->get_caret_pos(), c.expected);
    }
    // Offset 2 is the last valid position in "ab"; one further is refused, not clamped.
    EXPECT_FALSE(view->set_caret_pos({0, 1, 3}, false));
}

TEST_F(viewer_text_view, selection_text_and_select_all)
{
    auto view = view_of("printf 'row0\\nrow1\\nabcdef\\nmiddle\\nxyz\\n' > f.txt");
    // Offset 3 of "abcdef" leaves "def", the row between is taken whole, and offset 1 of the last
    // row is exclusive, which leaves "x".
    select(*view, {2, 1, 3}, {4, 1, 1});
    EXPECT_EQ(selected(*view), L"def\nmiddle\nx");
    EXPECT_EQ(selected(*view, true), L"def");
    // The anchor's column holds: the line numbers cannot join the selection.
    EXPECT_FALSE(view->set_caret_pos({3, 0, 0}, false));
    // Shift with a key extends, a key without Shift drops the selection.
    view->shift = true;
    // The refused move left the caret at {4, 1, 1}, so one row up is {3, 1, 1} and "middle" gives
    // its "m".
    view->process_key_event(key_up);
    EXPECT_EQ(selected(*view), L"def\nm");
    view->shift = false;
    view->process_key_event(key_down);
    EXPECT_FALSE(view->is_selection_mode());

    view->process_key_event(key_select_all);
    // Rows are joined by a newline, with none after the last one although the file ends in one.
    EXPECT_EQ(selected(*view), L"row0\nrow1\nabcdef\nmiddle\nxyz");
}

TEST_F(viewer_text_view, double_click_selects_a_word)
{
    auto view = view_of("printf 'foo(bar)\\n' > f.txt");
    struct word_case {
        std::int32_t offset;
        std::int32_t start;
        std::int32_t count;
    };
    // In "foo(bar)" the bracket at offset 3 is no part of a word, and the word that ends just
    // before it is taken: start 0, count 3.
    for (const word_case c : {word_case{1, 0, 3}, {5, 4, 3}, {3, 0, 3}}) {
        std::int32_t start = -1, count = -1;
        EXPECT_TRUE(wyn_viewer_text_view::extract_word_from_string(L"foo(bar)", c.offset, start,
                                                                   count));
        EXPECT_EQ(start, c.start) << c.offset;
        EXPECT_EQ(count, c.count) << c.offset;
    }
    // Through the mouse: the middle of the a of bar.
    const viewer_rect_t cell = view->get_cell_text_rect(0, 1);
    const viewer_rect_t column = view->get_column_rect(1);
    // The column terms cancel out and leave cell.left + 38: at 7 pixels each, character 5 covers
    // 35 to 41. The y of 5 lies in row 0, which covers 0 to 13.
    view->process_mouse_event(mouse_double_click, {column.left + (cell.left - column.left) +
                                                       7 * 5 + 3, 5});
    // The button goes up away from the word, and the word stays selected.
    view->process_mouse_event(mouse_up, {0, 0});
    EXPECT_EQ(selected(*view), L"bar");
}

TEST_F(viewer_text_view, dragging_selects_and_a_click_drops_the_selection)
{
    auto view = view_of("printf 'foo(bar)\\nxyz\\n' > f.txt");
    const viewer_rect_t cell = view->get_cell_text_rect(0, 1);
    // Aims inside a character, 3 pixels from its left edge: at(1, 2) is cell.left + 17, 19. Using
    // row 0's cell for both rows relies on their text starting at the same x.
    auto at = [&](std::int64_t row, int offset) {
        return viewer_point_t{cell.left + 7 * offset + 3, static_cast<std::int64_t>(row * 14 + 5)};
    };
    // A drag without a press first does nothing.
    view->process_mouse_event(mouse_drag, at(1, 2));
    EXPECT_FALSE(view->is_selection_mode());

    view->process_mouse_event(mouse_down, at(0, 4));
    EXPECT_EQ(view->get_caret_pos(), (caret{0, 1, 4}));
    // A drag that stays on the pressed character must not start a selection, or a plain click with
    // a slight movement would make one.
    view->process_mouse_event(mouse_drag, at(0, 4));
    EXPECT_FALSE(view->is_selection_mode());
    view->process_mouse_event(mouse_drag, at(1, 2));
    view->process_mouse_event(mouse_up, at(1, 2));
    EXPECT_TRUE(view->is_selection_mode());
    // The press at offset 4 of "foo(bar)" is the anchor; offset 2 of "xyz" is the exclusive end.
    EXPECT_EQ(selected(*view), L"bar)\nxy");
    // Dragging after the button is up changes nothing.
    view->process_mouse_event(mouse_drag, at(1, 3));
    EXPECT_EQ(selected(*view), L"bar)\nxy");

    view->process_mouse_event(mouse_down, at(1, 1));
    view->process_mouse_event(mouse_up, at(1, 1));
    EXPECT_FALSE(view->is_selection_mode());
    EXPECT_EQ(view->get_caret_pos(), (caret{1, 1, 1}));
}

TEST_F(viewer_text_view, stepping_through_hits_and_their_runs)
{
    auto view = view_of("printf 'a needle\\nnone\\nneedle needle\\n' > f.txt");
    select(*view, {1, 1, 0}, {1, 1, 4});
    ASSERT_TRUE(view->start_text_search(1, L"needle"));
    view->settle();
    ASSERT_EQ(view->search_engine().result_size(), 3u);

    // -1 stands for the step past the last hit, where no hit is current; the next step starts over
    // at row 0. The first step goes to row 0 even though the selection ended in row 1.
    const std::int64_t expected_rows[] = {0, 2, 2, -1, 0};
    for (std::int64_t row : expected_rows) {
        view->select_next_search_text(find_next);
        const bool none = view->search_engine().get_active_result() ==
                          view->search_engine().result_end();
        EXPECT_EQ(none, row < 0);
        if (row >= 0) EXPECT_EQ(view->get_caret_pos().row, row);
    }
    view->select_next_search_text(find_previous);
    EXPECT_EQ(view->search_engine().get_active_result(), view->search_engine().result_end());

    // Row 2: the two hits, the first of them current, and the text between them.
    view->select_next_search_text(find_next);
    // The step before this one went from the end position to the hit in row 0; this one makes the
    // first hit of row 2 current.
    view->select_next_search_text(find_next);
    draw_text_list runs;
    ASSERT_TRUE(view->extract_draw_cell_text(2, 1, runs));
    std::vector<std::pair<std::wstring, wyn_color_t>> got;
    for (const auto& run : runs) got.emplace_back(run->text, run->background);
    // A run for the text behind the last hit is there even when that text is empty, while no empty
    // run precedes a hit at the row's start.
    const std::vector<std::pair<std::wstring, wyn_color_t>> expected = {
        {L"needle", color_current_hit_background},
        {L" ", color_background},
        {L"needle", color_hit_background},
        {L"", color_background}};
    EXPECT_EQ(got, expected);
    // A selection is not drawn while there are hits.
    select(*view, {1, 1, 0}, {1, 1, 4});
    runs.clear();
    view->extract_draw_cell_text(1, 1, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front()->background, color_background);

    // Taking the focus drops the hits; then the selection shows.
    view->notify_set_focus();
    // Only the hits are gone: the selection made under them was kept and now gets its own run.
    EXPECT_EQ(view->search_engine().result_size(), 0u);
    runs.clear();
    view->extract_draw_cell_text(1, 1, runs);
    // Before (empty), the selection, after (empty).
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ((*std::next(runs.begin()))->text, L"none");
    EXPECT_EQ((*std::next(runs.begin()))->background, color_selection_background);
}

TEST_F(viewer_text_view, right_aligned_runs_end_at_the_cell_edge)
{
    auto view = view_of("seq 1 12 > f.txt");
    // Rows 0, 8 and 11 carry the numbers 1, 9 and 12, so widths of one and two digits must end at
    // the same edge.
    for (std::int64_t row : {0, 8, 11}) {
        draw_text_list runs;
        ASSERT_TRUE(view->extract_draw_cell_text(row, 0, runs));
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back()->rect.right, view->get_cell_text_rect(row, 0).right) << row;
        EXPECT_EQ(runs.back()->background, color_secondary_background);
    }
}

TEST_F(viewer_text_view, caret_blinks_with_the_clock)
{
    auto view = view_of("printf 'abc\\n' > f.txt");
    auto now = std::chrono::steady_clock::now();
    // The view reads `now` by reference, so adding to it moves the view's time without any
    // waiting. The clock is set before the caret is shown, so that the period is measured on it
    // from the start.
    view->set_clock([&] { return now; });
    view->show_caret();
    EXPECT_EQ(view->get_caret_blink_state(), caret_shown);
    // At exactly 500 ms the caret has not changed yet; it takes one more millisecond to hide it.
    now += std::chrono::milliseconds(500);
    view->process_idle();
    EXPECT_EQ(view->get_caret_blink_state(), caret_shown);
    now += std::chrono::milliseconds(1);
    view->process_idle();
    EXPECT_EQ(view->get_caret_blink_state(), caret_hidden);
    // Not focused: the caret stays as it is.
    view->focused = false;
    now += std::chrono::seconds(1);
    view->process_idle();
    EXPECT_EQ(view->get_caret_blink_state(), caret_hidden);
}

TEST_F(viewer_text_view, search_typed_before_the_rendering_is_ready_runs_when_it_is)
{
    sh("printf 'x\\nfind me\\nfind\\n' > f.txt");
    // Not made by view_of, which would settle the view and leave nothing to wait for.
    fake_text_view view;
    ASSERT_TRUE(view.open_file(path("f.txt"), text_options()));
    // No idle pass yet: the rendering is not ready for the view.
    ASSERT_FALSE(view.is_refresh_done());
    EXPECT_TRUE(view.start_text_search(1, L"FIND"));
    EXPECT_TRUE(view.has_pending_search());
    view.settle();
    EXPECT_FALSE(view.has_pending_search());
    // "FIND" matches "find me" and "find", so the held search ignores case just as it would when
    // run at once.
    EXPECT_EQ(view.search_engine().result_size(), 2u);
    // An empty search drops a pending one.
    ASSERT_TRUE(view.open_file(path("f.txt"), text_options()));
    view.start_text_search(1, L"find");
    view.terminate_text_search();
    view.settle();
    // Two rows would match, so a count of 0 shows that settling did not run the dropped search.
    EXPECT_EQ(view.search_engine().result_size(), 0u);
}

TEST_F(viewer_text_view, copy_above_the_limit_yields_nothing)
{
    // Each line is 37 bytes with its newline, so the file has 459 459 full lines and a cut one of
    // 17 bytes.
    auto view = view_of("yes 0123456789abcdefghijklmnopqrstuvwxyz | head -c 17000000 > f.txt");
    ASSERT_TRUE(view->select_all());
    std::wstring text = L"kept";
    bool too_long = false;
    EXPECT_FALSE(view->get_selected_text(text, false, too_long));
    // The flag tells a text over the limit from other reasons to get none, and the caller's string
    // must stay untouched.
    EXPECT_TRUE(too_long);
    EXPECT_EQ(text, L"kept");
    // The first row alone is small enough.
    EXPECT_TRUE(view->get_selected_text(text, true, too_long));
    EXPECT_EQ(text, L"0123456789abcdefghijklmnopqrstuvwxyz");
}

}  // namespace
