/*
 * Joins the platform-neutral text view model to Qt in both directions. The scroll area turns keys,
 * the mouse, resizes and focus changes into model calls, while the model asks for sizes, scrolling
 * and repaints through the overrides in macos_text_view. The scroll position is kept as exact
 * 64-bit document pixels; the scroll bars are derived from it, and updating_bars_ keeps their
 * signals from writing a rounded value back. A paint runs from the base background through the
 * column strips and cells to the caret, and draws nothing until the model has finished a refresh
 * or a layout.
 */
#include "viewer/window/macos_text_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "core/desktop/jup_key_translation.h"
#include "viewer/window/jup_viewer_controller.h"

using namespace wyn::viewer;

// ---- macos_text_view ----------------------------------------------------------------------

namespace wyn::viewer {

macos_text_view::~macos_text_view() = default;

// Null once the scroll view has been detached and also before a controller is set, so callers test
// the result each time.
JUPViewerController* macos_text_view::controller() const
{
    return scroll_view_ ? scroll_view_->controller() : nullptr;
}

bool macos_text_view::is_window_create()
{
    return scroll_view_ && scroll_view_->viewport();
}

void macos_text_view::process_idle()
{
    wyn_viewer_text_view::process_idle();
}

void macos_text_view::on_find_text_done()
{
    // The base class handles the end of the search first; the count is read from the search engine
    // after that.
    wyn_viewer_text_view::on_find_text_done();
    if (auto* c = controller()) c->setSearchMatchesCount(search_engine_.result_size());
}

void macos_text_view::on_render_ready(bool success)
{
    wyn_viewer_text_view::on_render_ready(success);
    if (auto* c = controller()) {
        c->setSizeCaption(get_row_count());
        c->renderReady();
    }
}

void macos_text_view::on_caret_pos_changed(const caret_position& caret)
{
    wyn_viewer_text_view::on_caret_pos_changed(caret);
    if (auto* c = controller()) {
        c->setLineCaption(caret.row + 1);
        c->setColumnCaption(caret.offset + 1);
    }
}

void macos_text_view::invalidate_window(bool)
{
    // The flag has no effect here. update() only schedules a paint, so several calls in a row
    // merge into one.
    if (scroll_view_) scroll_view_->viewport()->update();
}

void macos_text_view::invalidate_rect(const viewer_rect_t& rect)
{
    if (!scroll_view_) return;
    const QRect area = scroll_view_->toViewport(rect);
    // A rectangle far outside the view collapses to an empty one in toViewport() and needs no
    // repaint.
    if (!area.isEmpty()) scroll_view_->viewport()->update(area);
}

bool macos_text_view::is_focused()
{
    return scroll_view_ && scroll_view_->documentView()->isFirstResponder();
}

// Measures part of a text. A negative count means the whole text and is accepted only with start
// 0; any other range must lie inside the text, or the result is a default size. With 5 characters,
// start 3 and count 3 reach 6 and are refused. The sum is made in 64 bits so that a large count
// cannot overflow past the check.
viewer_size_t macos_text_view::get_text_dimmension(const std::wstring& text, std::int32_t start,
                                                   std::int32_t count)
{
    const auto length = static_cast<std::int64_t>(text.size());
    if (start < 0 || (count < 0 ? start != 0 : start + static_cast<std::int64_t>(count) > length))
        return {};
    // This must stay the font that drawCellRow() paints with, or measured widths and drawn text
    // drift apart.
    const QFontMetrics metrics(JUPViewerView::viewerFont());
    return {metrics.horizontalAdvance(viewer_qstring(text, start, count)), metrics.height()};
}

bool macos_text_view::is_shift_pressed()
{
    // These are the modifiers of the last key or mouse event the scroll view handled, not the live
    // state of the keyboard.
    return scroll_view_ && (scroll_view_->eventModifiers() & Qt::ShiftModifier);
}

bool macos_text_view::is_control_pressed()
{
    // On macOS Qt reports the Control key as MetaModifier and the Command key as ControlModifier.
    return scroll_view_ && (scroll_view_->eventModifiers() & Qt::MetaModifier);
}

viewer_rect_t macos_text_view::get_client_visible_rect()
{
    if (!scroll_view_) return {};
    return {0, 0, scroll_view_->viewport()->width(), scroll_view_->viewport()->height()};
}

viewer_point_t macos_text_view::get_client_scroll_pos()
{
    return scroll_view_ ? scroll_view_->scrollPos() : viewer_point_t{};
}

// Limits the position before storing it. With a width of 1000 and 300 visible, x = 800 becomes
// 1000 - 300 - 1 = 699. The lower limit has to come second: a document 200 wide gives -101 in the
// first step, which is then raised to 0.
void macos_text_view::set_client_scroll_pos(const viewer_point_t& point)
{
    if (!scroll_view_) return;
    const viewer_size_t size = get_client_scroll_size();
    const viewer_rect_t visible = get_client_visible_rect();
    viewer_point_t target = point;
    if (target.x + visible.right >= size.width) target.x = size.width - visible.right - 1;
    if (target.y + visible.bottom >= size.height) target.y = size.height - visible.bottom - 1;
    target.x = std::max<std::int64_t>(target.x, 0);
    target.y = std::max<std::int64_t>(target.y, 0);
    scroll_view_->setScrollPos(target);
}

viewer_size_t macos_text_view::get_client_scroll_size()
{
    return scroll_view_ ? scroll_view_->documentSize() : viewer_size_t{};
}

void macos_text_view::set_client_scroll_size(const viewer_size_t& size)
{
    if (scroll_view_) scroll_view_->setDocumentSize(size);
}

}  // namespace wyn::viewer

