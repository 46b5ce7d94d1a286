// The tabs of the main window, both sides, as the main window controller keeps them.
#pragma once

#include <memory>

#include "core/panel/wyn_tab_strips.h"
#include "core/panel/wyn_view_set.h"

namespace wyn {

class wyn_context;

// Joins the tab strips' ids and selection with each side's panel set, so the desktop's
// controller only makes and removes pages. Its tab operations (those the dialogs service
// forwards) map onto these:
// - create a tab: `open_tab` (0: refused, the side is full), then make the page and its
//   panel with that id, then `attach_panel`; select the page.
// - remove a tab, or its close button: `close_tab`; only when it answers true, remove the
//   page and select the page of `get_active_tab`.
// - next or previous tab: select the page of `next_tab`'s answer.
// - select by id: `select_tab`; select that page when it answers true.
// - a page became selected (whoever chose it): `tab_selected`.
// - the active tab: `get_active_tab`.
// Main thread only; needs the registry.
class wyn_tab_sides {
public:
    using view_ptr = wyn_view_set::view_ptr;

    wyn_tab_sides();

    // Restores the left side's tabs, then the right side's (through the dialogs service,
    // whose tab operations come back here).
    void load();
    // The id of a new tab on that side, already selected in the strips; 0 when the side is
    // full.
    unsigned open_tab(wyn_view_location location, unsigned requested_id);
    // The panel of a tab that `open_tab` opened: listed in its side's set, which stores.
    void attach_panel(view_ptr panel);
    // Closes the tab unless it is its side's last one (or unknown): false then and nothing
    // changes. Otherwise its panel leaves the side's set, which stores the new tab list and
    // the tab now selected.
    bool close_tab(unsigned id);
    // Selects the next or previous tab of the side, wrapping round, and answers its id (0
    // when the side has none); the page is to be selected by the caller.
    unsigned next_tab(wyn_view_location location, bool forward);
    // Selects the side's tab with that id; false when the side has none.
    bool select_tab(wyn_view_location location, unsigned id);
    // The desktop selected the tab's page: the strips follow and the side's set stores.
    void tab_selected(unsigned id);
    unsigned get_active_tab(wyn_view_location location) const;
    // The panel of a tab, empty before `attach_panel` and after `close_tab`.
    view_ptr panel_of(unsigned id) const;

    const wyn_tab_strips& strips() const { return strips_; }
    wyn_view_set& view_set(wyn_view_location location)
    {
        return location == location_left ? left_ : right_;
    }

private:
    wyn_tab_strips strips_;
    wyn_view_set left_{location_left};
    wyn_view_set right_{location_right};
};

}  // namespace wyn
