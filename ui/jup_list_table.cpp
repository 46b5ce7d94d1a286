#include "ui/jup_list_table.h"

#include <algorithm>

#include <QDropEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/jup_files_header.h"
#include "ui/jup_files_model.h"
#include "ui/jup_files_view_face.h"

namespace {

// Draws a cell's icon and text by the row looks; the marks and the cursor are drawn by the
// table around the cells, so no selection or focus look is drawn here.
class file_cell_delegate : public QStyledItemDelegate {
public:
    file_cell_delegate(JUPFilesViewFace* owner, QTableView* table)
        : QStyledItemDelegate(table), owner_(owner), viewport_(table->viewport())
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const JUPFilesModel* model = owner_->model();
        file_cell cell;
        cell.file = model->fileAt(index.row());
        if (!cell.file)
            return;
        cell.text = model->textAt(index.row(), index.column());
        cell.folder_length = model->folderLengthAt(index.row(), index.column());
        const int attribute = model->attributeOfColumn(index.column());
        if (attribute == wyn::attribute_name || attribute == wyn::attribute_filename)
            cell.icon = owner_->iconFor(cell.file, viewport_);
        cell.alignment =
            Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
        draw_file_cell(*painter, option.rect, cell, owner_->fonts(), option.palette);
    }

private:
    JUPFilesViewFace* owner_;
    QWidget* viewport_;
};

}  // namespace

JUPListTable::JUPListTable(JUPFilesViewFace* owner, QWidget* parent)
    : QTableView(parent), owner_(owner), header_(new JQFilesHeaderView(this))
{
    setHorizontalHeader(header_);
    setItemDelegate(new file_cell_delegate(owner, this));
    // The panel's marks are its selection; the table keeps only the current row (the cursor).
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    // Only vertical grid lines: the table draws them itself (see paintEvent).
    setShowGrid(false);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    // Drags are the panel's own (files, not cells); drops are taken by the panel.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    connect(header_, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (column != 0)
            fitFirstColumn();
    });
}

QRect JUPListTable::rowRect(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    const int width = std::max(viewport()->width(), header_->length() - header_->offset());
    return QRect(0, rowViewportPosition(row), width, rowHeight(row));
}

void JUPListTable::fitFirstColumn()
{
    if (!model() || model()->columnCount() == 0)
        return;
    int others = 0;
    for (int column = 1; column < model()->columnCount(); ++column)
        others += columnWidth(column);
    const int width = std::max(100, viewport()->width() - others);
    if (columnWidth(0) != width)
        setColumnWidth(0, width);
}

void JUPListTable::selectAll()
{
    owner_->selectAllFiles();
}

void JUPListTable::cut()
{
    owner_->performPasterBoardPutOperation(true);
}

void JUPListTable::copy()
{
    owner_->performPasterBoardPutOperation(false);
}

void JUPListTable::paste()
{
    owner_->performPasterBoardPaste();
}

bool JUPListTable::event(QEvent* event)
{
    // Tab and Shift+Tab belong to the panel keys, not to the focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            owner_->offerKey(key);
            return true;
        }
    }
    return QTableView::event(event);
}

void JUPListTable::keyPressEvent(QKeyEvent* event)
{
    if (owner_->offerEditKey(event) || owner_->offerKey(event))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        owner_->openCurrent();
        return;
    }
    // The table's own Home and End go along the row; in a file list they go to the first and
    // the last file, as in the brief mode.
    const int rows = model() ? model()->rowCount() : 0;
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) &&
        event->modifiers() == Qt::NoModifier && rows > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        setCurrentIndex(model()->index(event->key() == Qt::Key_Home ? 0 : rows - 1, column));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void JUPListTable::paintEvent(QPaintEvent* event)
{
    const QRect clip = event->rect();
    const int rows = model() ? model()->rowCount() : 0;
    if (rows > 0) {
        QPainter painter(viewport());
        int first = rowAt(clip.top());
        int last = rowAt(clip.bottom());
        if (first < 0)
            first = 0;
        if (last < 0)
            last = rows - 1;
        for (int row = first; row <= last; ++row) {
            const QRect rect = rowRect(row);
            if (row % 2 == 1)
                painter.fillRect(rect, palette().color(QPalette::AlternateBase));
            if (owner_->isMarked(row))
                draw_mark(painter, rect, QSizeF(0, 0));
        }
    }
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    const int columns = model() ? model()->columnCount() : 0;
    painter.setPen(QPen(palette().color(QPalette::Mid), 0));
    for (int column = 0; column + 1 < columns; ++column) {
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        painter.drawLine(x, clip.top(), x, clip.bottom());
    }
    const int cursor = owner_->currentRow();
    if (hasFocus() && cursor >= 0 && cursor < rows)
        draw_cursor(painter, rowRect(cursor));
    owner_->iconsDrawn();
}

void JUPListTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitFirstColumn();
}

void JUPListTable::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    owner_->focusEntered();
    viewport()->update();
}

void JUPListTable::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    owner_->focusLeft();
    viewport()->update();
}

void JUPListTable::mousePressEvent(QMouseEvent* event)
{
    // A press outside every row does nothing: no deselection, no drag.
    const int row = rowAt(static_cast<int>(event->position().y()));
    if (row < 0)
        return;
    owner_->rowClicked(row, event->modifiers());
    if (event->button() == Qt::LeftButton)
        owner_->armDrag(event->globalPosition().toPoint());
    QTableView::mousePressEvent(event);
    owner_->runClickToRenameAfterDelay();
}

void JUPListTable::mouseMoveEvent(QMouseEvent* event)
{
    // While a press on a row may become a drag, the table neither moves the cursor nor
    // starts a drag of its own.
    if (owner_->dragMoved(this, event->globalPosition().toPoint(), event->buttons()))
        return;
    QTableView::mouseMoveEvent(event);
}

void JUPListTable::mouseReleaseEvent(QMouseEvent* event)
{
    owner_->disarmDrag();
    QTableView::mouseReleaseEvent(event);
}

void JUPListTable::dragEnterEvent(QDragEnterEvent* event)
{
    owner_->dragOver(event, rowAt(static_cast<int>(event->position().y())));
}

void JUPListTable::dragMoveEvent(QDragMoveEvent* event)
{
    owner_->dragOver(event, rowAt(static_cast<int>(event->position().y())));
}

void JUPListTable::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void JUPListTable::dropEvent(QDropEvent* event)
{
    owner_->dropOnto(event, rowAt(static_cast<int>(event->position().y())));
}

void JUPListTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAt(static_cast<int>(event->position().y()));
    if (row < 0)
        return;
    QTableView::mouseDoubleClickEvent(event);
    owner_->openCurrent();
}

void JUPListTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        owner_->cursorMoved(this, current.row());
    // The cursor frame spans the row, wider than the cells Qt repaints by itself.
    if (previous.isValid())
        viewport()->update(rowRect(previous.row()));
    if (current.isValid())
        viewport()->update(rowRect(current.row()));
}
