/*
 * Shows one status segment at a time and fills it with text and icons from a context. The core's
 * model calls macos_status_bar_ui, which forwards to the controller; setActiveSegment first
 * switches the view, then asks source_ for data and hands it to fillSegment. Fields are found
 * again by object name, so the names given in buildSegments and those used in fillSegment must
 * match. Button clicks go the other way, as actions run by the processor. awakeFromNib connects
 * the bar to the model, and detach, also called by the destructor, cuts it off.
 */
#include "ui/jup_status_bar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedLayout>

#include "ui/image_extractor.h"
#include "ui/jq_localize.h"
#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace {

QString to_text(const std::string& text)
{
    return QString::fromStdString(wyn::status_display_text(text));
}

// Icons are looked up from paths that may name files in other file systems; a failure only
// leaves the icon empty.
QPixmap icon_pixmap(const QIcon& icon)
{
    // A null pixmap clears the label, so no icon of an earlier file or volume stays behind.
    return icon.isNull() ? QPixmap() : icon.pixmap(24, 24);
}

QPushButton* make_button(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // A click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

// JUPVolumeSizeIndicator

JUPVolumeSizeIndicator::JUPVolumeSizeIndicator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(18, 18);
}

void JUPVolumeSizeIndicator::setUsedPercent(int percent)
{
    // Every negative figure becomes -1 for unknown, and 130 is held at 100.
    used_percent_ = percent < 0 ? -1 : std::min(percent, 100);
    update();
}

void JUPVolumeSizeIndicator::setVolumeIsReadOnly(bool read_only)
{
    read_only_ = read_only;
    update();
}

bool JUPVolumeSizeIndicator::isWarning() const
{
    // 80 already warns and 79 does not; a read-only volume never does, however full.
    return !read_only_ && used_percent_ >= 80;
}

void JUPVolumeSizeIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the two-wide pen falls outside the ellipse's path, so the inset must exceed 1 or the
    // ring would be cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor colour = isWarning() ? warningColor() : normalColor();
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
    if (used_percent_ <= 0)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A full share is drawn as a filled ellipse, without the radius lines a pie may show.
    if (used_percent_ >= 100) {
        painter.drawEllipse(box);
        return;
    }
    // Qt's angles run counter-clockwise from three o'clock in 1/16 degrees.
    const int span = -used_percent_ * 360 * 16 / 100;
    // The slice starts at twelve o'clock (90 degrees), and the negative span turns it clockwise:
    // 25 percent gives -1440, a quarter turn.
    painter.drawPie(box, 90 * 16, span);
}

// JQShadowTextField

JQShadowTextField::JQShadowTextField(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void JQShadowTextField::setText(const QString& text)
{
    text_ = text;
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize JQShadowTextField::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text_) + 4, metrics.height() + 2);
}

void JQShadowTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The row left free at the bottom gives the white copy room for its shift of one pixel.
    const QRect area = rect().adjusted(1, 0, -1, -1);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Shortened once for both copies, so that shadow and text match; the middle is dropped and
    // both ends stay readable.
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideMiddle, area.width());
    painter.setPen(QColor(255, 255, 255, 200));
    painter.drawText(area.translated(0, 1), flags, shown);
    painter.setPen(Qt::black);
    painter.drawText(area, flags, shown);
}

// macos_status_bar_ui

void macos_status_bar_ui::set_active_segment(wyn::wyn_status_segment segment)
{
    // The model may still hold this object when the controller is gone; the guarded pointer is
    // null then and the call does nothing.
    if (controller_)
        controller_->setActiveSegment(segment);
}

wyn::wyn_status_segment macos_status_bar_ui::get_active_segment()
{
    return controller_ ? controller_->activeSegmentNumber() : wyn::status_segment_none;
}

// JUPStatusBarController

JUPStatusBarController::JUPStatusBarController(QWidget* parent)
    : QWidget(parent), ui_(std::make_shared<macos_status_bar_ui>(this))
{
    setObjectName("statusBar");
    setFixedHeight(30);
    // The default source; setDataSource can replace it. It builds a data source for each call, so
    // nothing is kept between two fills.
    source_ = [](wyn::wyn_status_segment segment, wyn::wyn_status_bar_context& out) {
        return wyn::wyn_status_bar_data_source().get_context(segment, out);
    };
    buildSegments();
}

JUPStatusBarController::~JUPStatusBarController()
{
    detach();
}

void JUPStatusBarController::awakeFromNib()
{
    if (wyn::wyn_service* registry = wyn::get_services_insance())
        registry->processor.get_status_bar()->set_ui(ui_);
}