// ---- JUPViewerView ------------------------------------------------------------------------

JUPViewerView::JUPViewerView(JUPViewerScrollView* scroll_view)
    : QWidget(scroll_view), scroll_view_(scroll_view)
{
    setCursor(Qt::IBeamCursor);
    setAutoFillBackground(false);
}

std::shared_ptr<macos_text_view> JUPViewerView::getGridImpl() const
{
    return scroll_view_ ? scroll_view_->getGridImpl() : nullptr;
}

void JUPViewerView::becomeFirstResponder()
{
    // The flag changes before the model is told, so is_focused() already gives the new answer if
    // the model asks during the notification.
    first_responder_ = true;
    if (auto grid = getGridImpl()) wyn::guarded([&] { grid->notify_set_focus(); });
}

void JUPViewerView::resignFirstResponder()
{
    first_responder_ = false;
    if (auto grid = getGridImpl()) wyn::guarded([&] { grid->notify_kill_focus(); });
}

QFont JUPViewerView::viewerFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pointSizeF() is -1 for a font sized in pixels; the fixed font then keeps its own size. The
    // floor is 7 points: a general size of 7.5 gives 7, not 6.5.
    const qreal general = QApplication::font().pointSizeF();
    // The small size of the desktop's fonts: a point below the general one.
    if (general > 0) font.setPointSizeF(std::max<qreal>(general - 1, 7));
    return font;
}

QColor JUPViewerView::convertFromWynColor(wyn_color_t color)
{
    // The palette is read on each call, so a changed colour scheme shows with the next repaint.
    const QPalette palette = QApplication::palette();
    switch (color) {
    case color_background: return palette.color(QPalette::Base);
    case color_secondary_background: return palette.color(QPalette::AlternateBase);
    case color_selected_text: return palette.color(QPalette::HighlightedText);
    case color_selection_background: return palette.color(QPalette::Highlight);
    case color_hit_background: return QColor(Qt::yellow);
    case color_current_hit_background: return palette.color(QPalette::Highlight);
    case 6:
    case 8: return palette.color(QPalette::HighlightedText);
    default: return palette.color(QPalette::Text);
    }
}

