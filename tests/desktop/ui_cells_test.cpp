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

// A search's result names its folders before the file: too wide, it gives up folders from
// their start (the start folder every result shares) and keeps the name whole.
TEST(image_and_text_cell, a_result_keeps_its_name_and_its_nearest_folders)
{
    ImageAndTextCell cell;
    const QString folders = QStringLiteral("src/deep/er/est/");
    const QString name = QStringLiteral("readme_old.md");
    cell.setText(folders + name);
    cell.setFolderLength(static_cast<int>(folders.size()));
    const QFontMetrics metrics{QFont()};
    const int whole = metrics.horizontalAdvance(folders + name);
    const int name_width = metrics.horizontalAdvance(name);
    const QChar ellipsis(0x2026);

    EXPECT_EQ(cell.shownText(whole + 10), folders + name);
    const QString some_folders =
        cell.shownText(name_width + metrics.horizontalAdvance(QStringLiteral("er/est/")) + 12);
    EXPECT_TRUE(some_folders.startsWith(ellipsis)) << some_folders.toStdString();
    EXPECT_TRUE(some_folders.endsWith(QStringLiteral("est/readme_old.md")))
        << some_folders.toStdString();
    // Not even the name fits: the name alone, cut in the middle, its extension still there.
    const QString lead = QString(ellipsis) + QLatin1Char('/');
    const int narrow = metrics.horizontalAdvance(lead) + name_width * 2 / 3;
    const QString tiny = cell.shownText(narrow);
    EXPECT_TRUE(tiny.startsWith(lead)) << tiny.toStdString();
    EXPECT_TRUE(tiny.mid(2).contains(ellipsis)) << tiny.toStdString();
    EXPECT_TRUE(tiny.endsWith(QStringLiteral(".md"))) << tiny.toStdString();
    EXPECT_EQ(tiny.count(QLatin1Char('/')), 1) << tiny.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(tiny), narrow);

    // A name alone is cut at its end, as ever.
    cell.setFolderLength(0);
    const QString plain = cell.shownText(name_width);
    EXPECT_TRUE(plain.endsWith(ellipsis)) << plain.toStdString();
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
