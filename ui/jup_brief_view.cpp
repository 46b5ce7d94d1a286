/*
 * Shows a panel's files in side-by-side columns that scroll horizontally, and passes user input on
 * to the owning JUPFilesViewFace. tile() copies the row count and height from the owner into
 * geometry_, and painting, hit testing and cursor movement then rely on those numbers, so it has
 * to run again when they change. geometry_ works in content coordinates; the horizontal scroll
 * bar's value is the offset between them and the viewport. The view keeps the cursor row itself
 * and reports moves through moveCursor, while marks, icons, opening, clipboard and drags are the
 * owner's business.
 */
#include "ui/jup_brief_view.h"

#include <algorithm>
#include <cmath>

#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "ui/jup_files_header.h"
#include "ui/jup_files_model.h"
#include "ui/jup_files_view_face.h"

JUPBriefView::JUPBriefView(JUPFilesViewFace* owner, QWidget* parent)
    : QAbstractScrollArea(parent), owner_(owner), header_(new JQFilesHeaderView(this))
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    header_->setModel(owner->model());
    header_->setSectionResizeMode(QHeaderView::Fixed);
    viewport()->setBackgroundRole(QPalette::Base);
    geometry_.spacing = spacing();
    // Zero means not measured yet; tile() then works the width out from the names.
    geometry_.column_width = 0;
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

int JUPBriefView::headerHeight() const
{
    return header_->sizeHint().height();
}

void JUPBriefView::tile()
{
    const JUPFilesModel* model = owner_->model();
    geometry_.row_count = model->rowCount();
    geometry_.row_height = std::max(1, owner_->rowHeight());
    // Measuring goes through every name, so it is done only while no width is set; later calls
    // keep the width even if the names have changed.
    if (geometry_.column_width < 1) {
        const QFontMetricsF metrics(owner_->fonts().directory);
        std::vector<double> widths;
        widths.reserve(static_cast<std::size_t>(geometry_.row_count));
        for (int row = 0; row < geometry_.row_count; ++row)
            widths.push_back(metrics.horizontalAdvance(model->textAt(row, 0)));
        geometry_.column_width = brief_column_width(widths, spacing().width());
    }
    // The layout works in the whole area under the header, scroll bar included.
    const int header = headerHeight();
    const int scroller = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const brief_layout layout = brief_tile(geometry_.row_count, geometry_.column_width,
                                           geometry_.row_height, QSizeF(size()), header,
                                           scroller);
    geometry_.rows_per_page = layout.rows_per_page;
    // The top margin keeps the viewport below the header, so viewport y 0 is the top of the first
    // row.
    setViewportMargins(0, header, 0, 0);
    header_->setGeometry(0, 0, width(), header);
    // The list has a single visible column here, so the header shows section 0 alone, stretched
    // over the full width.
    for (int column = 0; column < header_->count(); ++column)
        header_->setSectionHidden(column, column != 0);
    if (header_->count() > 0)
        header_->resizeSection(0, width());
    setHorizontalScrollBarPolicy(layout.horizontal_scroller ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = horizontalScrollBar();
    // The range is what sticks out of the view: content 850 wide in a view of 650 scrolls from 0
    // to 200, and content that fits gives 0.
    bar->setRange(0, std::max(0, static_cast<int>(layout.content_size.width()) - width()));
    bar->setPageStep(width());
    bar->setSingleStep(geometry_.column_width);
    viewport()->update();
}

// Turns a row's rectangle into viewport coordinates, rounded outwards to whole pixels so that a
// repaint covers all of it. A row outside the list gives an empty rectangle, which makes update()
// do nothing.
QRect JUPBriefView::rowRect(int row) const
{
    if (row < 0 || row >= geometry_.row_count)
        return {};
    return geometry_.rect_of_row(row)
        .translated(-horizontalScrollBar()->value(), 0)
        .toAlignedRect();
}

void JUPBriefView::scrollRowToVisible(int row)
{
    // The visible part is given in content coordinates, as scroll_target_x expects; no target
    // means the row is in view already and the bar stays put.
    const QRectF visible(horizontalScrollBar()->value(), 0, viewport()->width(),
                         viewport()->height());
    if (const auto target = geometry_.scroll_target_x(row, visible))
        horizontalScrollBar()->setValue(static_cast<int>(*target));
}

// Moves the cursor mark alone, without clamping, scrolling or telling the owner; moveCursor does
// those. Both the old and the new row are repainted, else the old mark would stay on screen.
void JUPBriefView::setCursorRow(int row)
{
    if (row == cursor_)
        return;
    viewport()->update(rowRect(cursor_));
    cursor_ = row;
    viewport()->update(rowRect(cursor_));
}

void JUPBriefView::moveCursor(int row)
{
    if (geometry_.row_count == 0)
        return;
    // Key steps may overshoot either end and stop there: with 25 rows, a step from 18 to 28 lands
    // on 24.
    row = std::clamp(row, 0, geometry_.row_count - 1);
    setCursorRow(row);
    scrollRowToVisible(row);
    // The owner is told even when the row is the same as before.
    owner_->cursorMoved(this, row);
}

int JUPBriefView::rowAtViewportPoint(const QPoint& point) const
{
    // Only x needs the scroll offset, since the view does not scroll vertically.
    return geometry_.row_at_point(point.x() + horizontalScrollBar()->value(), point.y());
}

// This name and the three below are the ones slot_of in ui/jq_window.cpp gives for the edit
// commands.
void JUPBriefView::selectAll()
{
    owner_->selectAllFiles();
}

void JUPBriefView::cut()
{
    // True asks for a cut, false for a copy.
    owner_->performPasterBoardPutOperation(true);
}

void JUPBriefView::copy()
{
    owner_->performPasterBoardPutOperation(false);
}

void JUPBriefView::paste()
{
    owner_->performPasterBoardPaste();
}

bool JUPBriefView::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab is caught here because QWidget::event would use it to move the focus before
        // keyPressEvent saw it. The key counts as handled whatever the owner answers, so the focus
        // stays.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            owner_->offerKey(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void JUPBriefView::keyPressEvent(QKeyEvent* event)
{
    // The owner gets the first say, edit keys before the rest; the moves below apply only when it
    // refuses both.
    if (owner_->offerEditKey(event) || owner_->offerKey(event))
        return;
    const int page = geometry_.rows_per_page;
    const int visible_columns = std::max(1, viewport()->width() / geometry_.column_width);
    switch (event->key()) {
        case Qt::Key_Up:
            moveCursor(cursor_ - 1);
            break;
        case Qt::Key_Down:
            moveCursor(cursor_ + 1);
            break;
        // Left and Right step by one column's rows, which keeps the position within the column.
        case Qt::Key_Left:
            moveCursor(cursor_ - page);
            break;
        case Qt::Key_Right:
            moveCursor(cursor_ + page);
            break;
        // Paging moves by as many rows as the whole columns in view hold: 3 columns of 10 rows
        // make 30.
        case Qt::Key_PageUp:
            moveCursor(cursor_ - page * visible_columns);
            break;
        case Qt::Key_PageDown:
            moveCursor(cursor_ + page * visible_columns);
            break;
        case Qt::Key_Home:
            moveCursor(0);
            break;
        case Qt::Key_End:
            moveCursor(geometry_.row_count - 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            owner_->openCurrent();
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

void JUPBriefView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int offset = horizontalScrollBar()->value();
    // The exposed area is shifted into content coordinates and the painter the opposite way, so
    // the drawing below can use geometry_ directly.
    const QRectF clip = QRectF(event->rect()).translated(offset, 0);
    painter.translate(-offset, 0);
    const JUPFilesModel* model = owner_->model();
    if (const auto rows = geometry_.rows_in_rect(clip)) {
        // Marks get a pass of their own before the cells, so that no mark is painted over a
        // neighbour's icon or text.
        for (int row = rows->first; row <= rows->second; ++row)
            if (owner_->isMarked(row))
                draw_mark(painter, geometry_.rect_of_row(row), spacing());
        for (int row = rows->first; row <= rows->second; ++row) {
            file_cell cell;
            cell.file = model->fileAt(row);
            if (!cell.file)
                continue;
            cell.text = model->textAt(row, 0);
            cell.folder_length = model->folderLengthAt(row, 0);
            cell.icon = owner_->iconFor(cell.file, viewport());
            draw_file_cell(painter, geometry_.frame_of_cell(0, row).toAlignedRect(), cell,
                           owner_->fonts(), palette());
        }
    }
    // Width 0 is a cosmetic pen, one pixel wide at any scale.
    painter.setPen(QPen(palette().color(QPalette::Mid), 0));
    for (double x : geometry_.grid_lines_x())
        painter.drawLine(QPointF(x, clip.top()), QPointF(x, clip.bottom()));
    // Drawn last to lie on top, and only with the focus, which is why both focus events repaint
    // the viewport.
    if (hasFocus() && cursor_ >= 0 && cursor_ < geometry_.row_count)
        draw_cursor(painter, geometry_.rect_of_row(cursor_));
    owner_->iconsDrawn();
}

void JUPBriefView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    tile();
}

void JUPBriefView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    owner_->focusEntered();
    viewport()->update();
}

void JUPBriefView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    owner_->focusLeft();
    viewport()->update();
}

