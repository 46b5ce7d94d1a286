/*
 * Collects small input from the viewer's user: a line number from a modal dialog, a choice from a
 * popup menu, and search text from a field. The menu keeps its items as plain records and builds a
 * real QMenu on each popup, returning the chosen item's key. The search field holds no search
 * state beyond its text; it reaches the grid through its controller on each use, and the grid runs
 * the search and keeps the history. Typing restarts the search, while Return records the text in
 * the history and steps between matches.
 */
#include "viewer/window/jup_viewer_dialogs.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <list>

#include "viewer/window/jup_viewer_controller.h"

using namespace wyn::viewer;

// ---- JUPGoToLineDialog --------------------------------------------------------------------

JUPGoToLineDialog::JUPGoToLineDialog(QWidget* parent)
    : DialogBase(parent), lineNumberField_(new QLineEdit(this))
{
    setWindowTitle("Go to Line");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Line Number:", this));
    layout->addWidget(lineNumberField_);
    addOkCancelButtons(layout);
}

bool JUPGoToLineDialog::runModal(QWidget* parent)
{
    support().awakeFromNib();
    // Modality has to be set before exec() shows the dialog, since Qt ignores a change on a
    // visible window.
    setWindowModality(Qt::WindowModal);
    // With the old number selected, the first typed digit replaces it.
    lineNumberField_->selectAll();
    lineNumberField_->setFocus();
    exec();
    return result() == 0;
}

// Reads the leading digits only: "12abc" gives 12, while an empty field or "-5" gives 0.
std::int64_t JUPGoToLineDialog::lineNumber() const
{
    const QString text = lineNumberField_->text().trimmed();
    std::int64_t number = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') break;
        // Stops before the next digit could overflow: the largest number let through,
        // 922337203685477579, still fits after times 10 plus 9. Further digits are dropped.
        if (number > (INT64_MAX - 9) / 10) break;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

// Call before runModal(), which selects whatever text the field then holds.
void JUPGoToLineDialog::setLineNumber(std::int64_t line)
{
    lineNumberField_->setText(QString::number(line));
}

// ---- JUPPopupMenu -------------------------------------------------------------------------

void JUPPopupMenu::addMenuItem(const QString& caption, int key, bool checked)
{
    array_.push_back({caption, key, checked, false});
}

void JUPPopupMenu::addSeparator()
{
    array_.push_back({QString(), 0, false, true});
}

int JUPPopupMenu::popupMenuAtPoint(QPoint point)
{
    return popupMenu(point, std::nullopt);
}

int JUPPopupMenu::popupMenuAtControlPosition(QWidget* control)
{
    // The control's top edge goes along so that the menu can open upwards when there is no room
    // below.
    return popupMenu(control->mapToGlobal(control->rect().bottomLeft()),
                     control->mapToGlobal(QPoint(0, 0)).y());
}

int JUPPopupMenu::popupMenu(QPoint point, std::optional<int> above)
{
    QMenu menu(strMenuTitle_);
    for (const auto& item : array_) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QString caption = item.caption;
        // Qt takes a single '&' as a shortcut mark, so it is doubled to show literally. replace()
        // edits in place, hence the copy of the caption.
        QAction* action = menu.addAction(caption.replace('&', "&&"));
        action->setData(item.key);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    // A window may reach past the screen's foot: the menu stays where it can be read.
    QScreen* screen = QGuiApplication::screenAt(point);
    // The point below a control can lie off every screen while the control's top is still on one.
    if (!screen && above) screen = QGuiApplication::screenAt(QPoint(point.x(), *above));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (menu.sizeHint().height() > area.height())
            menu.setStyleSheet("QMenu { menu-scrollable: 1; }");
        // Measured again after the style change and cut to the screen, so the clamps below never
        // get a lower bound above the upper one.
        const QSize size = menu.sizeHint().boundedTo(area.size());
        // QRect::bottom() is the last row inside, hence the + 1. On a screen with rows 0 to 999, a
        // 200-high menu at 980 would end at 1180; with the control's top at 955 it moves to 755.
        // Without a control it is clamped to 800.
        if (point.y() + size.height() > area.bottom() + 1 && above &&
            *above - size.height() >= area.top())
            point.setY(*above - size.height());
        point.setY(std::clamp(point.y(), area.top(), area.bottom() + 1 - size.height()));
        point.setX(std::clamp(point.x(), area.left(), area.right() + 1 - size.width()));
    }
    QAction* chosen = menu.exec(point);
    iActiveKey_ = chosen ? chosen->data().toInt() : -1;
    return iActiveKey_;
}

