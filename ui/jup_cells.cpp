/*
 * Lays out and paints two kinds of list cell with a QPainter. Both cells divide their frame
 * through `split`, with their own margins, and fall back to a text-only layout without an image.
 * Drawing starts from `layout`, and the width of its text part decides how the text is shortened,
 * so measuring and painting have to use the same fonts. The drawing methods are const and keep
 * nothing between calls; the setters supply everything beforehand.
 */
#include "ui/jup_cells.h"

#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include "ui/image_extractor.h"

namespace {

// The image's top: centred in the frame's height, rounded down the frame.
int centred_top(const QRect& frame, int image_height)
{
    // An odd spare pixel goes above: a 16 high image in a 19 high frame has 3 to spare, 1.5 rounds
    // up to 2, leaving 1 below.
    return frame.y() + static_cast<int>(std::ceil((frame.height() - image_height) / 2.0));
}

image_and_text_layout split(const QRect& frame, const QSize& image, int area_extra,
                            int image_left)
{
    // `area_extra` widens the icon area while `image_left` only shifts the image inside it. A 32
    // wide image with 12 and 6 gives an area of 44, 6 free on each side, and text from 44 on.
    image_and_text_layout parts;
    const int area_width = image.width() + area_extra;
    parts.icon_area = QRect(frame.x(), frame.y(), area_width, frame.height());
    parts.image = QRect(QPoint(frame.x() + image_left, centred_top(frame, image.height())), image);
    parts.text = QRect(frame.x() + area_width, frame.y(), frame.width() - area_width,
                       frame.height());
    return parts;
}

QFont drive_font(bool bold)
{
    // Measuring in `textLines` and painting in `drawWithFrame` both take their fonts from here; a
    // font changed in one place only would make the cut lines misfit.
    QFont font;
    font.setPointSize(WYNSystemDefaults::fontHeight());
    font.setBold(bold);
    return font;
}

}  // namespace

void ImageAndTextCell::setImage(const QIcon& image, const QSize& size)
{
    image_ = image;
    image_size_ = size;
}

image_and_text_layout ImageAndTextCell::layout(const QRect& frame) const
{
    // A little room on both sides, so that a right-aligned size never touches the next
    // column's text.
    if (!has_image())
        return {QRect(), QRect(), frame.adjusted(c_cell_padding, 0, -c_cell_padding, 0)};
    image_and_text_layout parts = split(frame, image_size_, 3, 3);
    parts.text.adjust(0, 2, 0, -2);
    return parts;
}

void ImageAndTextCell::drawWithFrame(QPainter& painter, const QRect& frame) const
{
    const image_and_text_layout parts = layout(frame);
    if (has_image()) {
        if (draws_background_)
            painter.fillRect(parts.icon_area, background_);
        image_.paint(&painter, parts.image);
    }
    if (draws_background_)
        painter.fillRect(parts.text, background_);
    // The caller's painter goes on to other cells, so the font and pen set here are undone by
    // `restore`.
    painter.save();
    painter.setFont(font_);
    painter.setPen(text_colour_);
    const QString shown = shownText(parts.text.width());
    painter.drawText(parts.text, static_cast<int>(alignment_ | Qt::AlignVCenter), shown);
    painter.restore();
}

QString ImageAndTextCell::shownText(int width) const
{
    const QFontMetrics metrics(font_);
    // A folder length of 0, or one that leaves no name after it, counts as plain text and is cut
    // at its end.
    if (folder_length_ <= 0 || folder_length_ >= text_.size() ||
        metrics.horizontalAdvance(text_) <= width)
        return metrics.elidedText(text_, Qt::ElideRight, width);
    // Say each character is 10 wide and the text is "docs/old/a.txt" with 9 folder characters: the
    // name needs 50 and the lead 20. A width of 100 leaves 50 for the folders, giving
    // "…old/a.txt". A width of 60 leaves only 10, so the lead is followed by the name cut to 40.
    const QString name = text_.mid(folder_length_);
    const QString lead = QString(QChar(0x2026)) + QLatin1Char('/');
    const int folders_width = width - metrics.horizontalAdvance(name);
    // Room for the name: the nearest folders before it, as many as fit.
    if (folders_width >= metrics.horizontalAdvance(lead))
        return metrics.elidedText(text_.left(folder_length_), Qt::ElideLeft, folders_width) + name;
    // Not even that: the name alone, cut in the middle, after a sign that folders are left out.
    const int name_width = width - metrics.horizontalAdvance(lead);
    // The lead alone would fill the cell, so it is dropped and the name gets the whole width.
    if (name_width <= 0)
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    return lead + metrics.elidedText(name, Qt::ElideMiddle, name_width);
}

