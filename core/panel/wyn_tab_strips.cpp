/*
 * Holds the tab order, the selected index and the id counter behind both strips. New ids come from
 * choose_id, which checks both sides, so an id names one tab in the whole window and find_side can
 * stop at its first match.
 */
#include "core/panel/wyn_tab_strips.h"

#include <algorithm>

#include "wyn_log.h"

namespace wyn {

unsigned wyn_tab_strips::choose_id(unsigned requested_id)
{
    if (requested_id != 0 && in_use(requested_id)) {
        WYN_LOG(1) << "tab id " << requested_id << " is in use already, a new one is chosen";
        requested_id = 0;
    }
    // Moves the counter past a restored id: with the counter at 1020, a request for 1040 sets it
    // to 1044, which the next new tab gets.
    if (requested_id > counter_) {
        counter_ = requested_id + c_view_id_step;
        return requested_id;
    }
    unsigned id = requested_id;
    if (id == 0) {
        // Only a counter that ran past the top of the range can meet an id in use.
        while (counter_ == 0 || in_use(counter_)) counter_ += c_view_id_step;
        id = counter_;
    }
    counter_ += c_view_id_step;
    return id;
}

unsigned wyn_tab_strips::add_tab(wyn_view_location location, unsigned requested_id)
{
    side& s = side_of(location);
    // Checked before choose_id, so a refused tab uses up no id.
    if (s.tabs.size() >= c_max_tabs) {
        WYN_LOG(1) << "too many tabs for tab view: " << static_cast<int>(location);
        return 0;
    }
    const unsigned id = choose_id(requested_id);
    s.tabs.push_back(id);
    s.selected = s.tabs.size() - 1;
    return id;
}

bool wyn_tab_strips::can_remove_tab(unsigned id) const
{
    const auto location = find_side(id);
    return location && side_of(*location).tabs.size() > 1;
}

bool wyn_tab_strips::remove_tab(unsigned id)
{
    if (!can_remove_tab(id)) return false;
    side& s = side_of(*find_side(id));
    const auto index =
        static_cast<std::size_t>(std::find(s.tabs.begin(), s.tabs.end(), id) - s.tabs.begin());
    s.tabs.erase(s.tabs.begin() + static_cast<std::ptrdiff_t>(index));
    // With three tabs and index 2 selected, removing index 0 gives 1, still the same tab; removing
    // index 2 itself also gives 1. A selected middle tab keeps its index, which now means its
    // successor. One tab always remains, so the index can't pass below 0.
    if (s.selected > index || s.selected >= s.tabs.size()) --s.selected;
    return true;
}

bool wyn_tab_strips::select_tab(wyn_view_location location, unsigned id)
{
    side& s = side_of(location);
    const auto it = std::find(s.tabs.begin(), s.tabs.end(), id);
    if (it == s.tabs.end()) return false;
    s.selected = static_cast<std::size_t>(it - s.tabs.begin());
    return true;
}

unsigned wyn_tab_strips::select_next_tab(wyn_view_location location, bool forward)
{
    side& s = side_of(location);
    if (s.tabs.empty()) return 0;
    const std::size_t count = s.tabs.size();
    // Adding count before taking 1 keeps the unsigned index from wrapping: from 0 of 3 tabs, (0 +
    // 3 - 1) % 3 selects 2.
    s.selected = forward ? (s.selected + 1) % count : (s.selected + count - 1) % count;
    return s.tabs[s.selected];
}

unsigned wyn_tab_strips::get_selected_tab(wyn_view_location location) const
{
    const side& s = side_of(location);
    return s.tabs.empty() ? 0 : s.tabs[s.selected];
}

const std::vector<unsigned>& wyn_tab_strips::get_tabs(wyn_view_location location) const
{
    return side_of(location).tabs;
}

std::optional<wyn_view_location> wyn_tab_strips::find_side(unsigned id) const
{
    for (const auto location : {location_left, location_right}) {
        const auto& tabs = side_of(location).tabs;
        if (std::find(tabs.begin(), tabs.end(), id) != tabs.end()) return location;
    }
    return std::nullopt;
}

}  // namespace wyn
