/*
 * Draws a strip of overlapping tabs above a stack of pages and turns mouse clicks into signals.
 * The records in `tabs_` are looked up by id, and the same rectangle functions serve painting and
 * hit testing, so a change to them moves both. A click changes no tab here: the listener answers
 * by calling select, addPage or removePage. Directory notices reach setPath, which renames the tab
 * and picks its picture; those from worker threads are first queued to the main thread.
 */
#include "ui/jq_tab_view.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>

#include "ui/image_extractor.h"
#include "wyn_faces.h"
#include "wyn_notify.h"
#include "wyn_path_api.h"

namespace {

const QColor c_outline = QColor::fromRgbF(0.375, 0.375, 0.375);
const QColor c_unselected = QColor::fromRgbF(0.8671875, 0.8671875, 0.8671875);
// Equal to the lower end of selected_fill, so the selected tab blends into the page area.
const QColor c_page_base(220, 220, 220);

// The outline of a tab in widget coordinates (y grows downwards): curves rise from the base
// line at both ends to a flat top. With `strip_width` the outline runs along the base line
// from the strip's left edge and on to its right edge, so the selected tab rises from it.
QPainterPath tab_outline(const QRectF& frame, qreal strip_width = -1)
{
    const qreal h = frame.height();
    const qreal x = frame.left() + 0.5;
    const qreal w = frame.width();
    const qreal base = frame.bottom() + 0.5;
    const qreal top = base - h;
    QPainterPath path;
    if (strip_width >= 0) {
        path.moveTo(0, base);
        path.lineTo(x, base);
    } else {
        path.moveTo(x, base);
    }
    // Control points level with the ends make each slope leave the base and meet the top
    // horizontally. At a height of 22 a slope spans 2 * 22 / 3, about 14.7 pixels, so a tab 100
    // wide keeps a flat top of about 70.7.
    path.cubicTo(x + h / 3, base, x + 2 * h / 3 - 0.375 * h, top, x + 2 * h / 3, top);
    path.lineTo(x + w - 2 * h / 3, top);
    path.cubicTo(x + w - 2 * h / 3 + 0.375 * h, top, x + w - h / 3, base, x + w, base);
    if (strip_width >= 0)
        path.lineTo(strip_width, base);
    return path;
}

void stroke_with_shadow(QPainter& painter, const QPainterPath& path)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPath(path.translated(0, 1));
    painter.setPen(QPen(c_outline, 1));
    painter.drawPath(path);
}

QLinearGradient selected_fill(const QRectF& frame)
{
    QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
    gradient.setColorAt(0, QColor(250, 250, 250));
    gradient.setColorAt(1, QColor(220, 220, 220));
    return gradient;
}

}  // namespace

JQTabView::JQTabView(wyn::wyn_view_location location, QWidget* parent)
    : QWidget(parent), location_(location), pager_(new QStackedWidget(this))
{
    setObjectName(location == wyn::location_left ? "leftTabView" : "rightTabView");
    pager_->setObjectName("tabPager");
    pager_->addWidget(new QWidget(pager_));  // shown while no tab is selected
    setMinimumHeight(c_strip_height + 30);
    if (wyn::wyn_service* registry = wyn::get_services_insance()) {
        // A queued job may run after this view is gone; the pointer is then null and the job does
        // nothing. Each strip subscribes for itself and also hears of the other side's tabs, whose
        // ids setPath ignores.
        QPointer<JQTabView> self(this);
        files_changed_ =
            registry->subscribe_files_changed([self, registry](wyn::wyn_notify_ptr info) {
                if (!info || info->kind != wyn::notify::notify_current_dir_changed ||
                    info->paths.empty())
                    return;
                const unsigned id = info->view_id;
                const std::string path = info->paths.front();
                if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                    if (self)
                        self->onFilesChanged(id, path);
                    return;
                }
                // From a worker: the one road to the main thread.
                registry->traverse_queue.schedule([self, id, path] {
                    if (self)
                        self->onFilesChanged(id, path);
                });
            });
    }
}

JQTabView::~JQTabView()
{
    if (wyn::wyn_service* registry = wyn::get_services_insance())
        registry->unsubscribe_files_changed(files_changed_);
}

QString JQTabView::titleForPath(const std::string& path)
{
    std::string name;
    wyn::path_api::split_path(path, nullptr, nullptr, nullptr, &name);
    return QString::fromStdString(name.empty() ? path : name);
}

QString JQTabView::iconNameForPath(const std::string& path)
{
    const QString picture = drive_picture_name(path);
    return picture.isEmpty() ? QStringLiteral("folder.png") : picture;
}