QSize ImageAndTextCell::cellSize() const
{
    const QFontMetrics metrics(font_);
    const QSize text(metrics.horizontalAdvance(text_), metrics.height());
    // The height comes from the font alone; a taller image does not raise it.
    return text + QSize((has_image() ? image_size_.width() : 0) + 3, 0);
}

QRect ImageAndTextCell::editFrame(const QRect& frame) const
{
    const int area_width = (has_image() ? image_size_.width() : 0) + 3;
    return frame.adjusted(area_width, 0, 0, 0);
}

void DriveCell::setImage(const QIcon& image, const QSize& size)
{
    image_ = image;
    image_size_ = size;
}

image_and_text_layout DriveCell::layout(const QRect& frame) const
{
    if (!has_image())
        return {QRect(), QRect(), frame};
    return split(frame, image_size_, 12, 6);
}

QStringList DriveCell::textLines(const QSize& size) const
{
    const QFont bold = drive_font(true);
    const QFont normal = drive_font(false);
    // Lines are painted 3 to the right of the text area's edge, hence the 3 less here. The minimum
    // of 1 keeps the width positive in a very narrow frame.
    const int width = std::max(1, size.width() - 3);
    QStringList lines{QFontMetrics(bold).elidedText(title_, Qt::ElideRight, width)};
    if (comment_.isEmpty())
        return lines;

    const QFontMetrics metrics(normal);
    int used = QFontMetrics(bold).lineSpacing();
    QString comment = comment_;
    // QTextLayout breaks lines at the line separator, not at '\n'. One character replaces one, so
    // positions keep their meaning.
    comment.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout text(comment, normal);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text.setTextOption(option);
    text.beginLayout();
    for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
        line.setLineWidth(width);
        // The title is already in `lines`, so the first comment line is taken even without room.
        // With line heights of 16 and 15 in a height of 50, two comment lines reach 46 and the
        // third would reach 61.
        if (used + metrics.lineSpacing() > size.height() && lines.size() > 1) {
            // No room for this line: the previous one ends the text, cut short.
            const int start = text.lineAt(text.lineCount() - 2).textStart();
            // Everything from the previous line's start is joined into one line; the added
            // ellipsis shows even when that rest would fit.
            lines.back() = metrics.elidedText(comment.mid(start).simplified() + QChar(0x2026),
                                              Qt::ElideRight, width);
            break;
        }
        used += metrics.lineSpacing();
        lines << comment.mid(line.textStart(), line.textLength()).trimmed();
    }
    text.endLayout();
    return lines;
}

void DriveCell::drawWithFrame(QPainter& painter, const QRect& frame) const
{
    if (draws_background_)
        painter.fillRect(frame, background_);
    const image_and_text_layout parts = layout(frame);
    if (has_image())
        image_.paint(&painter, parts.image);

    const QStringList lines = textLines(parts.text.size());
    const QFontMetrics bold(drive_font(true));
    const QFontMetrics normal(drive_font(false));
    // The title and comment lines are centred as one block.
    const int height = bold.lineSpacing() + (lines.size() - 1) * normal.lineSpacing();
    QPoint at(parts.text.x() + 3, centred_top(parts.text, height));

    painter.save();
    painter.setPen(highlighted_ ? QColor(Qt::white) : text_colour_);
    for (int i = 0; i < lines.size(); ++i) {
        const QFontMetrics& metrics = i == 0 ? bold : normal;
        painter.setFont(drive_font(i == 0));
        // Drawing at a point sets the baseline, so the ascent is added to the line's top.
        painter.drawText(at + QPoint(0, metrics.ascent()), lines[i]);
        at.ry() += metrics.lineSpacing();
    }
    painter.restore();
}
