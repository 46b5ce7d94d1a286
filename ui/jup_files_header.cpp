/*
 * Paints the header sections of a file panel by hand: the style draws an empty section, and the
 * sort triangle and elided title go on top. Title, alignment and sort state are asked of the model
 * during each paint and not kept here. paintSection() joins the static helpers, which share one
 * layout: 2 pixels, the triangle if there is one, 2 pixels, then the title.
 */
#include "ui/jup_files_header.h"

#include <QPainter>
#include <QStyleOptionHeader>

#include "ui/jup_files_model.h"

namespace {

constexpr int c_indicator_size = 8;

}  // namespace

JQFilesHeaderView::JQFilesHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QPolygonF JQFilesHeaderView::sortIndicator(int order, const QRectF& box)
{
    // Order 0 puts the flat side on top, any other value at the bottom. A box from (2, 6) to (10,
    // 14) with order 0 gives (2, 6), (10, 6) and the tip (6, 14).
    const QPointF left(box.left(), order == 0 ? box.top() : box.bottom());
    const QPointF right(box.right(), left.y());
    const QPointF tip(box.center().x(), order == 0 ? box.bottom() : box.top());
    return QPolygonF({left, right, tip});
}

QRectF JQFilesHeaderView::indicatorRect(const QRect& section)
{
    return QRectF(section.x() + 2, section.y() + (section.height() - c_indicator_size) / 2.0,
                  c_indicator_size, c_indicator_size);
}

QRect JQFilesHeaderView::titleRect(const QRect& section, bool with_indicator)
{
    // A section at x 100, 80 wide, with an indicator has its title at 112, 66 wide; without one at
    // 104, 74 wide. Both end at 178.
    const int image_width = with_indicator ? c_indicator_size : 0;
    const int start = section.x() + 2 + image_width + 2;
    return QRect(start, section.y(), section.width() - 4 - (image_width + 2), section.height());
}

void JQFilesHeaderView::paintSection(QPainter* painter, const QRect& rect,
                                     int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text.clear();
    option.sortIndicator = QStyleOptionHeader::None;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    QAbstractItemModel* source = model();
    if (!source)
        return;
    const QVariant order = source->headerData(logicalIndex, Qt::Horizontal,
                                              JUPFilesModel::SortIndicatorRole);
    // The validity test matters: an invalid variant converts to 0, which would read as ascending.
    const bool indicated = order.isValid() && order.toInt() >= 0;
    painter->save();
    if (indicated) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(sortIndicator(order.toInt(), indicatorRect(rect)));
    }
    const QString title = source->headerData(logicalIndex, Qt::Horizontal).toString();
    // Without rows the index is invalid, so the title falls back to the left.
    const QVariant alignment_value =
        source->data(source->index(0, logicalIndex), Qt::TextAlignmentRole);
    Qt::Alignment alignment = Qt::AlignLeft;
    if (alignment_value.isValid())
        alignment = Qt::Alignment(alignment_value.toInt()) & Qt::AlignHorizontal_Mask;
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(titleRect(rect, indicated), int(alignment | Qt::AlignVCenter),
                      painter->fontMetrics().elidedText(
                          title, Qt::ElideRight, titleRect(rect, indicated).width()));
    painter->restore();
}