void JQTabView::onFilesChanged(unsigned view_id, const std::string& path)
{
    setPath(view_id, path);
}

void JQTabView::setPath(unsigned id, const std::string& path)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    tabs_[static_cast<std::size_t>(index)].icon = iconNameForPath(path);
    setTitle(id, titleForPath(path));
}

QString JQTabView::iconName(unsigned id) const
{
    const int index = indexOf(id);
    return index < 0 ? QString() : tabs_[static_cast<std::size_t>(index)].icon;
}

int JQTabView::indexOf(unsigned id) const
{
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].id == id)
            return static_cast<int>(i);
    return -1;
}

void JQTabView::addPage(unsigned id, QWidget* page, const QString& title)
{
    if (!page)
        page = new QWidget;
    // The stack takes ownership. Its blank first page is already there, so adding a page does not
    // change what is shown; select does that.
    pager_->addWidget(page);
    tabs_.push_back({id, title, page, QStringLiteral("folder.png")});
    update();
}

void JQTabView::removePage(unsigned id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    QPointer<QWidget> page = tabs_[static_cast<std::size_t>(index)].page;
    tabs_.erase(tabs_.begin() + index);
    // Removing the current tab falls back to the blank page at index 0 and chooses no neighbour;
    // the controller does that next through select.
    if (current_ == id) {
        current_ = 0;
        pager_->setCurrentIndex(0);
    }
    if (page) {
        pager_->removeWidget(page);
        // removeWidget leaves the page alive; deleteLater waits for the event loop, so handlers
        // still running in the page can finish.
        page->deleteLater();
    }
    update();
}

bool JQTabView::select(unsigned id)
{
    const int index = indexOf(id);
    if (index < 0)
        return false;
    current_ = id;
    if (QWidget* shown = tabs_[static_cast<std::size_t>(index)].page)
        pager_->setCurrentWidget(shown);
    update();
    return true;
}

QWidget* JQTabView::page(unsigned id) const
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : tabs_[static_cast<std::size_t>(index)].page.data();
}

void JQTabView::setTitle(unsigned id, const QString& title)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    tabs_[static_cast<std::size_t>(index)].title = title;
    update();
}

QString JQTabView::title(unsigned id) const
{
    const int index = indexOf(id);
    return index < 0 ? QString() : tabs_[static_cast<std::size_t>(index)].title;
}

std::vector<unsigned> JQTabView::ids() const
{
    std::vector<unsigned> out;
    for (const auto& entry : tabs_)
        out.push_back(entry.id);
    return out;
}

int JQTabView::tabWidth() const
{
    const int n = count();
    if (n == 0)
        return c_max_tab_width;
    // n tabs overlapping by c_overlap cover n * w - (n - 1) * c_overlap pixels; this solves for w
    // with 26 pixels kept back for the new-tab button. One tab in a strip 126 wide gets (0 + 126 -
    // 26) / 1 = 100, if the maximum allows it.
    const double fitted = (double(n - 1) * c_overlap + width() - 26) / n;
    return std::min(c_max_tab_width, static_cast<int>(fitted));
}

QRect JQTabView::tabRect(int index) const
{
    const int w = tabWidth();
    return QRect(index * (w - c_overlap), 2, w, 22);
}

QRect JQTabView::newButtonRect() const
{
    const QRect slot = tabRect(count());
    return QRect(slot.left() + 10, slot.top(), 26, slot.height());
}

QRect JQTabView::closeRect(int index) const
{
    const QRect r = tabRect(index);
    // QRect::right() is left + width - 1, hence the + 1. In a tab 100 wide at x = 0 the box covers
    // x 79 to 86 and y 9 to 16.
    return QRect(r.right() + 1 - 21, r.top() + r.height() / 2 - 4, 8, 8);
}

QRect JQTabView::labelRect(int index) const
{
    const QRect r = tabRect(index);
    // The 55 is 33 on the left plus 22 on the right. In a tab 100 wide at x = 0 the text gets x 33
    // to 77, one pixel clear of the icon (16 to 31) and of the close box, which starts at 79.
    return QRect(r.left() + 33, r.top() + r.height() / 2 - 7, r.width() - 55,
                 fontMetrics().height() + 2);
}

QRect JQTabView::iconRect(int index) const
{
    const QRect r = tabRect(index);
    return QRect(r.left() + 16, r.top() + r.height() / 2 - 8, 16, 16);
}

int JQTabView::tabAt(const QPoint& point) const
{
    // Neighbours overlap; a point inside both goes to the tab further left.
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(point))
            return i;
    return -1;
}

void JQTabView::resizeEvent(QResizeEvent*)
{
    pager_->setGeometry(0, c_strip_height, width(), std::max(0, height() - c_strip_height));
}