// ---- JUPViewerSearchField -----------------------------------------------------------------

JUPViewerSearchField::JUPViewerSearchField(QWidget* parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    // textEdited fires for typing but not for setText(), so setSearchText() starts its search
    // itself.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { runSearchEngine(text); });
    // The clear button changes the text without an edit.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) runSearchEngine(text);
    });
}

std::shared_ptr<macos_text_view> JUPViewerSearchField::getGridImpl() const
{
    return controller_ ? controller_->getGridImpl() : nullptr;
}

// Call once, as each call adds another icon to the field.
void JUPViewerSearchField::initDone()
{
    QAction* history = addAction(QIcon(":/jup/viewer/search.svg"), QLineEdit::LeadingPosition);
    connect(history, &QAction::triggered, this, [this] { popupSearchMenu(); });
}

void JUPViewerSearchField::setSearchText(const QString& text)
{
    setText(text);
    selectAll();
    runSearchEngine(text);
}

void JUPViewerSearchField::runSearchEngine(const QString& text)
{
    auto grid = getGridImpl();
    if (!grid) return;
    wyn::guarded([&] {
        // Empty text ends the running search instead of looking for nothing.
        if (text.isEmpty()) {
            grid->terminate_text_search();
            return;
        }
        grid->start_text_search(grid->get_active_column(), viewer_wstring(text));
        if (controller_) controller_->setSearchInProgress();
    });
}

void JUPViewerSearchField::confirmSearch(bool backwards)
{
    auto grid = getGridImpl();
    if (!grid || text().isEmpty()) return;
    wyn::guarded([&] {
        // Only confirmed text enters the history, so the partial words searched during typing stay
        // out of it.
        grid->append_search_history(viewer_wstring(text()));
        grid->select_next_search_text(backwards ? find_previous : find_next);
    });
}

std::unique_ptr<QMenu> JUPViewerSearchField::constructSearchMenu()
{
    auto grid = getGridImpl();
    // Null without a grid; with an empty history the menu comes back without entries.
    if (!grid) return nullptr;
    auto menu = std::make_unique<QMenu>("Viewer Search Menu");
    std::list<std::wstring> history;
    grid->get_search_history(history);
    for (const auto& entry : history) {
        const QString text = viewer_qstring(entry);
        QString caption = text;
        QAction* action = menu->addAction(caption.replace('&', "&&"));
        // The action keeps the raw text, as the caption may hold doubled '&' signs.
        action->setData(text);
        action->setCheckable(true);
        action->setChecked(text == this->text());
        // Captures the text by value because the history list is gone by the time the action
        // fires.
        connect(action, &QAction::triggered, this, [this, text] { setSearchText(text); });
    }
    if (!history.empty()) {
        menu->addSeparator();
        QAction* clear = menu->addAction("Clear recent list");
        connect(clear, &QAction::triggered, this, [this] { onClickClearMenuItem(); });
    }
    return menu;
}

void JUPViewerSearchField::popupSearchMenu()
{
    wyn::guarded([&] {
        if (auto menu = constructSearchMenu()) menu->exec(getPopupSearchMenuPoint());
    });
}

QPoint JUPViewerSearchField::getPopupSearchMenuPoint() const
{
    return mapToGlobal(rect().bottomLeft());
}

void JUPViewerSearchField::onClickClearMenuItem()
{
    if (auto grid = getGridImpl()) wyn::guarded([&] { grid->set_search_history({}); });
}

void JUPViewerSearchField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirmSearch(event->modifiers() & Qt::ShiftModifier);
        event->accept();
        return;
    // Escape leaves the text in place, so returning to the field can resume the search.
    case Qt::Key_Escape:
        if (controller_) controller_->activateView();
        event->accept();
        return;
    case Qt::Key_Down:
        popupSearchMenu();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void JUPViewerSearchField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Restarts the search for text left from an earlier visit.
    if (!text().isEmpty()) runSearchEngine(text());
}
