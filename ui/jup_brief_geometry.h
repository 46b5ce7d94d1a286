// The brief mode of a file panel: file names only, in columns of P rows each, filled top to
// bottom then left to right. Row r lies in brief column r / P at position r mod P.
//
// Pure arithmetic over the panel's numbers, in the panel's own coordinates (y grows
// downwards). P: rows per brief column, W: width of a brief column, H: row height (the
// table's row height plus the vertical spacing), Hi: H truncated, n: number of rows.
// Divisions of integers truncate; floats convert to integers by truncation.
#pragma once

#include <optional>
#include <vector>

#include <QRectF>
#include <QSizeF>

struct brief_geometry {
    int rows_per_page = 1;     // P
    int column_width = 100;    // W
    double row_height = 1.0;   // H
    int row_count = 0;         // n
    QSizeF spacing;            // the table's intercell spacing

    int row_height_int() const;
    // ceil(n / P): the number of brief columns.
    int column_count() const;

    // P for a visible height: height / Hi, at least 1.
    static int rows_for_height(double height, double row_height);

    QRectF rect_of_row(int row) const;
    // Only column 0 is shown; any other column gives the empty rectangle.
    QRectF frame_of_cell(int column, int row) const;
    QRectF rect_of_column(int column) const;
    // The row under the point, -1 when there is none.
    int row_at_point(double x, double y) const;
    // First and last row touched by the rectangle; empty when there are no rows.
    std::optional<std::pair<int, int>> rows_in_rect(const QRectF& rect) const;
    // Where the view must scroll (horizontally) so that the row is visible, or nothing when it
    // is visible already. A row brought in from the left becomes the first visible brief
    // column, from the right the last.
    std::optional<double> scroll_target_x(int row, const QRectF& visible) const;
    // x of the vertical grid lines, one right of each brief column.
    std::vector<double> grid_lines_x() const;
};

// W measured from the widths of the names in the directory font: the widest name plus 26 plus
// the horizontal spacing, at least 200.
int brief_column_width(const std::vector<double>& name_widths, double horizontal_spacing);

// The outcome of one layout pass.
struct brief_layout {
    int rows_per_page = 1;
    QSizeF content_size;
    bool horizontal_scroller = false;
};

// Lays out the rows in the scroll view of size `scroll_size` under a header of
// `header_height`: as many rows per brief column as fit, fewer when a horizontal scroller of
// `scroller_height` is needed because the columns do not fit the width.
brief_layout brief_tile(int row_count, int column_width, double row_height,
                        const QSizeF& scroll_size, double header_height, double scroller_height);
