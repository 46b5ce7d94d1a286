/*
 * Shows running operations of the core as a column of widgets. The table keeps one controller per
 * progress object, and each controller chooses its view once, at construction: a session log if
 * the object has entries, otherwise a bar with a Cancel button. State is pulled: updateEntries
 * makes every view read its progress object again, so nothing changes on screen between calls.
 * Cancelling goes the other way, from the button through the controller to the progress object. As
 * these are widgets, all calls belong on the GUI thread.
 */
#include "ui/dialogs/jq_progress_views.h"

#include <algorithm>
#include <list>

#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/jq_localize.h"
#include "ui/jup_elided_text.h"
#include "wyn_exception.h"

namespace {

constexpr int c_history_height = 120;
constexpr int c_percent_max = 100;

// A label for texts of the core (names, paths, server addresses): plain, one line, never
// widening the window, shortened in the middle when it does not fit.
JUPElidedLabel* make_text_label()
{
    auto* label = new JUPElidedLabel;
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

// Updates come repeatedly, mostly with the same text; comparing first spares the label needless
// work.
void set_text_if_changed(JUPElidedLabel* label, const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    if (label->fullText() != shown)
        label->setFullText(shown);
}

}  // namespace

JQProgressCellView::JQProgressCellView()
{
    auto* layout = new QVBoxLayout(this);
    progressText = make_text_label();
    statusText = make_text_label();
    progressIndicator = new QProgressBar;
    progressIndicator->setTextVisible(false);
    cancelButton = new QPushButton(
        localize_load_string(localize_make_key("Cancel", "PROGRESS"), QStringLiteral("Cancel")));
    // Keeps Return in a dialog from pressing Cancel by accident.
    cancelButton->setAutoDefault(false);
    auto* bar_row = new QHBoxLayout;
    bar_row->addWidget(progressIndicator, 1);
    bar_row->addWidget(cancelButton);
    layout->addWidget(progressText);
    layout->addWidget(statusText);
    layout->addLayout(bar_row);
}

void JQProgressCellView::initControls(const wyn::wyn_progress& progress)
{
    // Indeterminate (and animated) until the first percentage.
    progressIndicator->setRange(0, 0);
    // If the progress already has a percentage, this switches the bar to determinate at once.
    updateControls(progress);
}

// The texts are refreshed in any state, the bar only in state 1. A maximum of 0 marks the bar as
// still indeterminate.
void JQProgressCellView::updateControls(const wyn::wyn_progress& progress)
{
    set_text_if_changed(statusText, progress.get_details());
    set_text_if_changed(progressText, progress.get_caption());
    if (progress.get_state() != 1)
        return;
    // Once determinate, never indeterminate again.
    if (progressIndicator->maximum() == 0)
        progressIndicator->setRange(0, c_percent_max);
    // Limited while still unsigned, so 130 shows as 100 and a huge value cannot turn negative in
    // the cast.
    progressIndicator->setValue(static_cast<int>(
        std::min<unsigned>(progress.get_percent(), static_cast<unsigned>(c_percent_max))));
}

JQProgressCommandView::JQProgressCommandView()
{
    auto* layout = new QVBoxLayout(this);
    progressText = make_text_label();
    historyTable = new QListWidget;
    historyTable->setSelectionMode(QAbstractItemView::SingleSelection);
    historyTable->setUniformItemSizes(true);
    historyTable->setFixedHeight(c_history_height);
    layout->addWidget(progressText);
    layout->addWidget(historyTable);
}

// Types 1, 2 and 3 get pale yellow, pale red and pale blue; any other type is white.
QColor JQProgressCommandView::entryColor(int type)
{
    switch (type) {
        case 1:
            return QColor::fromRgbF(1.0f, 1.0f, 0.9f);
        case 2:
            return QColor::fromRgbF(1.0f, 0.8f, 0.8f);
        case 3:
            return QColor::fromRgbF(0.9f, 0.9f, 1.0f);
        default:
            return Qt::white;
    }
}

void JQProgressCommandView::updateControls(const wyn::wyn_progress& progress)
{
    set_text_if_changed(progressText, progress.get_caption());
    const std::list<wyn::wyn_progress_entry> current = progress.get_entries();
    // Has to be read before entries is refilled below: it is the line count of the previous
    // update.
    const int previous_count = static_cast<int>(entries.size());
    const int selected = historyTable->currentRow();
    // The list follows new lines if nothing is selected or the last line is. With 5 lines, a
    // selected row 4 follows, while a selected row 2 keeps the view where the user is reading.
    const bool follow = historyTable->selectedItems().isEmpty() || selected == previous_count - 1;

    // An entry without text only marks a session log (it makes the row a log): not a line.
    entries.clear();
    for (const auto& entry : current)
        if (!entry.text.empty())
            entries.push_back(entry);
    const int count = static_cast<int>(entries.size());
    // Entries only grow while a session lives; a shorter list is a new log.
    if (count < historyTable->count())
        historyTable->clear();
    // Existing items are reused, which keeps the selection. With 3 items and 5 entries, rows 0 to
    // 2 are updated in place and rows 3 and 4 are created.
    for (int row = 0; row < count; ++row) {
        const wyn::wyn_progress_entry& entry = entries[static_cast<std::size_t>(row)];
        const QString text = QString::fromStdString(entry.text);
        QListWidgetItem* item = historyTable->item(row);
        // An item constructed with the list as parent is appended to it, so going through the rows
        // in ascending order puts it at exactly this row.
        if (!item)
            item = new QListWidgetItem(historyTable);
        if (item->text() != text)
            item->setText(text);
        item->setBackground(entryColor(entry.type));
    }
    // Scrolls only when the number of lines changed; a new text in an existing line does not move
    // the view.
    if (follow && count != previous_count && count > 0)
        historyTable->scrollToBottom();
}

std::unique_ptr<JQProgressCellViewController>
JQProgressCellViewController::progressViewControllerWithEntry(
    std::shared_ptr<wyn::wyn_progress> entry)
{
    // No entry gives no controller, and addProgressEntry then adds no row.
    if (!entry)
        return nullptr;
    return std::make_unique<JQProgressCellViewController>(std::move(entry));
}

JQProgressCellViewController::JQProgressCellViewController(
    std::shared_ptr<wyn::wyn_progress> entry)
    : entry(std::move(entry))
{
    // The parameter of the same name has been moved from, so the member must be reached through
    // this.
    if (this->entry->has_entries()) {
        commandView = new JQProgressCommandView;
        commandView->initControls(*this->entry);
        commandView->updateControls(*this->entry);
    } else {
        cellView = new JQProgressCellView;
        connect(cellView->cancelButton, &QPushButton::clicked, this,
                &JQProgressCellViewController::onCancelOperation);
        cellView->initControls(*this->entry);
    }
}

JQProgressCellViewController::~JQProgressCellViewController()
{
    // The view is deleted here although a layout has given it a parent widget; if it is already
    // gone, the pointer reads null and the delete does nothing.
    delete getCellView();
}

// Only one of the two views is ever created, so whichever is set is the row's view.
JQProgressCellViewBase* JQProgressCellViewController::getCellView() const
{
    if (cellView)
        return cellView.data();
    return commandView.data();
}

void JQProgressCellViewController::updateView()
{
    if (JQProgressCellViewBase* view = getCellView())
        view->updateControls(*entry);
}

void JQProgressCellViewController::onCancelOperation()
{
    wyn::guarded([this] { entry->set_cancelled(); }, false);
}

JQProgressTableView::JQProgressTableView()
{
    rows_layout_ = new QVBoxLayout(this);
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    rows_layout_->setSpacing(0);
}

// Members are destroyed before the QWidget base, so the controllers delete their views while the
// table and its layout still exist.
JQProgressTableView::~JQProgressTableView() = default;

void JQProgressTableView::addProgressEntry(std::shared_ptr<wyn::wyn_progress> entry)
{
    auto controller = JQProgressCellViewController::progressViewControllerWithEntry(entry);
    if (!controller)
        return;
    JQProgressCellViewBase* view = controller->getCellView();
    // The height is fixed once, from the size hint at this moment; heightOfRow later reads it back
    // as the minimum height.
    view->setFixedHeight(view->sizeHint().height());
    rows_layout_->addWidget(view);
    progressViews.push_back(std::move(controller));
}

// Finds the row by pointer identity. An unknown entry changes nothing, and one added twice loses
// only its first row.
void JQProgressTableView::removeProgressEntry(const std::shared_ptr<wyn::wyn_progress>& entry)
{
    for (auto it = progressViews.begin(); it != progressViews.end(); ++it) {
        if ((*it)->getEntry() == entry) {
            // Destroys the controller and with it the view. The loop must end here, as erasing
            // invalidates the iterator.
            progressViews.erase(it);
            break;
        }
    }
}

void JQProgressTableView::updateEntries()
{
    for (const auto& controller : progressViews)
        controller->updateView();
}

int JQProgressTableView::heightOfRow(int row) const
{
    const JQProgressCellViewController* controller = rowController(row);
    const JQProgressCellViewBase* view = controller ? controller->getCellView() : nullptr;
    // A row out of range, or one whose view is gone, counts as height 0.
    return view ? view->minimumHeight() : 0;
}

// Rows count from 0 in the order of adding. The table keeps ownership, so the pointer is valid
// only until the entry is removed.
JQProgressCellViewController* JQProgressTableView::rowController(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return nullptr;
    return progressViews[static_cast<std::size_t>(row)].get();
}
