// Cells of list entries: where icon and text go, and how the drive entry draws its lines.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "support/qt_test_app.h"
#include "ui/image_extractor.h"
#include "ui/jup_cells.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

int count_pixels(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

TEST(image_and_text_cell, icon_area_image_and_text_places)
{
    ImageAndTextCell cell;
    const QRect frame(10, 40, 200, 20);
    // Without image the text has the frame less a padding on both sides.
    EXPECT_EQ(cell.layout(frame).text, frame.adjusted(c_cell_padding, 0, -c_cell_padding, 0));
    EXPECT_GT(c_cell_padding, 0);
    EXPECT_EQ(cell.editFrame(frame), QRect(13, 40, 197, 20));

    cell.setImage(named_image(QStringLiteral("folder.png")), QSize(16, 16));
    const image_and_text_layout parts = cell.layout(frame);
    EXPECT_EQ(parts.icon_area, QRect(10, 40, 19, 20));
    EXPECT_EQ(parts.image, QRect(13, 42, 16, 16));
    EXPECT_EQ(parts.text, QRect(29, 42, 181, 16));
    EXPECT_EQ(cell.editFrame(frame), QRect(29, 40, 181, 20));
    // An odd height rounds the image down the row.
    EXPECT_EQ(cell.layout(QRect(0, 0, 100, 21)).image.y(), 3);

    cell.setText(QStringLiteral("name.txt"));
    ImageAndTextCell plain;
    plain.setText(QStringLiteral("name.txt"));
    EXPECT_EQ(cell.cellSize().width(), plain.cellSize().width() + 16);
}

TEST(drive_cell, fixed_size_bold_title_and_cut_comment)
{
    DriveCell cell;
    EXPECT_EQ(DriveCell::cellSize(), QSize(120, 50));
    cell.setImage(named_image(QStringLiteral("drive_ftp.png")), QSize(32, 32));
    const image_and_text_layout parts = cell.layout(QRect(0, 0, 120, 50));
    EXPECT_EQ(parts.icon_area, QRect(0, 0, 44, 50));
    EXPECT_EQ(parts.image, QRect(6, 9, 32, 32));

    cell.setTitle(QStringLiteral("Server"));
    cell.setComment(QStringLiteral("ftp://example.host/a/long/path/that/goes/on/and/on "
                                   "with more words than three lines can hold at all"));
    const QStringList lines = cell.textLines(parts.text.size());
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.front(), QStringLiteral("Server"));
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    // Everything drawn fits the cell's height.
    EXPECT_LE(lines.size(), 4);

    cell.setComment(QStringLiteral("short"));
    EXPECT_EQ(cell.textLines(parts.text.size()), (QStringList{"Server", "short"}));
}

TEST(drive_cell, highlighted_draws_both_lines_in_white)
{
    DriveCell cell;
    cell.setTitle(QStringLiteral("Disk"));
    cell.setComment(QStringLiteral("local volume"));
    cell.setTextColor(QColor(200, 0, 0));
    cell.setDrawsBackground(true);
    cell.setBackgroundColor(Qt::black);

    const auto draw = [&cell](bool highlighted) {
        QImage image(120, 50, QImage::Format_RGB32);
        image.fill(Qt::black);
        cell.setHighlighted(highlighted);
        QPainter painter(&image);
        cell.drawWithFrame(painter, QRect(0, 0, 120, 50));
        return image;
    };
    const QImage lit = draw(true);
    const QImage normal = draw(false);
    EXPECT_GT(count_pixels(lit, qRgb(255, 255, 255)), 20);
    EXPECT_EQ(count_pixels(lit, qRgb(200, 0, 0)), 0);
    EXPECT_EQ(count_pixels(normal, qRgb(255, 255, 255)), 0);
    EXPECT_GT(count_pixels(normal, qRgb(200, 0, 0)), 20);
}

}  // namespace
