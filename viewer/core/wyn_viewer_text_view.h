// The view model of a viewer window: the file's data source and search, the rendering's grid
// laid out in character cells, the caret, the selection and the coloured runs to draw. What
// needs the window system goes through the platform face. Main thread only.
//
// Coordinates are document pixels, origin top left, y downwards. They are 64-bit: a large
// file in hex has more rows than 32-bit pixels can reach.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "viewer/core/wyn_viewer_data_source.h"
#include "viewer/core/wyn_viewer_render.h"
#include "viewer/core/wyn_viewer_search.h"

namespace wyn::viewer {

struct viewer_point_t {
    std::int64_t x = 0;
    std::int64_t y = 0;
};
struct viewer_size_t {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
// Excludes its right and bottom edges.
struct viewer_rect_t {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    bool intersects(const viewer_rect_t& other) const
    {
        return left < other.right && other.left < right && top < other.bottom &&
               other.top < bottom;
    }
};

enum caret_blink_state : std::int32_t { caret_shown = 0, caret_hidden = 1 };

enum key_event_t : std::int32_t {
    key_left = 1,
    key_right = 2,
    key_down = 3,
    key_up = 4,
    key_page_up = 5,
    key_page_down = 6,
    key_cell_start = 7,
    key_cell_end = 8,
    key_first_row = 9,
    key_last_row = 10,
    key_select_all = 11,
};

enum mouse_event_t : std::int32_t {
    mouse_down = 1,
    mouse_double_click = 2,
    mouse_up = 3,
    mouse_drag = 4,
};

enum wyn_find_direction : std::int32_t { find_next = 0, find_previous = 1 };

// One run of text to draw: its characters, where, and in which colours.
struct draw_text_t {
    std::wstring text;
    viewer_rect_t rect;
    wyn_color_t text_color = color_text;
    wyn_color_t background = color_background;
};
using draw_text_list = std::list<std::shared_ptr<draw_text_t>>;

// What the view model needs of the window system.
class wyn_viewer_text_view_face {
public:
    virtual ~wyn_viewer_text_view_face() = default;
    virtual void invalidate_window(bool flag) = 0;
    virtual void invalidate_rect(const viewer_rect_t& rect) = 0;
    virtual bool is_focused() = 0;
    // The drawn size of `count` characters of `text` from `start` (negative: to the end) in
    // the viewer's font; {0, 0} when the range lies outside the text.
    virtual viewer_size_t get_text_dimmension(const std::wstring& text, std::int32_t start,
                                              std::int32_t count) = 0;
    virtual bool is_shift_pressed() = 0;
    virtual bool is_control_pressed() = 0;
    // The visible part of the document: {0, 0, width, height}.
    virtual viewer_rect_t get_client_visible_rect() = 0;
    virtual viewer_point_t get_client_scroll_pos() = 0;
    // Scrolls so that `point` is at the top left; the platform keeps it inside the document.
    virtual void set_client_scroll_pos(const viewer_point_t& point) = 0;
    virtual viewer_size_t get_client_scroll_size() = 0;
    virtual void set_client_scroll_size(const viewer_size_t& size) = 0;
};

// The file of one window: its rendering, its search, and whether the rendering is ready.
class wyn_viewer_view : public std::enable_shared_from_this<wyn_viewer_view>,
                        public render_enum_callback,
                        public search_engine_callback {
public:
    // On the enumeration thread: readiness is picked up by the idle pass instead.
    void on_render_enum_done(const bool&) override {}
    ~wyn_viewer_view() override;
    virtual void reset();
    // Opens `path` with `options` and starts its enumeration; false when it cannot be opened.
    virtual bool open_file(const std::string& path, const wyn_render_options& options);
    virtual bool is_window_create() = 0;
    virtual void process_idle();
    virtual void check_render_ready();
    virtual void notify_create_window();
    virtual void notify_close_window();
    virtual bool start_text_search(std::int32_t column, const std::wstring& text);
    virtual void terminate_text_search();
    void on_find_text_in_cell(std::int64_t, std::int32_t) override {}
    void on_find_text_done() override {}
    virtual void on_render_ready(bool success) {}

    bool get_render_options(wyn_render_options& options) const;
    // Reopens the file with `options`: reloaded, detected and enumerated again.
    bool set_render_options(const wyn_render_options& options);
    wyn_viewer_data_source& data_source() { return data_source_; }
    const wyn_viewer_data_source& data_source() const { return data_source_; }
    std::string get_path() const { return data_source_.get_path(); }
    bool is_refresh_done() const { return refresh_done_; }
    bool is_refresh_success() const { return refresh_success_; }
    wyn_viewer_search_engine& search_engine() { return search_engine_; }
    const wyn_viewer_search_engine& search_engine() const { return search_engine_; }

    void get_search_history(std::list<std::wstring>& list) const;
    void set_search_history(const std::list<std::wstring>& list);
    void append_search_history(const std::wstring& text);
    // For tests: handed to every rendering this view opens (see wyn_viewer_render).
    void set_enum_hook(wyn_viewer_render::enum_hook hook) { enum_hook_ = std::move(hook); }

protected:
    wyn_viewer_data_source data_source_;
    wyn_viewer_search_engine search_engine_;
    bool refresh_done_ = false;
    bool refresh_success_ = false;
    wyn_viewer_render::enum_hook enum_hook_;
};

class wyn_viewer_text_view : public wyn_viewer_view, public wyn_viewer_text_view_face {
public:
    struct caret_position {
        std::int64_t row = 0;
        std::int32_t column = 0;
        std::int32_t offset = 0;
        void reset() { *this = caret_position{}; }
        auto operator<=>(const caret_position&) const = default;
    };
    using clock = std::chrono::steady_clock;
    // Copies above this many characters are refused: the text would be built whole.
    static constexpr std::size_t c_max_copy_chars = 16u * 1024 * 1024;