int JUPViewerView::convertKeyEvent(std::uint32_t key_code)
{
    // The low 16 bits select the key and one higher bit tells whether Command is held: 0xF702
    // gives key_left, 0x10F702 gives key_cell_start. Other bits are ignored, so Shift does not
    // alter the result; the model asks for it through is_shift_pressed().
    const std::uint32_t character = key_code & 0xFFFF;
    const bool command = key_code & 0x100000;
    switch (character) {
    case 0xF702: return command ? key_cell_start : key_left;
    case 0xF703: return command ? key_cell_end : key_right;
    case 0xF701: return command ? key_last_row : key_down;
    case 0xF700: return command ? key_first_row : key_up;
    case 0xF72C: return key_page_up;
    case 0xF72D: return key_page_down;
    case 0xF729: return key_first_row;
    case 0xF72B: return key_last_row;
    case 'a':
    case 'A': return command ? key_select_all : 0;
    default: return 0;
    }
}

void JUPViewerView::drawRect(QPainter& painter, const QRect& update)
{
    auto grid = getGridImpl();
    if (!grid || !(grid->is_refresh_done() || grid->is_layout_done())) return;
    std::int64_t first_row = 0, row_count = 0;
    std::int32_t first_column = 0, column_count = 0;
    grid->get_visible_cells(first_row, row_count, first_column, column_count);
    // Columns run from right to left, so where two overlap the left one is painted last and stays
    // on top. The test against 0 keeps a negative first column from being drawn.
    for (std::int32_t column = first_column + column_count - 1;
         column >= first_column && column >= 0; --column) {
        if (!grid->is_column_visible(column)) continue;
        for (std::int64_t row = first_row; row < first_row + row_count; ++row)
            if (scroll_view_->toViewport(grid->get_cell_rect(row, column)).intersects(update))
                drawCellRow(painter, row, column);
    }
    // The caret comes last, or the cell backgrounds would cover it.
    drawCaret(painter, update);
}

void JUPViewerView::drawCellRow(QPainter& painter, std::int64_t row, std::int32_t column)
{
    draw_text_list runs;
    getGridImpl()->extract_draw_cell_text(row, column, runs);
    painter.setFont(viewerFont());
    const QFontMetrics metrics(painter.font());
    for (const auto& run : runs) {
        const QRect area = scroll_view_->toViewport(run->rect);
        if (area.isEmpty()) continue;
        painter.fillRect(area, convertFromWynColor(run->background));
        painter.setPen(convertFromWynColor(run->text_color));
        // drawText() takes the baseline, not the top of the text, hence the added ascent.
        painter.drawText(area.left(), area.top() + metrics.ascent(), viewer_qstring(run->text));
    }
}

void JUPViewerView::drawCaret(QPainter& painter, const QRect& update)
{
    auto grid = getGridImpl();
    if (!grid || grid->get_caret_blink_state() == caret_hidden) return;
    const QRect caret = scroll_view_->toViewport(grid->get_caret_client_rect());
    if (caret.intersects(update)) painter.fillRect(caret, Qt::black);
}

// ---- JUPViewerScrollView ------------------------------------------------------------------

JUPViewerScrollView::JUPViewerScrollView(QWidget* parent)
    : QAbstractScrollArea(parent), view_(new JUPViewerView(this))
{
    // QAbstractScrollArea passes its viewport's paint and mouse events to the handlers of this
    // class, which is why the view overrides none itself.
    setViewport(view_);
    setFocusPolicy(Qt::StrongFocus);
    grid_ = std::make_shared<macos_text_view>(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // While updateScrollBars() runs, the bar's value is only a rounded copy. Without this
        // check a position of 165 with rows of 16 pixels would snap back to row 10, pixel 160.
        if (updating_bars_ || !grid_) return;
        const std::int64_t height = grid_->get_textel_height();
        const std::int64_t max_y = std::max<std::int64_t>(
            document_.height - viewport()->height() - 1, 0);
        // Rounded up so that the end can be reached: height 1000, viewport 300 and rows of 16 give
        // max_y 699 and max_row 44. Row 44 would start at 704, which the minimum below cuts to
        // 699.
        const std::int64_t max_row = (max_y + height - 1) / height;
        const int bar_max = verticalScrollBar()->maximum();
        // Beyond INT_MAX rows the bar's value is a proportion: with twice INT_MAX rows, one step
        // of the bar moves two rows.
        const std::int64_t row =
            max_row > INT_MAX && bar_max > 0 ? max_row * value / bar_max : value;
        scroll_y_ = std::min(row * height, max_y);
        viewport()->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (updating_bars_) return;
        scroll_x_ = value;
        viewport()->update();
    });
}

