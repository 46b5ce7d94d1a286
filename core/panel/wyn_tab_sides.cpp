/*
 * Keeps two records of the same tabs in step: the strips, which hold ids and selection, and each
 * side's view set, which holds the panels and writes them to the options. A tab exists in the
 * strips first and gets its panel later through attach_panel. Removals and selections reach the
 * strips before the view set, because storing asks for the active tab and must get the new one.
 */
#include "core/panel/wyn_tab_sides.h"

#include "core/panel/wyn_context.h"
#include "wyn_faces.h"

namespace wyn {

wyn_tab_sides::wyn_tab_sides() = default;

void wyn_tab_sides::load()
{
    left_.load();
    right_.load();
}

unsigned wyn_tab_sides::open_tab(wyn_view_location location, unsigned requested_id)
{
    return strips_.add_tab(location, requested_id);
}

void wyn_tab_sides::attach_panel(view_ptr panel)
{
    if (!panel)
        return;
    auto& set = view_set(panel->get_view_location());
    set.add_view(std::move(panel));
}

bool wyn_tab_sides::close_tab(unsigned id)
{
    const auto location = strips_.find_side(id);
    if (!location || !strips_.remove_tab(id))
        return false;
    // The strips have dropped the id by now, hence the side was looked up beforehand. This pointer
    // keeps the panel alive after the set lets go of it.
    if (const auto panel = panel_of(id)) {
        view_set(*location).remove_view(panel);
        // What the closed tab kept (folder, sorting, mode) has no tab to come back to.
        get_services()->options.delete_values(panel->get_options_entry_name());
    }
    return true;
}

unsigned wyn_tab_sides::next_tab(wyn_view_location location, bool forward)
{
    const unsigned id = strips_.select_next_tab(location, forward);
    if (id != 0)
        tab_selected(id);
    return id;
}

bool wyn_tab_sides::select_tab(wyn_view_location location, unsigned id)
{
    if (!strips_.select_tab(location, id))
        return false;
    tab_selected(id);
    return true;
}

void wyn_tab_sides::tab_selected(unsigned id)
{
    const auto location = strips_.find_side(id);
    if (!location)
        return;
    strips_.select_tab(*location, id);
    if (const auto panel = panel_of(id))
        view_set(*location).notify_activate(panel);
}

unsigned wyn_tab_sides::get_active_tab(wyn_view_location location) const
{
    return strips_.get_selected_tab(location);
}

wyn_tab_sides::view_ptr wyn_tab_sides::panel_of(unsigned id) const
{
    for (const auto* set : {&left_, &right_})
        for (const auto& view : set->get_views())
            if (view->get_view_id() == id)
                return view;
    return nullptr;
}

}  // namespace wyn
