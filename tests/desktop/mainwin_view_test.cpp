// The file panel's table: header clicks, the looks of its rows drawn on screen, keys, and the
// switch between list and brief mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "core/commands/wyn_stub_command.h"
#include "core/panel/wyn_context.h"
#include "mainwin_fixture.h"
#include "support/qt_test_app.h"
#include "ui/image_extractor.h"
#include "ui/jup_brief_view.h"
#include "ui/jup_files_header.h"
#include "ui/jup_files_model.h"
#include "ui/jup_files_view.h"
#include "ui/jup_list_table.h"
#include "ui/jup_row_painter.h"

namespace {

// Tests one file panel on its own, without the main window around it. open() stores the folder and
// mode in the options, loads the view from them and waits until it is on screen; the tests then
// send real mouse and key events or read the pixels of a grabbed picture. The helpers in the
// middle turn such a picture into measurements: ink_in() finds the text in an area, mask_of() cuts
// it out, and difference() compares it with text drawn by reference_mask().
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using mainwin_test::fixture_folder;

// The view is declared after the registry and the folder, so it is destroyed before them. Its id,
// 1020, must match the one open() gives to place_view().
class panel_view : public ::testing::Test {
protected:
    // The options are written before loadView(), which has to find the folder and the mode there.
    // The fixed size keeps the layout the same from test to test.
    void open(bool brief)
    {
        reg.place_view(1020, folder.dir.path(), brief);
        view.resize(640, 320);
        view.loadView(true, wyn::location_left, nullptr, nullptr);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // A missing file is a failure here, yet the test goes on with -1. The model may have no file
    // for a row, hence the check before the path is read.
    int row_of(const std::string& name) const
    {
        for (int row = 0; row < view.model()->rowCount(); ++row)
            if (auto file = view.model()->fileAt(row);
                file && file->path == folder.dir / name)
                return row;
        ADD_FAILURE() << "no row for " << name;
        return -1;
    }
    // Records the actions the processor is asked to run.
    void record_actions()
    {
        // Both ends of the range are included, so every action number between them gets the
        // recording factory, and it stays for the rest of the test.
        for (int number = wyn::c_action_first; number <= wyn::c_action_last; ++number)
            reg.reg.processor.set_command_factory(
                static_cast<wyn::wyn_action>(number),
                [this](auto context, wyn::wyn_action action, const wyn::wyn_run_details&) {
                    actions.push_back(action);
                    // The stub takes the place of the real command, so copying or opening is only
                    // noted and the fixture's files stay as they are.
                    return std::make_shared<wyn::command::wyn_stub_command>(context, action,
                                                                           false, false);
                });
    }

    mainwin_test::config_home home;
    fixture_folder folder;
    mainwin_test::registry reg;
    JUPFilesView view{1020};
    std::vector<wyn::wyn_action> actions;
};

// Four clicks on the file-name header lead through both orders of name and extension and back to
// the start.
TEST_F(panel_view, file_name_header_cycles_through_name_and_extension_orders)
{
    open(false);
    auto& context = *view.getContext();
    JQFilesHeaderView* header = view.listTable()->filesHeader();
    const int name_column = view.model()->columnOfAttribute(wyn::attribute_filename);
    const int size_column = view.model()->columnOfAttribute(wyn::attribute_size);
    ASSERT_GE(name_column, 0);
    ASSERT_GE(size_column, 0);
    // Mouse events belong to the header's viewport. The point lies 20 pixels inside the section,
    // because close to its edge a header takes a press as the start of a resize.
    const auto click = [&](int column) {
        const QPoint at(header->sectionViewportPosition(column) + 20, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    const auto sorted = [&] {
        return std::make_pair(context.get_sorting_attribute(), context.get_sorting_order());
    };
    // Suffix and caption come from the same services the program uses, so the test does not depend
    // on the language.
    const std::string ext_suffix =
        wyn::get_services()->localize.load_string("IDS_COLUMN_EXT_SORT");
    const std::string name_caption =
        wyn::get_services()->formatter_man.get_formatter(wyn::attribute_filename)->get_caption();

    struct step {
        wyn::wyn_attribute attribute;
        wyn::wyn_sorting_order order;
    };
    // What each click must lead to, starting from name ascending; the last entry equals that
    // start.
    const step cycle[] = {{wyn::attribute_filename, wyn::sorting_descending},
                          {wyn::attribute_ext, wyn::sorting_ascending},
                          {wyn::attribute_ext, wyn::sorting_descending},
                          {wyn::attribute_filename, wyn::sorting_ascending}};
    ASSERT_EQ(sorted(), std::make_pair(wyn::attribute_filename, wyn::sorting_ascending));
    for (const step& expected : cycle) {
        click(name_column);
        EXPECT_EQ(sorted(), std::make_pair(expected.attribute, expected.order));
        // While sorting by extension the file-name header says so and shows the indicator.
        const bool by_ext = expected.attribute == wyn::attribute_ext;
        EXPECT_EQ(view.model()->headerData(name_column, Qt::Horizontal).toString().toStdString(),
                  name_caption + (by_ext ? ext_suffix : ""));
        EXPECT_EQ(view.model()
                      ->headerData(name_column, Qt::Horizontal, JUPFilesModel::SortIndicatorRole)
                      .toInt(),
                  static_cast<int>(expected.order));
    }
    // Another column toggles its own attribute; from there the file-name header starts over.
    click(size_column);
    EXPECT_EQ(context.get_sorting_attribute(), wyn::attribute_size);
    // The role gives -1 for a column that does not show the sorting; otherwise it is the order as
    // a number.
    EXPECT_EQ(view.model()
                  ->headerData(name_column, Qt::Horizontal, JUPFilesModel::SortIndicatorRole)
                  .toInt(),
              -1);
    // The cycle had ended at name ascending, so going on from there would give descending.
    // Ascending shows that it began anew.
    click(name_column);
    EXPECT_EQ(sorted(), std::make_pair(wyn::attribute_filename, wyn::sorting_ascending));
}

// The pixels of the drawn text (not background, not grid) inside `area`.
struct ink {
    int count = 0;
    // The edges start beyond any picture so that the first ink pixel replaces them all. While
    // count is 0 they mean nothing, so count has to be checked first.
    int left = 1 << 30;
    int right = -1;
    int top = 1 << 30;
    int bottom = -1;
    int blue = 0;          // clearly blue pixels
    int darkest = 255;     // the lightness of the darkest neutral pixel
};

// Adds up the differences of the three channels. On white, a grey of 215 differs by 3 * 40 = 120
// and is ink; a grey of 216 gives 117 and is not. Faint edges of smoothed letters thus drop out.
bool is_ink(const QColor& c, const QColor& background)
{
    return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
               std::abs(c.blue() - background.blue()) >=
           120;
}

// The right and bottom of a QRect are its last pixels, so the loops include them. The area must
// lie inside the image. With no neutral ink, darkest stays at 255.
ink ink_in(const QImage& image, const QRect& area, const QColor& background)
{
    ink found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (!is_ink(c, background))
                continue;
            ++found.count;
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x);
            found.top = std::min(found.top, y);
            found.bottom = std::max(found.bottom, y);
            if (c.blue() > 150 && c.red() < 90 && c.green() < 90)
                ++found.blue;
            // Coloured pixels, such as blue text or the tinted edges of smoothed letters, must not
            // count as dark, so the channels have to be nearly equal.
            const bool neutral = std::abs(c.red() - c.green()) < 12 &&
                                 std::abs(c.green() - c.blue()) < 12;
            if (neutral)
                found.darkest = std::min(found.darkest, c.lightness());
        }
    return found;
}

// The ink of a text cut to its bounding box, one flag per pixel.
struct ink_mask {
    // An empty mask has no width, no height and no bits. Otherwise the bits run row by row, and
    // pixel (x, y) is at y * width + x.
    int width = 0;
    int height = 0;
    std::vector<bool> bits;
};

// Works in two passes, first for the bounding box and then for the flags inside it. Where the text
// stood in the area is lost, so texts from different pictures can be compared.
ink_mask mask_of(const QImage& image, const QRect& area, const QColor& background)
{
    const ink box = ink_in(image, area, background);
    ink_mask mask;
    if (box.count == 0)
        return mask;
    mask.width = box.right - box.left + 1;
    mask.height = box.bottom - box.top + 1;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            mask.bits.push_back(is_ink(image.pixelColor(x, y), background));
    return mask;
}

// The text drawn alone in `font` and `colour`, at the screen's resolution.
ink_mask reference_mask(const QString& text, const QFont& font, const QColor& colour,
                        const QColor& background)
{
    QPixmap canvas(400, 60);
    canvas.fill(background);
    {
        // The inner block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(colour);
        // Starting at 10 leaves room for letters that reach out to the left; the margin vanishes
        // when the mask is cut.
        painter.drawText(QRect(10, 0, 380, 60), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return mask_of(canvas.toImage(), QRect(0, 0, 400, 60), background);
}

// Pixels that differ between two masks laid over each other, at the best of a few small
// horizontal shifts (glyph positions may round differently on another surface).
int difference(const ink_mask& a, const ink_mask& b)
{
    int best = 1 << 30;
    for (int shift = -3; shift <= 3; ++shift) {
        int differ = 0;
        // The range covers both masks, so ink that sticks out of the other one counts as well.
        // With a 10 wide, b 12 wide and a shift of 3, x runs from 0 to 14 and reads column x - 3
        // of b. There is no vertical shift: the masks meet at their top rows.
        for (int y = 0; y < std::max(a.height, b.height); ++y)
            for (int x = std::min(0, shift); x < std::max(a.width, b.width + shift); ++x) {
                // Outside its mask a pixel counts as empty, which lets masks of different sizes be
                // compared.
                const auto at = [](const ink_mask& m, int px, int py) {
                    return px >= 0 && py >= 0 && px < m.width && py < m.height &&
                           m.bits[static_cast<std::size_t>(py * m.width + px)];
                };
                differ += at(a, x, y) != at(b, x - shift, y);
            }
        best = std::min(best, differ);
    }
    return best;
}

// Reads all the looks from a single picture, taken with one file marked, the cursor on another and
// the focus on the panel.
TEST_F(panel_view, rows_show_marks_cursor_fonts_and_colours_on_screen)
{
    open(false);
    auto& context = *view.getContext();
    context.set_file_selected(row_of("marked.txt"), true);
    view.activateWindow();
    // The cursor frame needs the focus, and the focus needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.set_focus();
    view.set_current_row(row_of("old.txt"));
    QApplication::processEvents();

    // Positions from the view are used as pixel positions in this image, so one point has to be
    // one pixel.
    const QImage shot = view.grab().toImage();
    const int name_column = view.model()->columnOfAttribute(wyn::attribute_filename);
    const int name_width = view.listTable()->columnWidth(name_column);
    const int name_x = view.listTable()->columnViewportPosition(name_column);
    // The text of a name cell: right of the icon area (3 + 16 points), inside the cell.
    const auto name_area = [&](int row) {
        const QRect rect = view.rowRectInView(row);
        // Leaves out 4 pixels at the right and 3 at the top and bottom, which keeps the grid and
        // the cursor frame out of the ink. For a cell 200 wide at x = 0 the area runs from 19 to
        // 195.
        return QRect(name_x + 19, rect.top() + 3, name_width - 23, rect.height() - 6);
    };
    const auto background = [&](int row) {
        // Two pixels in is still left of the icon, so neither icon nor text can be hit.
        return shot.pixelColor(name_x + 2, view.rowRectInView(row).center().y());
    };
    const panel_fonts fonts = panel_fonts::make();
    const QFontMetrics normal(fonts.normal);
    const QFontMetrics bold(fonts.directory);

    // The marked row is filled pink from its left end, not with a selection colour.
    const int marked = row_of("marked.txt");
    EXPECT_EQ(background(marked), mark_colour());
    EXPECT_NE(background(row_of("recent.txt")), mark_colour());

    struct look {
        const char* name;
        bool bold;
        bool blue;
        bool grey;
        bool slanted;
    };
    // One row for each look. recent.txt is blue because it changed 71 hours ago, while the others
    // are past the 72 hours.
    const look looks[] = {
        {"Documents", true, false, false, false},
        {".Hidden_file", false, false, true, true},
        {"recent.txt", false, true, false, false},
        {"old.txt", false, false, false, false},
        {"marked.txt", false, false, false, false},
    };
    for (const look& expected : looks) {
        SCOPED_TRACE(expected.name);
        const int row = row_of(expected.name);
        const QRect area = name_area(row);
        const ink found = ink_in(shot, area, background(row));
        // Has to stop the test, since the edges used below have no meaning without ink.
        ASSERT_GT(found.count, 0);
        // Text starts just right of the icon and is as wide as its font makes it.
        EXPECT_LE(found.left, name_x + 23);
        const int width = found.right - found.left + 1;
        const QString text = QString::fromLatin1(expected.name);
        const int bold_width = bold.horizontalAdvance(text);
        const int normal_width = normal.horizontalAdvance(text);
        // Takes the font whose width is nearer. With 74 for bold and 68 for normal, a text of 73
        // is off by 1 and by 5, so it is bold; a tie counts as normal.
        EXPECT_EQ(std::abs(width - bold_width) < std::abs(width - normal_width), expected.bold)
            << width << " vs bold " << bold_width << ", normal " << normal_width;
        EXPECT_EQ(found.blue > 0, expected.blue);
        // Dark grey text has no pixel darker than its colour; black text has.
        if (!expected.blue) {
            // Qt's dark grey has a lightness of 128 and black has 0, so 90 lies between them. Blue
            // text is left out because its pixels are not neutral.
            EXPECT_EQ(found.darkest > 90, expected.grey) << found.darkest;
        }
        // The shape of the ink tells upright from slanted letters.
        const ink_mask shown = mask_of(shot, area, background(row));
        // The reference is drawn in the expected colour on the row's own background, so that the
        // same edge pixels pass as ink in both masks.
        const QColor colour = expected.blue   ? QColor(Qt::blue)
                              : expected.grey ? QColor(Qt::darkGray)
                                              : QColor(Qt::black);
        const QFont upright_font = expected.bold ? fonts.directory : fonts.normal;
        QFont slanted_font = upright_font;
        slanted_font.setItalic(true);
        const QColor behind = background(row);
        // No exact match is asked for, only which of the two references is closer; a tie counts as
        // upright.
        const int upright = difference(shown, reference_mask(text, upright_font, colour, behind));
        const int slanted = difference(shown, reference_mask(text, slanted_font, colour, behind));
        EXPECT_EQ(slanted < upright, expected.slanted)
            << "differs from upright by " << upright << ", from slanted by " << slanted;
    }

    // The cursor is a dotted black frame around its row, drawn only while the panel has the
    // focus.
    const auto dots_on_top_edge = [&](const QImage& image) {
        // Looks at 56 pixels of the row's top edge. A solid line would leave no light ones and a
        // missing frame no dark ones, so both counts together show the dots.
        const QRect rect = view.rowRectInView(row_of("old.txt"));
        int dark = 0;
        int light = 0;
        for (int x = rect.left() + 4; x < rect.left() + 60; ++x)
            (image.pixelColor(x, rect.top()).lightness() < 80 ? dark : light)++;
        return std::make_pair(dark, light);
    };
    const auto [dark, light] = dots_on_top_edge(shot);
    EXPECT_GT(dark, 15);
    EXPECT_GT(light, 15);
    view.clearFocus();
    QApplication::processEvents();
    // Needs a new picture, as the first one still shows the focused state.
    EXPECT_EQ(dots_on_top_edge(view.grab().toImage()).first, 0);
}

// Mapped keys must reach the processor as actions, while the others are left to the table.
TEST_F(panel_view, keys_and_clicks_go_to_the_panel_model_before_the_table)
{
    open(false);
    record_actions();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.set_focus();
    QWidget* table = view.listTable();
    ASSERT_TRUE(table->hasFocus());

    view.set_current_row(0);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(view.get_current_row(), 1) << "unmapped keys move the cursor";
    QTest::keyClick(table, Qt::Key_Return);
    QTest::keyClick(table, Qt::Key_Tab);
    QTest::keyClick(table, Qt::Key_F5);
    // The Down key is not in the list, so it ran no action; Return, Tab and F5 each gave exactly
    // one, in the order typed.
    EXPECT_EQ(actions, (std::vector<wyn::wyn_action>{wyn::wyn_action::open_object,
                                                     wyn::wyn_action::activate_view,
                                                     wyn::wyn_action::copy_files}));
    // Qt would move the focus on Tab by itself. As the action was only recorded, the focus must
    // still be here.
    EXPECT_TRUE(table->hasFocus()) << "Tab stays with the panel";

    // Forgets the actions of the keys, so that the double click is judged alone.
    actions.clear();
    const QRect row = view.listTable()->rowRect(2);
    QTest::mouseDClick(view.listTable()->viewport(), Qt::LeftButton, {}, row.center());
    // A double click is made of several presses and releases but must open the object only once.
    EXPECT_EQ(actions, std::vector<wyn::wyn_action>{wyn::wyn_action::open_object});
    EXPECT_EQ(view.get_current_row(), 2);

    // Ctrl+click marks a row and moves the cursor there; a plain click on an unmarked row
    // drops the marks.
    const QRect marked = view.listTable()->rowRect(3);
    // The fixture makes five entries, so rows 3 and 4 both exist.
    QTest::mouseClick(view.listTable()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      marked.center());
    EXPECT_TRUE(view.getContext()->get_file_selected(3));
    EXPECT_EQ(view.get_current_row(), 3);
    QTest::mouseClick(view.listTable()->viewport(), Qt::LeftButton, {},
                      view.listTable()->rowRect(4).center());
    EXPECT_FALSE(view.getContext()->get_file_selected(3));
    EXPECT_EQ(view.get_current_row(), 4);
}

TEST_F(panel_view, icons_are_looked_up_in_one_batch_after_drawing)
{
    open(false);
    // Grabbing paints the panel at once, which is what asks for the icons.
    view.grab();
    // Drawing answered with placeholders and left the lookups to the core's queue.
    EXPECT_TRUE(view.imageExtractor()->hasPending());
    // Runs the queue by hand, so the test need not wait for an idle moment.
    reg.reg.traverse_queue.process_idle();
    EXPECT_FALSE(view.imageExtractor()->hasPending());
    // Drawn again, every row finds its icon: nothing waits any more.
    view.grab();
    EXPECT_FALSE(view.imageExtractor()->hasPending());
}

// Goes from list to brief and back, checking that the stored mode, the column widths and the
// cursor follow.
TEST_F(panel_view, switches_between_list_and_brief_mode)
{
    open(false);
    auto& context = *view.getContext();
    EXPECT_FALSE(view.is_brief_mode());
    EXPECT_EQ(view.currentPresentation(), view.listTable());
    const int size_column = view.model()->columnOfAttribute(wyn::attribute_size);
    // A width set by hand, to be recognised after the way back.
    view.listTable()->setColumnWidth(size_column, 123);

    context.set_brief_mode(true, true);
    EXPECT_TRUE(view.is_brief_mode());
    EXPECT_EQ(view.currentPresentation(), view.briefView());
    // The default is the opposite of what is expected, here and at the end, so a missing entry
    // cannot pass for a stored one.
    EXPECT_TRUE(reg.reg.options.get_value_bool("view1020.brief_mode", false));
    // Lets the brief view be laid out before its measures are read.
    QApplication::processEvents();
    // Rows fill brief columns top to bottom, then left to right; a column is at least 200
    // wide.
    const brief_geometry& geometry = view.briefView()->geometry();
    const int page = view.get_brief_page();
    // A page is the number of whole rows in a column, and at least 1. A height of 100 with rows of
    // 18 gives 5.
    EXPECT_EQ(page, std::max(1, view.briefView()->viewport()->height() /
                                    static_cast<int>(geometry.row_height)));
    EXPECT_GE(geometry.column_width, 200);
    EXPECT_EQ(geometry.row_count, view.model()->rowCount());
    // Row numbers start at 0, so row number page is the first of the second column. If all rows
    // fit into one column there is nothing to check.
    if (geometry.row_count > page) {
        EXPECT_EQ(view.briefView()->rowRect(page).topLeft(), QPoint(geometry.column_width, 0));
    }
    // The cursor keeps its row, and the brief view draws a name in its first cell.
    view.set_current_row(3);
    EXPECT_EQ(view.briefView()->cursorRow(), 3);

    context.set_brief_mode(false, true);
    EXPECT_EQ(view.currentPresentation(), view.listTable());
    EXPECT_EQ(view.listTable()->columnWidth(size_column), 123) << "user widths survive";
    // The row was chosen in brief mode, so the list has taken the cursor over from there.
    EXPECT_EQ(view.get_current_row(), 3);
    EXPECT_FALSE(reg.reg.options.get_value_bool("view1020.brief_mode", true));
}

}  // namespace
