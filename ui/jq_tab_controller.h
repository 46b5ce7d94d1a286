// Joins the two tab strips of the main window with the core's record of the tabs
// (`wyn::wyn_tab_sides`): the core chooses ids, refuses a ninth tab, keeps the selection and
// the stored tab lists; the strips show pages and report clicks. The main window controller
// forwards the dialogs service's tab operations here. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

#include "core/panel/wyn_tab_sides.h"
#include "ui/jq_tab_view.h"

namespace wyn {
class wyn_context;
}

class JQTabController : public QObject {
    Q_OBJECT

public:
    // Makes the page of a new tab (filter field and panel); sets `panel` to the page's panel
    // context when it has one. `template_page` is the side's selected page when the tab is
    // made with activate (its panel's configuration is copied), else null.
    using page_factory =
        std::function<QWidget*(wyn::wyn_view_location location, unsigned id,
                               QWidget* template_page, std::shared_ptr<wyn::wyn_context>& panel)>;

    JQTabController(wyn::wyn_tab_sides& sides, JQTabView* left, JQTabView* right,
                    page_factory factory, QObject* parent = nullptr);

    JQTabView* tabView(wyn::wyn_view_location location) const;

    // The dialogs service's tab operations.
    // The id of the new tab, selected; 0 when the side is full.
    unsigned createTab(wyn::wyn_view_location location, unsigned view_id, bool activate);
    // Closes the tab unless it is its side's last one; an unknown id changes nothing.
    void removeTab(unsigned view_id);
    void activateNextTab(wyn::wyn_view_location location, bool forward);
    void activateTab(wyn::wyn_view_location location, unsigned view_id);
    unsigned getActiveTab(wyn::wyn_view_location location) const;

signals:
    // A tab's page became the shown one; the main window gives its panel the focus.
    void tabActivated(wyn::wyn_view_location location, unsigned id, QWidget* page);

private:
    void showSelected(wyn::wyn_view_location location, bool announce);
    void onTabClicked(wyn::wyn_view_location location, unsigned id);

    wyn::wyn_tab_sides& sides_;
    std::array<QPointer<JQTabView>, 2> views_;
    page_factory factory_;
};
