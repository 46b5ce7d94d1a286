// The sort, the brief mode and the activation of a panel.
#include "core/panel/wyn_context.h"
#include "core/panel/wyn_context_p.h"

namespace wyn {

using context_detail::is_valid_sort_attribute;


wyn_sorting_order wyn_context::get_sorting_order() const
{
    // The attribute is also the index into sort_orders_, so it is checked before the lookup.
    if (!is_valid_sort_attribute(sort_attribute_))
        return sorting_ascending;
    return sort_orders_[sort_attribute_];
}

void wyn_context::switch_sorting(wyn_attribute attribute, wyn_sorting_order order)
{
    if (!is_valid_sort_attribute(attribute))
        return;
    sort_orders_[attribute] = order;
    sort_attribute_ = attribute;
    store_config();
    // Without a path there is no directory to read again, so the rows at hand are sorted in place.
    if (current_path_.empty())
        sort_rows();
    else
        reload(reload_ignore_errors);
    if (view_)
        view_->fire_content_changed(content_sort_changed, current_row());
}

void wyn_context::toggle_sorting_attribute(wyn_attribute attribute)
{
    if (!is_valid_sort_attribute(attribute))
        return;
    // The same attribute flips its order, while another one comes back with the order it last had.
    // After size descending, a change to name and back to size gives size descending again.
    if (attribute == sort_attribute_)
        switch_sorting(attribute, sort_orders_[attribute] == sorting_descending
                                      ? sorting_ascending
                                      : sorting_descending);
    else
        switch_sorting(attribute, sort_orders_[attribute]);
}

// Records and stores the choice only: the rows keep their present order and the view is not told,
// unlike in switch_sorting.
void wyn_context::asign_sorting_attribute(wyn_attribute attribute, wyn_sorting_order order)
{
    if (!is_valid_sort_attribute(attribute))
        return;
    sort_orders_[attribute] = order;
    sort_attribute_ = attribute;
    store_config();
}

// Changes only the filename order; those kept for the other attributes remain, and nothing is
// written to the options.
void wyn_context::reset_sort_to_default()
{
    sort_attribute_ = attribute_filename;
    sort_orders_[attribute_filename] = sorting_ascending;
}

void wyn_context::set_brief_mode(bool brief, bool store)
{
    // Brief mode keeps a sort by extension or filename and replaces any other with filename
    // ascending.
    if (brief && sort_attribute_ != attribute_ext && sort_attribute_ != attribute_filename)
        reset_sort_to_default();
    if (view_)
        view_->set_brief_mode(brief);
    // With `store` false the view changes mode but the saved option keeps its value.
    if (store)
        registry_->options.set_value_bool(get_options_entry_name() + ".brief_mode", brief);
}

bool wyn_context::is_brief_mode() const
{
    // The view holds the mode, so a panel without a view answers false.
    return view_ && view_->is_brief_mode();
}

// ------------------------------------------------------------------------------------------
// Activation

void wyn_context::on_activate_ctrl()
{
    if (!active_)
        return;
    registry_->processor.activate_view(this);
    notify_command_line();
}

void wyn_context::on_activate_app()
{
    // A filesystem with this flag is not read again when the application comes to the front. For
    // the others the marks survive the reload.
    if (filesystem_ && !(filesystem_->get_flags() & filesystem_flag_keep_on_activate))
        reload(reload_ignore_errors | reload_keep_selection);
}

void wyn_context::set_focus()
{
    if (view_)
        view_->set_focus();
}

void wyn_context::get_bounds(wyn_rect& rect)
{
    // Without a view `rect` keeps what the caller put in it, so it should be initialised
    // beforehand.
    if (view_)
        view_->get_bounds(rect);
}

}  // namespace wyn