void JUPStatusBarController::detach()
{
    wyn::wyn_service* registry = wyn::get_services_insance();
    if (!registry)
        return;
    auto* bar = registry->processor.get_status_bar();
    // Only this controller's own registration is taken back: if another bar has been set on the
    // model since, it stays.
    if (bar && bar->get_ui() == ui_)
        bar->set_ui(nullptr);
}

JQShadowTextField* JUPStatusBarController::field(QWidget* segment, const char* name)
{
    auto* label = new JQShadowTextField(segment);
    label->setObjectName(name);
    // The segment needs its layout before this call, which is why buildSegments makes all rows
    // first. Fields appear from left to right in the order they are added.
    segment->layout()->addWidget(label);
    return label;
}

void JUPStatusBarController::buildSegments()
{
    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(6, 2, 6, 2);
    // The array order carries meaning: segment number n lives at index n - 1, as segmentView
    // computes it.
    for (auto& segment : segments_) {
        segment = new QWidget(this);
        auto* row = new QHBoxLayout(segment);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        stack->addWidget(segment);
    }
    segments_[0]->setObjectName("cmdLineSegment");
    segments_[1]->setObjectName("fileSegment");
    segments_[2]->setObjectName("volumeSegment");
    segments_[3]->setObjectName("selectionSegment");

    QWidget* file = segments_[1];
    file_icon_ = new QLabel(file);
    file_icon_->setFixedSize(24, 24);
    file->layout()->addWidget(file_icon_);
    for (const char* name : {"fileName", "fileSize", "fileDate", "fileAttr", "fileExtra"})
        field(file, name);

    QWidget* volume = segments_[2];
    drive_icon_ = new QLabel(volume);
    drive_icon_->setFixedSize(24, 24);
    volume->layout()->addWidget(drive_icon_);
    for (const char* name : {"driveLabel", "driveFileSystem"})
        field(volume, name);
    pie_ = new JUPVolumeSizeIndicator(volume);
    pie_->setObjectName("driveSpaceIndicator");
    volume->layout()->addWidget(pie_);
    field(volume, "driveFreeSpace");
    unmount_ = make_button("Unmount", volume);
    unmount_->setObjectName("unmountButton");
    volume->layout()->addWidget(unmount_);
    connect(unmount_, &QPushButton::clicked, this,
            [this] { runAction(wyn::wyn_action::unmount_volume); });

    QWidget* selection = segments_[3];
    for (const char* name : {"selectionCount", "selectionSize"})
        field(selection, name);
    deselect_ = make_button("Deselect", selection);
    select_ = make_button("Select", selection);
    invert_ = make_button("Invert", selection);
    for (QPushButton* button : {deselect_, select_, invert_})
        selection->layout()->addWidget(button);
    connect(deselect_, &QPushButton::clicked, this,
            [this] { runAction(wyn::wyn_action::select_single); });
    connect(select_, &QPushButton::clicked, this,
            [this] { runAction(wyn::wyn_action::select_group); });
    connect(invert_, &QPushButton::clicked, this,
            [this] { runAction(wyn::wyn_action::select_invert); });

    // Until the model first picks a segment, none shows.
    auto* blank = new QWidget(this);
    // The blank page must stay the last one in the stack, because activateSegment finds it as
    // count() - 1.
    stack->addWidget(blank);
    stack->setCurrentWidget(blank);
    // activateSegment casts graphicsEffect() without a check, so each segment needs its opacity
    // effect before the first switch. The blank page gets none, as it is never a segment view.
    for (QWidget* segment : segments_)
        segment->setGraphicsEffect(new QGraphicsOpacityEffect(segment));
    // A bar built without the registry keeps the English titles given above.
    if (wyn::get_services_insance()) {
        localize_cocoa_view(volume, "STATUS_BAR");
        localize_cocoa_view(selection, "STATUS_BAR");
    }
}

QWidget* JUPStatusBarController::segmentView(int segment) const
{
    // Checked before the subtraction, since the number comes in as a plain int and would index
    // past the array.
    if (segment < wyn::status_segment_cmd_line || segment > wyn::status_segment_selection)
        return nullptr;
    return segments_[static_cast<std::size_t>(segment - 1)];
}

QString JUPStatusBarController::fieldText(const QString& name) const
{
    auto* label = findChild<JQShadowTextField*>(name);
    return label ? label->text() : QString();
}

void JUPStatusBarController::setActiveSegment(wyn::wyn_status_segment segment)
{
    // Switching comes first, so the segment shows even when no data can be had for it.
    activateSegment(segment);
    // The command-line segment has no fields to fill; the main window puts its own control there.
    if (segment <= wyn::status_segment_cmd_line || segment > wyn::status_segment_selection)
        return;
    wyn::guarded([&] {
        wyn::wyn_status_bar_context ctx;
        ctx.set_active_segment(segment);
        // With no source, or when it answers false, the fields keep what they last showed.
        if (source_ && source_(segment, ctx))
            fillSegment(segment, ctx);
    }, false);
}