JUPViewerScrollView::~JUPViewerScrollView()
{
    // The model hears of the closing while it can still reach this widget. It is detached
    // afterwards because others may hold the shared pointer from getGridImpl() for longer; its
    // overrides then find a null scroll view.
    wyn::guarded([&] { grid_->notify_close_window(); });
    grid_->detach();
}

void JUPViewerScrollView::setController(JUPViewerController* controller)
{
    controller_ = controller;
    view_->setController(controller);
}

bool JUPViewerScrollView::openFile(const QString& path)
{
    // Only a null string is refused here; an empty one goes on to the model.
    if (path.isNull()) return false;
    const bool opened = grid_->open_file(path.toStdString(), wyn_render_options{});
    // Sent after the open attempt whether or not it succeeded; the caller gets the result of
    // open_file().
    grid_->notify_create_window();
    return opened;
}

void JUPViewerScrollView::processIdle()
{
    if (grid_) grid_->process_idle();
}

// Stores the position as given; set_client_scroll_pos() has already limited it for the model.
void JUPViewerScrollView::setScrollPos(viewer_point_t point)
{
    scroll_x_ = point.x;
    scroll_y_ = point.y;
    updateScrollBars();
    viewport()->update();
}

void JUPViewerScrollView::setDocumentSize(viewer_size_t size)
{
    document_ = size;
    updateScrollBars();
}

