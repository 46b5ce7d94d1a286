// The tab strips of both sides as data, apart from their drawing.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "wyn_defs.h"

namespace wyn {

// Each side's tab ids in order with its selected tab, and the one view-id counter of the main
// window. A tab's id is its panel's view id, which also names the panel's stored options. The
// desktop's strips show what this holds and change it through these operations only. Main
// thread only.
class wyn_tab_strips {
public:
    static constexpr std::size_t c_max_tabs = 8;
    static constexpr unsigned c_first_view_id = 1020;
    static constexpr unsigned c_view_id_step = 4;

    // Appends a tab to the side and selects it; answers its id, or 0 when the side is full
    // (logged). A requested id that is not 0 is kept (stored ids come back unchanged) unless
    // a tab already holds it; otherwise the counter gives the id. The counter stays ahead of
    // every id handed out, so a restored 1040 makes the next new tab 1048 or later.
    unsigned add_tab(wyn_view_location location, unsigned requested_id);
    // False for an unknown id and for the last tab of a side: a side always keeps one tab.
    bool can_remove_tab(unsigned id) const;
    // Removes the tab when `can_remove_tab` allows it. When it was selected, the tab that
    // takes its place (the one before it, for the last tab) becomes selected.
    bool remove_tab(unsigned id);
    // Selects the side's tab with that id; false when the side has none.
    bool select_tab(wyn_view_location location, unsigned id);
    // Selects the next (or previous) tab, wrapping round at the ends; answers the selected
    // id, 0 when the side has no tab.
    unsigned select_next_tab(wyn_view_location location, bool forward);
    // 0 when the side has no tab.
    unsigned get_selected_tab(wyn_view_location location) const;
    const std::vector<unsigned>& get_tabs(wyn_view_location location) const;
    std::optional<wyn_view_location> find_side(unsigned id) const;

private:
    struct side {
        std::vector<unsigned> tabs;
        // Index into `tabs`; meaningless while it is empty.
        std::size_t selected = 0;
    };

    side& side_of(wyn_view_location location) { return sides_[location == location_left ? 0 : 1]; }
    const side& side_of(wyn_view_location location) const
    {
        return sides_[location == location_left ? 0 : 1];
    }
    bool in_use(unsigned id) const { return find_side(id).has_value(); }
    unsigned choose_id(unsigned requested_id);

    side sides_[2];
    unsigned counter_ = c_first_view_id;
};

}  // namespace wyn
