// The main window controller's tabs: each tab's page (the filter field over the panel) and
// the dialogs service's tab operations, served by the tab strips.
#include "ui/file_controller.h"

#include <QVBoxLayout>

#include "core/panel/wyn_context.h"
#include "ui/jq_tab_controller.h"
#include "ui/jq_tab_view.h"
#include "ui/jup_files_view.h"
#include "ui/jup_status_view.h"
#include "ui/main_window.h"
#include "wyn_exception.h"
#include "wyn_log.h"

namespace {

JUPFilesView* panel_of_page(QWidget* page)
{
    return page ? page->findChild<JUPFilesView*>() : nullptr;
}

}  // namespace

QWidget* FileController::makePage(wyn::wyn_view_location location, unsigned id,
                                  QWidget* template_page,
                                  std::shared_ptr<wyn::wyn_context>& panel)
{
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The panel is made before the field so that it goes first when the page goes: its model
    // holds the field's search control.
    auto* view = new JUPFilesView(id, page.get());
    auto* field = new JUPStatusView(page.get());
    layout->addWidget(field);
    layout->addWidget(view, 1);
    field->loadView();
    view->loadView(true, location, field->getControl().get(), panel_of_page(template_page));
    field->onAttachFileList();
    connect(field, &JUPStatusView::historyRequested, this,
            [this](int side) { processCommand(wyn::wyn_action::visited_dirs, side); });
    panel = view->getContext();
    return page.release();
}

void FileController::onTabActivated(wyn::wyn_view_location location, unsigned id,
                                    QWidget* page)
{
    // Tabs made by the strip's own "+" button come here without a title.
    showTitle(location, id);
    JUPFilesView* view = panel_of_page(page);
    if (!view) return;
    WYN_LOG(2) << "tab selected, going to set first responder";
    wyn::guarded([&] { view->set_focus(); });
    WYN_LOG(2) << "first responder is changed";
    const JQTabView* strip = getTabViewByLocation(location);
    const QString label = strip ? strip->title(id) : QString();
    WYN_LOG(2) << "TAB view is activated: \"" << label.toStdString() << "\", view = " << id;
}

void FileController::showTitle(wyn::wyn_view_location location, unsigned id)
{
    JQTabView* strip = getTabViewByLocation(location);
    if (!strip)
        return;
    if (JUPFilesView* view = panel_of_page(strip->page(id)); view && view->getContext())
        strip->setPath(id, view->getContext()->get_current_path());
}

JUPFilesView* FileController::getView(wyn::wyn_view_location location) const
{
    const JQTabView* strip = getTabViewByLocation(location);
    return strip ? panel_of_page(strip->currentPage()) : nullptr;
}

JQTabView* FileController::getTabViewByLocation(wyn::wyn_view_location location) const
{
    if (!main_window_ || (location != wyn::location_left && location != wyn::location_right))
        return nullptr;
    return main_window_->tabView(location);
}

unsigned FileController::create_tab(wyn::wyn_view_location location, unsigned view_id,
                                    bool activate)
{
    if (!main_window_ || !tabs_)
        return 0;
    const unsigned id = tabs_->createTab(location, view_id, activate);
    if (id != 0)
        showTitle(location, id);
    return id;
}

void FileController::remove_tab(unsigned view_id)
{
    // The page goes once the current event is handled: the request may come from a key of
    // the very panel that goes.
    if (tabs_)
        tabs_->removeTab(view_id);
}

void FileController::activate_next_tab(wyn::wyn_view_location location, bool forward)
{
    if (tabs_)
        tabs_->activateNextTab(location, forward);
}

void FileController::activate_tab(wyn::wyn_view_location location, unsigned view_id)
{
    if (tabs_)
        tabs_->activateTab(location, view_id);
}

unsigned FileController::get_active_tab(wyn::wyn_view_location location)
{
    return tabs_ ? tabs_->getActiveTab(location) : 0;
}
