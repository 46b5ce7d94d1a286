/*
 * Paints the parts of a panel row with a painter the caller supplies. A file's cell gets its font
 * from panel_fonts and its colour from the row looks, then ImageAndTextCell does the drawing;
 * marks and the cursor frame are separate calls.
 */
#include "ui/jup_row_painter.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "ui/image_extractor.h"
#include "ui/jup_cells.h"
#include "ui/jup_row_looks.h"
#include "wyn_file.h"

panel_fonts panel_fonts::make()
{
    QFont base = QApplication::font();
    base.setPointSize(WYNSystemDefaults::fontHeight());
    return {base, make_row_font(base, row_font_kind::directory),
            make_row_font(base, row_font_kind::hidden)};
}

const QFont& panel_fonts::for_file(const std::shared_ptr<wyn::wyn_file>& file) const
{
    // A cell without a file is valid and takes the normal font.
    if (!file)
        return normal;
    switch (row_font_for(*file)) {
        case row_font_kind::directory:
            return directory;
        case row_font_kind::hidden:
            return hidden;
        case row_font_kind::normal:
            break;
    }
    return normal;
}

QColor mark_colour()
{
    return QColor(245, 180, 192);
}

void draw_mark(QPainter& painter, const QRectF& row, const QSizeF& spacing)
{
    // A row of 100 x 20 at the origin with spacing 4 x 2 gives 96 x 18 at (2, 1).
    const QRectF inset(row.x() + spacing.width() / 2, row.y() + spacing.height() / 2,
                       row.width() - spacing.width(), row.height() - spacing.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark_colour());
    painter.drawRoundedRect(inset, 5, 5);
    painter.restore();
}

void draw_cursor(QPainter& painter, const QRectF& row)
{
    painter.save();
    QPen pen(Qt::black, 1.0);
    pen.setDashPattern({1.0, 1.0});
    pen.setDashOffset(0.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen one wide is centred on its path, so the half-point inset keeps the whole stroke inside
    // the row.
    painter.drawRect(QRectF(row.x() + 0.5, row.y() + 0.5, row.width() - 1, row.height() - 1));
    painter.restore();
}

void draw_file_cell(QPainter& painter, const QRect& frame, const file_cell& cell,
                    const panel_fonts& fonts, const QPalette& palette)
{
    ImageAndTextCell drawer;
    const int icon = WYNSystemDefaults::iconSize();
    // An empty size goes with a null icon, so no icon size is passed for it.
    drawer.setImage(cell.icon, cell.icon.isNull() ? QSize() : QSize(icon, icon));
    drawer.setText(cell.text);
    drawer.setFont(fonts.for_file(cell.file));
    drawer.setTextColor(row_text_colour(row_colour_for(cell.file), palette));
    drawer.setAlignment(cell.alignment);
    drawer.setFolderLength(cell.folder_length);
    drawer.drawWithFrame(painter, frame);
}
