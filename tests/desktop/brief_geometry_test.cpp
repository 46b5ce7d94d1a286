// Brief mode of a file panel: rows in columns of P rows, filled top to bottom, left to right.
#include <gtest/gtest.h>

#include <vector>

#include "ui/jup_brief_geometry.h"

namespace {

constexpr double H = 17.0;

brief_geometry example()
{
    brief_geometry g;
    g.rows_per_page = 10;
    g.column_width = 200;
    g.row_height = H;
    g.row_count = 25;
    g.spacing = QSizeF(3, 2);
    return g;
}

TEST(brief_geometry, rows_lie_in_columns_of_p_rows)
{
    const brief_geometry g = example();
    EXPECT_EQ(g.rect_of_row(13), QRectF(200, 3 * H, 200, H));
    EXPECT_EQ(g.rect_of_row(0), QRectF(0, 0, 200, H));
    EXPECT_EQ(g.rect_of_row(24), QRectF(400, 4 * H, 200, H));
    EXPECT_EQ(g.rect_of_column(0), QRectF(0, 0, 600, 10 * H));
    EXPECT_EQ(g.rect_of_column(1), QRectF());
    // The cell sits inside the row, half the spacing from its edges.
    EXPECT_EQ(g.frame_of_cell(0, 13), QRectF(1 + 200, 1 + 3 * H, 197, H - 2));
    EXPECT_EQ(g.frame_of_cell(2, 13), QRectF());
    EXPECT_EQ(g.grid_lines_x(), (std::vector<double>{200.5, 400.5, 600.5}));
}

TEST(brief_geometry, points_and_rectangles_give_rows)
{
    const brief_geometry g = example();
    EXPECT_EQ(g.row_at_point(450, 2.5 * H), 22);
    // Row 29 does not exist.
    EXPECT_EQ(g.row_at_point(450, 9 * H), -1);
    EXPECT_EQ(g.row_at_point(0, 0), 0);
    EXPECT_EQ(g.row_at_point(199.9, 9.99 * H), 9);

    // Second column, rows 2 to 4; the end rounds up into the next row and column.
    EXPECT_EQ(g.rows_in_rect(QRectF(210, 2 * H, 10, 2 * H)), std::make_pair(12, 24));
    EXPECT_EQ(g.rows_in_rect(QRectF(0, 0, 50, H)), std::make_pair(0, 11));
    // Clipped to the rows that exist.
    EXPECT_EQ(g.rows_in_rect(QRectF(-50, -50, 2000, 2000)), std::make_pair(0, 24));
    brief_geometry empty = g;
    empty.row_count = 0;
    EXPECT_FALSE(empty.rows_in_rect(QRectF(0, 0, 100, 100)).has_value());
}

TEST(brief_geometry, scrolling_brings_a_column_in_as_first_or_last)
{
    brief_geometry g = example();
    g.row_count = 100;  // ten brief columns
    const QRectF visible(400, 0, 450, 10 * H);  // columns 2 and 3 whole, 4 in part
    EXPECT_FALSE(g.scroll_target_x(25, visible).has_value());
    // From the left: the row's column becomes the first visible one.
    EXPECT_EQ(g.scroll_target_x(13, visible), 200.0);
    // From the right: its column becomes the last whole one (two fit: k = 2).
    EXPECT_EQ(g.scroll_target_x(75, visible), 6 * 200.0);
    EXPECT_EQ(g.scroll_target_x(45, visible), 3 * 200.0);
    // Narrower than one column: the row's column is scrolled to the left edge.
    EXPECT_EQ(g.scroll_target_x(75, QRectF(0, 0, 150, 10 * H)), 7 * 200.0);
}

TEST(brief_geometry, column_width_is_the_widest_bold_name_and_at_least_200)
{
    EXPECT_EQ(brief_column_width({}, 3), 200);
    EXPECT_EQ(brief_column_width({20, 150, 171}, 3), 200);
    EXPECT_EQ(brief_column_width({20, 300.7, 100}, 3), 329);
}

TEST(brief_geometry, layout_fills_the_height_and_makes_room_for_a_scroller)
{
    EXPECT_EQ(brief_geometry::rows_for_height(170, H), 10);
    EXPECT_EQ(brief_geometry::rows_for_height(5, H), 1);

    // 25 rows of 17 under a header of 20 in 800 x 190: 10 rows per column, three columns of
    // 200 fit; the spare width (800 mod 200 = 0) is added to the content.
    brief_layout fits = brief_tile(25, 200, H, QSizeF(800, 190), 20, 15);
    EXPECT_EQ(fits.rows_per_page, 10);
    EXPECT_FALSE(fits.horizontal_scroller);
    EXPECT_EQ(fits.content_size, QSizeF(600, 10 * H));

    // Narrower: the scroller takes its height, P shrinks to 9 and a fourth column is needed.
    brief_layout scrolls = brief_tile(25, 200, H, QSizeF(550, 190), 20, 15);
    EXPECT_TRUE(scrolls.horizontal_scroller);
    EXPECT_EQ(scrolls.rows_per_page, 9);
    EXPECT_EQ(scrolls.content_size, QSizeF(3 * 200 + 550 % 200, 9 * H));

    // Too low for even one row: still one row per brief column.
    brief_layout low = brief_tile(3, 200, H, QSizeF(800, 25), 20, 15);
    EXPECT_EQ(low.rows_per_page, 1);
}

}  // namespace
