// A panel's view control for tests: keeps a cursor, records what the panel told it, draws
// nothing.
#pragma once

#include <utility>
#include <vector>

#include "wyn_view_ctrl.h"

namespace jup_test {

class cursor_view : public wyn::wyn_view_ctrl {
public:
    void fire_content_changed(wyn::wyn_content_change_type type, int row) override
    {
        changes.push_back({type, row});
        current = row;
    }
    void fire_row_changed(int row) override { rows_changed.push_back(row); }
    int get_current_row() override { return current; }
    void set_current_row(int row) override { current = row; }
    void set_focus() override { ++focused; }
    void set_brief_mode(bool value) override { brief = value; }
    bool is_brief_mode() override { return brief; }
    int get_brief_page() override { return brief_page; }
    void get_bounds(wyn::wyn_rect& rect) override { rect = bounds; }
    void inplace_rename(int) override {}

    // Every content change: its type and row.
    std::vector<std::pair<int, int>> changes;
    std::vector<int> rows_changed;
    int current = -1;
    int focused = 0;
    int brief_page = 10;
    bool brief = false;
    wyn::wyn_rect bounds{};
};

}  // namespace jup_test
