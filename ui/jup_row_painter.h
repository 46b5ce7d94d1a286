// Drawing of panel rows shared by the list and the brief presentation: the marks of selected
// files, the cursor frame and the cell of one file (icon, font and colour by the row looks).
#pragma once

#include <memory>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;

namespace wyn {
class wyn_file;
}

// The three fonts of a panel, made from the application font at the panel font size.
struct panel_fonts {
    QFont normal;
    QFont directory;
    QFont hidden;

    static panel_fonts make();
    const QFont& for_file(const std::shared_ptr<wyn::wyn_file>& file) const;
};

// Marked rows are filled with this pink (245, 180, 192), never with the selection colour.
QColor mark_colour();
// The row rectangle inset by half the spacing on each side, rounded with radius 5.
void draw_mark(QPainter& painter, const QRectF& row, const QSizeF& spacing);
// The row rectangle inset by half a point, stroked in black with dots of 1.
void draw_cursor(QPainter& painter, const QRectF& row);

// One cell of a file: the icon (when not null) at 16 x 16 left of the text.
struct file_cell {
    std::shared_ptr<wyn::wyn_file> file;
    QString text;
    QIcon icon;
    Qt::Alignment alignment = Qt::AlignLeft;
    // Characters at the start of `text` that name the file's folders (see ImageAndTextCell).
    int folder_length = 0;
};
void draw_file_cell(QPainter& painter, const QRect& frame, const file_cell& cell,
                    const panel_fonts& fonts, const QPalette& palette);