void JUPStatusBarController::activateSegment(wyn::wyn_status_segment segment)
{
    QWidget* next = segmentView(segment);
    QWidget* previous = active_view_;
    active_view_ = next;
    // An unknown number is reported as none, matching the null view.
    active_number_ = next ? segment : wyn::status_segment_none;
    auto* stack = static_cast<QStackedLayout*>(layout());
    if (next) {
        stack->setCurrentWidget(next);
        // Activating the shown segment again only refreshes its data; without this test each
        // update from the model would restart the fade.
        if (next != previous) {
            auto* effect = static_cast<QGraphicsOpacityEffect*>(next->graphicsEffect());
            if (fade_ms_ > 0) {
                auto* fade = new QPropertyAnimation(effect, "opacity", next);
                fade->setDuration(fade_ms_);
                fade->setStartValue(0.0);
                fade->setEndValue(1.0);
                // The animation belongs to the segment and deletes itself at the end, so nothing
                // has to keep a pointer to it.
                fade->start(QAbstractAnimation::DeleteWhenStopped);
            } else {
                effect->setOpacity(1.0);
            }
        }
    } else {
        stack->setCurrentIndex(stack->count() - 1);
    }
    // The segment left behind is made transparent, so that it starts from nothing when it is faded
    // in later.
    if (previous && previous != next)
        static_cast<QGraphicsOpacityEffect*>(previous->graphicsEffect())->setOpacity(0.0);
    // Also sent when the segment has not changed, and with none when the blank page was chosen.
    emit segmentActivated(active_number_);
}

void JUPStatusBarController::fillSegment(wyn::wyn_status_segment segment,
                                         const wyn::wyn_status_bar_context& ctx)
{
    // A name with no matching field is skipped silently, so a misspelt one shows up only as a text
    // that never changes.
    auto set = [this](const char* name, const std::string& text) {
        if (auto* label = findChild<JQShadowTextField*>(name))
            label->setText(to_text(text));
    };
    if (segment == wyn::status_segment_selection) {
        const auto& selection = ctx.selection_info();
        set("selectionCount", selection.format_count());
        set("selectionSize", selection.format_size());
    } else if (segment == wyn::status_segment_volume) {
        const auto& volume = ctx.volume_info();
        set("driveFileSystem", volume.format_file_system());
        set("driveLabel", volume.format_label());
        set("driveFreeSpace", volume.format_space());
        const int free = volume.free_space_as_percent();
        // The core gives the free share and the pie wants the used one: 20 free becomes 80 used,
        // where a writable volume starts to warn. Unknown stays -1 and does not turn into 101.
        pie_->setUsedPercent(free < 0 ? -1 : 100 - free);
        pie_->setVolumeIsReadOnly(volume.is_read_only());
        unmount_->setVisible(volume.can_unmount());
        drive_icon_->setPixmap(icon_pixmap(get_image_by_path(volume.format_current_path())));
    } else if (segment == wyn::status_segment_file) {
        const auto& file = ctx.file_info();
        const std::string name = file.format_name(true);
        WYN_LOG(0) << "status->file name = \"" << wyn::print::print_text(name) << "\"";
        set("fileName", name);
        set("fileSize", file.format_size());
        set("fileDate", file.format_time());
        set("fileAttr", file.format_attr());
        set("fileExtra", file.format_extra());
        file_icon_->setPixmap(icon_pixmap(workspace_icon_for_path(file.format_name(false))));
    }
}

void JUPStatusBarController::runAction(wyn::wyn_action action)
{
    wyn::guarded([&] {
        // Looked up at each click, so a button pressed without a registry does nothing.
        if (wyn::wyn_service* registry = wyn::get_services_insance())
            registry->processor.run_command(action, wyn::wyn_run_details{}, nullptr);
    });
}

bool JUPStatusBarController::event(QEvent* event)
{
    // The background's gradient follows whether the window is the active one.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    // The event is only watched, not consumed; the base class still has to handle every one,
    // painting included.
    return QWidget::event(event);
}

void JUPStatusBarController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    if (isActiveWindow()) {
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, QColor(200, 200, 200));
        gradient.setColorAt(1, QColor(154, 154, 154));
        painter.fillRect(area, gradient);
    } else {
        painter.fillRect(area, QColor::fromRgbF(0.8671875, 0.8671875, 0.8671875));
    }
    painter.setPen(Qt::white);
    // White on the second pixel row and black on the first give the bar a raised upper edge, drawn
    // after the background so that it stays visible.
    painter.drawLine(area.left(), 1, area.right(), 1);
    painter.setPen(Qt::black);
    painter.drawLine(area.left(), 0, area.right(), 0);
}