void JQTabView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const int index = tabAt(point);
    if (index >= 0) {
        const unsigned id = tabs_[static_cast<std::size_t>(index)].id;
        // The 8 x 8 box takes clicks two pixels beyond each edge, 12 x 12 in all. Closing waits
        // for a release over the same area, while choosing a tab happens on the press.
        if (closeRect(index).adjusted(-2, -2, 2, 2).contains(point)) {
            // The side's last tab stays: its close button is greyed out and takes no click.
            if (!canClose())
                return;
            // Kept as an id, not an index, so tabs added or removed before the release cannot
            // shift it to another tab.
            pressed_close_ = id;
            update();
        } else {
            emit tabClicked(id);
        }
    } else if (newButtonRect().contains(point)) {
        pressed_new_ = true;
        update();
    }
    event->accept();
}

void JQTabView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Copied and cleared before emitting, because directly connected slots run at once and may
    // remove this very tab. Releasing away from the button cancels the press.
    const unsigned close = pressed_close_;
    const bool plus = pressed_new_;
    pressed_close_ = 0;
    pressed_new_ = false;
    update();
    if (close != 0) {
        const int index = indexOf(close);
        if (index >= 0 && closeRect(index).adjusted(-2, -2, 2, 2).contains(point))
            emit closeClicked(close);
    } else if (plus && newButtonRect().contains(point)) {
        emit newTabClicked();
    }
    event->accept();
}

void JQTabView::paintTab(QPainter& painter, int index, bool selected)
{
    const auto& entry = tabs_[static_cast<std::size_t>(index)];
    const QRectF frame = tabRect(index);
    if (selected) {
        // The fill covers only the tab, while the stroke also draws the base line out to both
        // edges of the strip. The path stays open at the foot, so no line parts the tab from the
        // page.
        const QPainterPath outline = tab_outline(frame, width());
        painter.fillPath(tab_outline(frame), selected_fill(frame));
        stroke_with_shadow(painter, outline);
    } else {
        painter.fillPath(tab_outline(frame), c_unselected);
        stroke_with_shadow(painter, tab_outline(frame));
    }
    // The close button: a cross, filled round while pressed.
    const QRectF close = closeRect(index);
    if (pressed_close_ == entry.id) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(120, 120, 120));
        painter.drawEllipse(close.adjusted(-3, -3, 3, 3));
        painter.setPen(QPen(Qt::white, 1.5));
    } else {
        painter.setPen(QPen(canClose() ? QColor(90, 90, 90) : QColor(190, 190, 190), 1.5));
    }
    painter.drawLine(close.topLeft(), close.bottomRight());
    painter.drawLine(close.topRight(), close.bottomLeft());
    const QIcon icon = named_image(entry.icon);
    if (!icon.isNull())
        icon.paint(&painter, iconRect(index));
    painter.setPen(Qt::black);
    const QRect label = labelRect(index);
    // Drawn, not a mnemonic text: "&" shows as it is.
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(entry.title, Qt::ElideRight, label.width()));
}

void JQTabView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, width(), c_strip_height), palette().window());
    painter.fillRect(QRect(0, c_strip_height, width(), height() - c_strip_height), c_page_base);
    // The selected tab is painted last, so its edges lie over its neighbours and its base line
    // crosses the feet of the others.
    int selected = -1;
    for (int i = 0; i < count(); ++i) {
        if (tabs_[static_cast<std::size_t>(i)].id == current_)
            selected = i;
        else
            paintTab(painter, i, false);
    }
    if (selected >= 0)
        paintTab(painter, selected, true);
    // The "+" button.
    const QRectF r = QRectF(newButtonRect()).translated(0.5, 0.5).adjusted(3, 5, -3, 0);
    // The rectangle is now 20 x 17: 26 x 22 less 3 on each side and 5 on top. The half-pixel shift
    // puts one-pixel lines on pixel centres. The sides lean 4 pixels to the right towards the
    // foot, and the one-pixel steps blunt the top left and bottom right corners.
    QPainterPath path;
    path.moveTo(r.left() + 4, r.bottom());
    path.lineTo(r.left(), r.top() + 1);
    path.lineTo(r.left() + 1, r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.bottom() - 1);
    path.lineTo(r.right() - 1, r.bottom());
    path.closeSubpath();
    if (pressed_new_)
        painter.fillPath(path, selected_fill(r));
    else
        painter.fillPath(path, c_unselected);
    stroke_with_shadow(painter, path);
    painter.setPen(Qt::black);
    painter.drawText(r.translated(0, -1), Qt::AlignCenter, QStringLiteral("+"));
}
