/*
 * Passes tab operations from the strips' clicks and from callers to the core's record, then brings
 * the strip in line with it. A change goes to `sides_` first; showSelected then reads the active
 * id back and shows that page, so the strip follows the core's choice instead of making its own.
 * An open, close or step that the core refuses returns before the strip is touched.
 */
#include "ui/jq_tab_controller.h"

#include "wyn_exception.h"
#include "wyn_log.h"

namespace {

std::size_t side_index(wyn::wyn_view_location location)
{
    return location == wyn::location_left ? 0 : 1;
}

}  // namespace

// `left` fills slot 0 and `right` slot 1 whatever their own location() says, while the signal
// handlers use location(), so the two must agree. A null strip is accepted and gets no
// connections.
JQTabController::JQTabController(wyn::wyn_tab_sides& sides, JQTabView* left, JQTabView* right,
                                 page_factory factory, QObject* parent)
    : QObject(parent), sides_(sides), views_{left, right}, factory_(std::move(factory))
{
    for (JQTabView* view : {left, right}) {
        if (!view)
            continue;
        const wyn::wyn_view_location location = view->location();
        connect(view, &JQTabView::tabClicked, this,
                [this, location](unsigned id) { wyn::guarded([&] { onTabClicked(location, id); }); });
        connect(view, &JQTabView::closeClicked, this,
                [this](unsigned id) { wyn::guarded([&] { removeTab(id); }); });
        connect(view, &JQTabView::newTabClicked, this, [this, location] {
            wyn::guarded([&] { createTab(location, 0, true); });
        });
    }
}

JQTabView* JQTabController::tabView(wyn::wyn_view_location location) const
{
    return views_[side_index(location)];
}

// Without `announce` the page is shown but tabActivated is not emitted, as for a tab made with
// `activate` false. Id 0, or an id the strip has no record of, ends here.
void JQTabController::showSelected(wyn::wyn_view_location location, bool announce)
{
    JQTabView* view = tabView(location);
    const unsigned id = sides_.get_active_tab(location);
    if (!view || id == 0 || !view->select(id))
        return;
    if (announce)
        emit tabActivated(location, id, view->page(id));
}

unsigned JQTabController::createTab(wyn::wyn_view_location location, unsigned view_id,
                                    bool activate)
{
    JQTabView* view = tabView(location);
    if (!view)
        return 0;
    // Read before the new page is shown, since showSelected makes that one current.
    QWidget* template_page = activate ? view->currentPage() : nullptr;
    const unsigned id = sides_.open_tab(location, view_id);
    if (id == 0)
        return 0;
    std::shared_ptr<wyn::wyn_context> panel;
    QWidget* page = factory_ ? factory_(location, id, template_page, panel) : nullptr;
    view->addPage(id, page, QStringLiteral("new tab"));
    sides_.attach_panel(panel);
    // Selected in the strips by `open_tab` already; the set stores the new active tab.
    sides_.tab_selected(id);
    showSelected(location, activate);
    return id;
}

void JQTabController::removeTab(unsigned view_id)
{
    // The side is found before close_tab, while the strips still hold the id.
    const auto location = sides_.strips().find_side(view_id);
    if (!location || !sides_.close_tab(view_id))
        return;
    WYN_LOG(2) << "tab removed";
    if (JQTabView* view = tabView(*location))
        view->removePage(view_id);
    showSelected(*location, true);
}

void JQTabController::activateNextTab(wyn::wyn_view_location location, bool forward)
{
    if (sides_.next_tab(location, forward) != 0)
        showSelected(location, true);
}

void JQTabController::activateTab(wyn::wyn_view_location location, unsigned view_id)
{
    if (sides_.select_tab(location, view_id))
        showSelected(location, true);
}

unsigned JQTabController::getActiveTab(wyn::wyn_view_location location) const
{
    return sides_.get_active_tab(location);
}

void JQTabController::onTabClicked(wyn::wyn_view_location location, unsigned id)
{
    sides_.tab_selected(id);
    showSelected(location, true);
}
