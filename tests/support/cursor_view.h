// A panel's view control for tests that need a cursor and nothing drawn.
#pragma once

#include "wyn_view_ctrl.h"

namespace jup_test {

class cursor_view : public wyn::wyn_view_ctrl {
public:
    void fire_content_changed(wyn::wyn_content_change_type, int row) override { current = row; }
    void fire_row_changed(int) override {}
    int get_current_row() override { return current; }
    void set_current_row(int row) override { current = row; }
    void set_focus() override { ++focused; }
    void set_brief_mode(bool brief) override { brief_ = brief; }
    bool is_brief_mode() override { return brief_; }
    int get_brief_page() override { return brief_page; }
    void get_bounds(wyn::wyn_rect& rect) override { rect = bounds; }
    void inplace_rename(int) override {}

    int current = -1;
    int focused = 0;
    int brief_page = 10;
    bool brief_ = false;
    wyn::wyn_rect bounds{};
};

}  // namespace jup_test