    wyn_viewer_text_view();

    void reset() override;
    void process_idle() override;
    bool start_text_search(std::int32_t column, const std::wstring& text) override;
    void terminate_text_search() override;
    void on_find_text_in_cell(std::int64_t row, std::int32_t column) override;
    void on_find_text_done() override;
    void on_render_ready(bool success) override;
    virtual void notify_set_focus();
    virtual void notify_kill_focus();
    virtual void on_caret_pos_changed(const caret_position&) {}
    virtual bool is_column_visible(std::int32_t column) const;
    virtual void on_caret_blink_state_change(caret_blink_state state);

    // Layout and geometry.
    std::int64_t calc_layout(viewer_size_t size);
    void notify_size_changed(viewer_size_t size);
    void set_client_size();
    std::int32_t get_column_count() const;
    std::int64_t get_row_count() const;
    std::int32_t get_frozen_column_count() const;
    bool get_column_style(std::int32_t column, wyn_column_style_t& style) const;
    std::int32_t get_column_max_chars_count(std::int32_t column) const;
    std::int32_t get_column_space_count(std::int32_t column) const;
    std::int64_t get_column_width(std::int32_t column) const;
    std::int64_t get_column_space_width(std::int32_t column) const;
    viewer_rect_t get_column_rect(std::int32_t column) const;
    viewer_rect_t get_cell_rect(std::int64_t row, std::int32_t column) const;
    viewer_rect_t get_cell_text_rect(std::int64_t row, std::int32_t column) const;
    bool get_cell_text(std::int64_t row, std::int32_t column, std::wstring& out) const;
    std::int64_t get_cell_text_width(std::int64_t row, std::int32_t column, std::int32_t count);
    bool get_visible_cells(std::int64_t& first_row, std::int64_t& row_count,
                           std::int32_t& first_column, std::int32_t& column_count);
    std::int64_t get_textel_width() const { return textel_width_; }
    std::int64_t get_textel_height() const { return textel_height_; }
    std::int64_t get_hchars_per_page() const { return hchars_per_page_; }
    std::int64_t get_vchars_per_page() const { return vchars_per_page_; }
    // The rendering has rows to show: while the enumeration still runs too.
    bool is_layout_done() const { return layout_done_; }

