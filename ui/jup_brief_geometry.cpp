/*
 * Computes where rows lie when a list is folded into side-by-side columns, and how many rows a
 * column holds for a given view size. brief_column_width gives the column width, and brief_tile
 * uses it to find the rows per column. With both stored in a brief_geometry, its methods map rows
 * to rectangles and points back to rows. rows_per_page has to be at least 1, since the mappings
 * divide by it.
 */
#include "ui/jup_brief_geometry.h"

#include <algorithm>

namespace {

int ceil_div(int a, int b)
{
    return b > 0 ? (a + b - 1) / b : 0;
}

// The leftover of the view width is added so that scrolling ends on a column boundary: 4 columns
// of 200 in a view of 650 give 800 + 50 = 850, which leaves exactly one column to scroll.
int content_width(int row_count, int rows_per_page, int column_width, double scroll_width)
{
    const int whole_width = static_cast<int>(scroll_width);
    return ceil_div(row_count, rows_per_page) * column_width +
           (column_width > 0 ? whole_width % column_width : 0);
}

}  // namespace

int brief_geometry::row_height_int() const
{
    return std::max(1, static_cast<int>(row_height));
}

int brief_geometry::column_count() const
{
    return ceil_div(row_count, rows_per_page);
}

int brief_geometry::rows_for_height(double height, double row_height)
{
    const int hi = std::max(1, static_cast<int>(row_height));
    return std::max(1, static_cast<int>(height) / hi);
}

QRectF brief_geometry::rect_of_row(int row) const
{
    return QRectF((row / rows_per_page) * column_width, (row % rows_per_page) * row_height,
                  column_width, row_height);
}

QRectF brief_geometry::frame_of_cell(int column, int row) const
{
    if (column != 0)
        return {};
    const int sw = static_cast<int>(spacing.width());
    const int sh = static_cast<int>(spacing.height());
    // The offset is half the spacing as a whole number: a spacing of 3 starts the cell 1 in and
    // makes it 3 narrower than the column.
    return QRectF(sw / 2 + (row / rows_per_page) * column_width,
                  sh / 2 + (row % rows_per_page) * row_height, column_width - spacing.width(),
                  row_height - spacing.height());
}

QRectF brief_geometry::rect_of_column(int column) const
{
    if (column != 0)
        return {};
    return QRectF(0, 0, column_count() * column_width, rows_per_page * row_height);
}

int brief_geometry::row_at_point(double x, double y) const
{
    if (column_width <= 0)
        return -1;
    // With 10 rows per column, W 200 and Hi 20, the point (450, 65) gives 2 * 10 + 3 = 23.
    const int row = (static_cast<int>(x) / column_width) * rows_per_page +
                    static_cast<int>(y) / row_height_int();
    return row >= 0 && row < row_count ? row : -1;
}

std::optional<std::pair<int, int>> brief_geometry::rows_in_rect(const QRectF& rect) const
{
    if (row_count == 0 || column_width <= 0)
        return std::nullopt;
    const int hi = row_height_int();
    const auto clamp = [this](int row) { return std::clamp(row, 0, row_count - 1); };
    const int first = static_cast<int>(rect.y()) / hi +
                      (static_cast<int>(rect.x()) / column_width) * rows_per_page;
    // Both divisions round up, so the range may reach past the rectangle: 200 by 200 at the
    // origin, with the numbers 10, 200 and 20 for P, W and Hi, gives 10 + 10 = 20 before clamping.
    const int last = static_cast<int>(rect.y() + rect.height() + hi - 1) / hi +
                     static_cast<int>(rect.x() + rect.width() + column_width - 1) / column_width *
                         rows_per_page;
    return std::make_pair(clamp(first), clamp(last));
}

std::optional<double> brief_geometry::scroll_target_x(int row, const QRectF& visible) const
{
    const QRectF r = rect_of_row(row);
    if (r.x() < visible.x())
        return r.x();
    if (r.x() + r.width() > visible.x() + visible.width()) {
        const int k = column_width > 0 ? static_cast<int>(visible.width()) / column_width : 0;
        // The row's column is to be the last whole one in view: for row 35 with P 10, W 200 and a
        // view 650 wide, k is 3, so column 3 - 2 = 1 comes first and the target is 200.
        const int shown_before = k > 0 ? k - 1 : 0;
        const int first = std::max(0, row / rows_per_page - shown_before);
        return static_cast<double>(first) * column_width;
    }
    return std::nullopt;
}

std::vector<double> brief_geometry::grid_lines_x() const
{
    std::vector<double> lines;
    // The half puts a one-pixel line in the middle of its pixel.
    for (int i = 1; i <= column_count(); ++i)
        lines.push_back(i * column_width + 0.5);
    return lines;
}

int brief_column_width(const std::vector<double>& name_widths, double horizontal_spacing)
{
    int width = 200;
    for (const double name_width : name_widths) {
        const double needed = name_width + 26 + horizontal_spacing;
        // The fraction is dropped: a name of 180.5 with a spacing of 3 needs 209.5 and gives 209.
        if (needed >= width)
            width = static_cast<int>(needed);
    }
    return width;
}

brief_layout brief_tile(int row_count, int column_width, double row_height,
                        const QSizeF& scroll_size, double header_height, double scroller_height)
{
    const int hi = std::max(1, static_cast<int>(row_height));
    const double available = scroll_size.height() - header_height;
    brief_layout layout;
    layout.rows_per_page = std::max(1, static_cast<int>(available) / hi);
    int width = content_width(row_count, layout.rows_per_page, column_width, scroll_size.width());
    if (width > scroll_size.width()) {
        layout.horizontal_scroller = true;
        // The scroll bar takes height from the rows: 220 available at row height 20 hold 11 rows,
        // but 205 beside a bar of 15 hold 10. Fewer rows can mean more columns, so the width is
        // computed again.
        layout.rows_per_page = std::max(1, static_cast<int>(available - scroller_height) / hi);
        width = content_width(row_count, layout.rows_per_page, column_width, scroll_size.width());
    }
    layout.content_size = QSizeF(width, layout.rows_per_page * row_height);
    return layout;
}
