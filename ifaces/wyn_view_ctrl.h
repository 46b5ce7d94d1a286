// What the panel model asks of the desktop table and of the panel's header field.
#pragma once

#include <cstdint>
#include <string>

#include "wyn_defs.h"

namespace wyn {

class wyn_context;
class wyn_service;

enum wyn_content_change_type : std::int32_t {
    content_redraw = 0,
    content_rows_changed = 1,
    content_columns_changed = 2,
    content_sort_changed = 3,
};

enum wyn_select_mode : std::int32_t {
    select_mode_all = 0,
    select_mode_invert = 1,
    select_mode_none = 2,
};

// The desktop table of one panel. Main thread. The panel does not own it.
class wyn_view_ctrl {
public:
    // Reload the table from the panel and put the cursor on `row` (scrolled into view).
    virtual void fire_content_changed(wyn_content_change_type type, int row) = 0;
    // Redraw one row whose selection mark changed.
    virtual void fire_row_changed(int row) = 0;
    // The row under the cursor, -1 when none.
    virtual int get_current_row() = 0;
    virtual void set_current_row(int row) = 0;
    virtual void set_focus() = 0;
    virtual void set_brief_mode(bool brief) = 0;
    virtual bool is_brief_mode() = 0;
    // In brief mode, the number of rows per column.
    virtual int get_brief_page() = 0;
    // The table's rectangle in screen coordinates.
    virtual void get_bounds(wyn_rect& rect) = 0;
    // Starts editing the name in `row`.
    virtual void inplace_rename(int row) = 0;

protected:
    ~wyn_view_ctrl() = default;
};

// The panel's header field: shows the path or the filter being typed. Main thread.
class wyn_search_ctrl {
public:
    explicit wyn_search_ctrl(wyn_service* registry) : registry_(registry) {}

    virtual void set_target(wyn_context* target) { target_ = target; }
    virtual wyn_context* get_target() { return target_; }
    virtual void set_text(const std::string& text) = 0;
    virtual void set_focus() = 0;

    // The field got the focus: its panel becomes the active one.
    void on_activate_ctrl();

protected:
    ~wyn_search_ctrl() = default;

    wyn_service* registry_ = nullptr;
    wyn_context* target_ = nullptr;
};

}  // namespace wyn