    // Caret and blink.
    bool set_caret_pos(const caret_position& position, bool scroll);
    void init_caret_position(bool scroll);
    const caret_position& get_caret_pos() const { return caret_; }
    std::int32_t get_active_column() const { return caret_.column; }
    std::int64_t get_caret_x_chars_count(const caret_position& position) const;
    void ensure_caret_visible(const caret_position& position);
    viewer_rect_t get_caret_client_rect();
    void show_caret();
    void hide_caret();
    void invalidate_caret();
    void update_caret_blink_state();
    bool can_blink_caret();
    caret_blink_state get_caret_blink_state() const { return blink_state_; }
    // Tests drive the blink with their own clock.
    void set_clock(std::function<clock::time_point()> now) { now_ = std::move(now); }

    // Events and scrolling.
    bool process_key_event(key_event_t event);
    bool adjust_caret_by_key_scroll_event(key_event_t event, caret_position& position);
    static bool is_scroll_key_event(key_event_t event);
    bool process_mouse_event(mouse_event_t event, viewer_point_t point);
    bool adjust_caret_by_mouse_event(viewer_point_t point, caret_position& position);
    bool find_apropriate_text_offset(const std::wstring& text, std::int64_t x,
                                     std::int32_t& offset);
    void start_tracking_mode() { tracking_mode_ = true; }
    void stop_tracking_mode() { tracking_mode_ = false; }
    bool is_tracking_mode() const { return tracking_mode_; }
    void goto_line(std::int64_t line);
    bool scroll_to_next_page();
    bool scroll_to_prev_page();
    bool ensure_row_visible(std::int64_t row);
    bool get_full_visible_rows(std::int64_t& first, std::int64_t& count);

    // Selection, selected text, hits and drawing.
    void start_selection_mode();
    void stop_selection_mode();
    bool is_selection_mode() const { return selection_mode_; }
    caret_position get_first_caret() const;
    caret_position get_last_caret() const;
    bool is_cell_selected(std::int64_t row, std::int32_t column) const;
    bool select_all();
    bool select_row_text(std::int64_t row, std::int32_t column, std::int32_t start,
                         std::int32_t count);
    static bool extract_word_from_string(const std::wstring& text, std::int32_t offset,
                                         std::int32_t& start, std::int32_t& count);
    static bool is_valid_selected_character(wchar_t character);
    bool get_selected_text(std::wstring& out, bool first_row_only) const;
    // The same; `too_long` tells a refusal for size (more than `c_max_copy_chars`).
    bool get_selected_text(std::wstring& out, bool first_row_only, bool& too_long) const;
    bool select_next_search_text(wyn_find_direction direction);
    bool extract_draw_cell_text(std::int64_t row, std::int32_t column, draw_text_list& runs);
    bool insert_draw_text(const std::wstring& text, const viewer_rect_t& rect,
                          std::int32_t start, std::int32_t count, wyn_color_t text_color,
                          wyn_color_t background, draw_text_list& runs, std::int64_t& x);
    // A search asked for before the rendering was ready, started once it is.
    bool has_pending_search() const { return pending_search_; }

private:
    std::shared_ptr<wyn_viewer_render> ready_render() const;
    // The first column the caret may enter: frozen and hidden columns are skipped.
    std::int32_t first_navigable_column() const;
    std::int32_t cell_length(std::int64_t row, std::int32_t column) const;
    // Follows the rows that the enumeration has published so far.
    void grow_layout();

    std::int64_t textel_width_ = 1;
    std::int64_t textel_height_ = 1;
    std::int64_t hchars_per_page_ = 0;
    std::int64_t vchars_per_page_ = 0;
    std::int64_t total_chars_ = 0;
    std::int64_t row_count_ = 0;
    caret_position caret_;
    caret_position anchor_;
    bool selection_mode_ = false;
    bool tracking_mode_ = false;
    bool layout_done_ = false;
    caret_blink_state blink_state_ = caret_hidden;
    clock::time_point last_blink_change_;
    std::chrono::microseconds blink_period_{500000};
    std::function<clock::time_point()> now_;
    bool pending_search_ = false;
    std::int32_t pending_column_ = 0;
    std::wstring pending_text_;
};

}  // namespace wyn::viewer