void JUPBriefView::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAtViewportPoint(event->position().toPoint());
    // A press on empty space leaves the focus, cursor and marks as they are.
    if (row < 0)
        return;
    setFocus(Qt::MouseFocusReason);
    // The owner hears of the click before the cursor moves, while cursor_ still holds the previous
    // row.
    owner_->rowClicked(row, event->modifiers());
    moveCursor(row);
    if (event->button() == Qt::LeftButton)
        owner_->armDrag(event->globalPosition().toPoint());
    owner_->runClickToRenameAfterDelay();
}

void JUPBriefView::mouseMoveEvent(QMouseEvent* event)
{
    // A move the owner does not take as part of a drag gets the default handling.
    if (!owner_->dragMoved(this, event->globalPosition().toPoint(), event->buttons()))
        QAbstractScrollArea::mouseMoveEvent(event);
}

void JUPBriefView::mouseReleaseEvent(QMouseEvent* event)
{
    // Disarmed on release, so that later moves do not start a drag from the old press point.
    owner_->disarmDrag();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void JUPBriefView::dragEnterEvent(QDragEnterEvent* event)
{
    // The row is -1 when the pointer is over no file; the owner gets that value too, here and in
    // the two handlers below that pass a row.
    owner_->dragOver(event, rowAtViewportPoint(event->position().toPoint()));
}

void JUPBriefView::dragMoveEvent(QDragMoveEvent* event)
{
    owner_->dragOver(event, rowAtViewportPoint(event->position().toPoint()));
}

void JUPBriefView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void JUPBriefView::dropEvent(QDropEvent* event)
{
    owner_->dropOnto(event, rowAtViewportPoint(event->position().toPoint()));
}

void JUPBriefView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAtViewportPoint(event->position().toPoint());
    if (row < 0)
        return;
    // openCurrent takes no row, so the cursor has to be on the clicked one first.
    moveCursor(row);
    owner_->openCurrent();
}

// Repaints the whole viewport instead of shifting its pixels; paintEvent reads the new offset from
// the scroll bar.
void JUPBriefView::scrollContentsBy(int, int)
{
    viewport()->update();
}