void JUPViewerScrollView::updateScrollBars()
{
    // setRange() can change the value by itself and emit valueChanged, so the flag covers the
    // ranges as well as the values. Each range is set before its value, because a slider cuts a
    // value to its current range.
    updating_bars_ = true;
    // At least 1, since the row height is a divisor below.
    const std::int64_t height = std::max<std::int64_t>(grid_->get_textel_height(), 1);
    const std::int64_t max_x = std::max<std::int64_t>(document_.width - viewport()->width(), 0);
    horizontalScrollBar()->setRange(0, static_cast<int>(std::min<std::int64_t>(max_x, INT_MAX)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setValue(static_cast<int>(std::min<std::int64_t>(scroll_x_, INT_MAX)));
    const std::int64_t max_y =
        std::max<std::int64_t>(document_.height - viewport()->height() - 1, 0);
    const std::int64_t max_row = (max_y + height - 1) / height;
    const std::int64_t row = scroll_y_ / height;
    if (max_row > INT_MAX) {
        verticalScrollBar()->setRange(0, INT_MAX);
        // The reverse of the scaling in the valueChanged handler: with twice INT_MAX rows, row
        // 1000 puts the bar at 500, which the handler turns back into 1000.
        verticalScrollBar()->setValue(static_cast<int>(row * INT_MAX / max_row));
    } else {
        verticalScrollBar()->setRange(0, static_cast<int>(max_row));
        verticalScrollBar()->setValue(static_cast<int>(row));
    }
    // A page is the number of whole rows that fit, at least one: 300 pixels with rows of 16 give
    // 18.
    verticalScrollBar()->setPageStep(
        static_cast<int>(std::max<std::int64_t>(viewport()->height() / height, 1)));
    updating_bars_ = false;
}

viewer_point_t JUPViewerScrollView::toDocument(QPoint point) const
{
    return {scroll_x_ + point.x(), scroll_y_ + point.y()};
}

QRect JUPViewerScrollView::toViewport(const viewer_rect_t& rect) const
{
    // Coordinates are cut to 2^24 either side of the viewport's origin, which fits in an int with
    // room to spare. A rectangle wholly beyond the limit has both edges cut to the same value and
    // comes out empty.
    const std::int64_t limit = 1 << 24;
    auto clamp = [&](std::int64_t v) { return static_cast<int>(std::clamp(v, -limit, limit)); };
    const int left = clamp(rect.left - scroll_x_);
    const int top = clamp(rect.top - scroll_y_);
    const int right = clamp(rect.right - scroll_x_);
    const int bottom = clamp(rect.bottom - scroll_y_);
    // The model's right and bottom edges are exclusive, while QRect's corner points are inclusive:
    // left 10 and right 20 cover pixels 10 to 19.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void JUPViewerScrollView::paintEvent(QPaintEvent* event)
{
    wyn::guarded([&] {
        if (!grid_ || !(grid_->is_refresh_done() || grid_->is_layout_done())) return;
        QPainter painter(viewport());
        const QRect update = event->rect();
        painter.fillRect(update, JUPViewerView::convertFromWynColor(color_background));
        std::int64_t first_row = 0, row_count = 0;
        std::int32_t first_column = 0, column_count = 0;
        grid_->get_visible_cells(first_row, row_count, first_column, column_count);
        for (std::int32_t column = first_column + column_count - 1;
             column >= first_column && column >= 0; --column) {
            wyn_column_style_t style;
            if (!grid_->is_column_visible(column) || !grid_->get_column_style(column, style))
                continue;
            QRect area = toViewport(grid_->get_column_rect(column));
            // The strip takes the height of the update area instead of the column's own, so the
            // column colour continues below the last row.
            area.setTop(update.top());
            area.setBottom(update.bottom());
            area = area.intersected(update);
            if (!area.isEmpty())
                painter.fillRect(area, JUPViewerView::convertFromWynColor(style.background_color));
        }
        view_->drawRect(painter, update);
    });
}

void JUPViewerScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    wyn::guarded([&] {
        // The size passed is a fixed {0, 0}; the model can get the current one from
        // get_client_visible_rect().
        grid_->notify_size_changed({0, 0});
        updateScrollBars();
    });
}

void JUPViewerScrollView::scrollContentsBy(int, int)
{
    // The deltas are in scroll bar steps, which are rows vertically, so they cannot serve to shift
    // pixels; the whole viewport is repainted instead.
    viewport()->update();
}

void JUPViewerScrollView::keyPressEvent(QKeyEvent* event)
{
    // Stored before the model gets the event, because it reads Shift and Control back through
    // eventModifiers().
    modifiers_ = event->modifiers();
    const int key = JUPViewerView::convertKeyEvent(jup_key_code(*event));
    // Keys reach this widget only while it has the focus.
    if (key == 0) {
        // Goes past QAbstractScrollArea, whose handler would scroll by itself; QWidget's ignores
        // the event, so the parent gets it.
        QWidget::keyPressEvent(event);
        return;
    }
    wyn::guarded([&] { grid_->process_key_event(static_cast<key_event_t>(key)); });
    event->accept();
}

void JUPViewerScrollView::mouseEvent(mouse_event_t type, QMouseEvent* event)
{
    modifiers_ = event->modifiers();
    // The point is converted with the current scroll position, so the same spot on the screen
    // gives another document point after scrolling.
    const viewer_point_t point = toDocument(event->position().toPoint());
    wyn::guarded([&] { grid_->process_mouse_event(type, point); });
}

void JUPViewerScrollView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) mouseEvent(mouse_down, event);
}

void JUPViewerScrollView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press, so the model sees down, up, double click, up.
    if (event->button() == Qt::LeftButton) mouseEvent(mouse_double_click, event);
}

void JUPViewerScrollView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) mouseEvent(mouse_up, event);
}

void JUPViewerScrollView::mouseMoveEvent(QMouseEvent* event)
{
    // For a move, button() is always NoButton; the held buttons are in buttons(). Moves without
    // the left button never reach the model.
    if (event->buttons() & Qt::LeftButton) mouseEvent(mouse_drag, event);
}

void JUPViewerScrollView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The scroll area holds the keyboard focus rather than its viewport, so it has to pass the
    // change on to the view.
    view_->becomeFirstResponder();
}

void JUPViewerScrollView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    view_->resignFirstResponder();
}
