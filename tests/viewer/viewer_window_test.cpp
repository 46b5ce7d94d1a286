// The viewer window offscreen: captions, closing, the menus and their choices, go to line,
// find and copy, the search field with its history, the drawn pixels, placement and the
// partial-file notice.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "support/qt_test_app.h"
#include "support/viewer_fixture.h"
#include "viewer/window/jup_viewer_controller.h"
#include "viewer/window/jup_viewer_dialogs.h"

namespace {

using namespace wyn::viewer;
using caret = wyn_viewer_text_view::caret_position;

// Runs the whole viewer window: a file goes in through the plugin, and keys, menus and dialogs
// then act on the controller that the UI created for it. Rendering, searching and the removal of
// closed windows advance in the plugin's idle passes, while widgets need Qt's events, so the
// fixture pumps both until a condition holds. Menus and dialogs block the call that opens them;
// whatever should happen inside one is put on a timer beforehand. The results are read from
// captions, render options, the caret, the clipboard and grabbed pixels.
const auto* const qt_app = jup_test::add_qt_application();

// The references that `open` returns belong to controllers in the UI's list. Idle passes take
// closed ones out of it, so a reference should not be used after that.
class viewer_window : public jup_test::viewer_test {
protected:
    // The cast is unchecked and relies on the fixture's UI being a cocoa_viewer_ui.
    cocoa_viewer_ui& ui() { return static_cast<cocoa_viewer_ui&>(**viewer_ui()); }

    // A window on `file`, its rendering ready.
    JUPViewerController& open(const std::string& file, wyn::wyn_view_file_params params = {})
    {
        plugin->view_file(file, params);
        // The newest window is the last in the list, so it must be read before another file is
        // opened.
        JUPViewerController& controller = *ui().controllers().back();
        wait([&] { return controller.getGridImpl()->is_refresh_done(); });
        // Focus and key handling depend on an active window, so the tests get the controller only
        // after activation.
        QApplication::setActiveWindow(controller.frameWindow());
        EXPECT_TRUE(QTest::qWaitForWindowActive(controller.frameWindow()));
        return controller;
    }
    // Idle passes and events until `done`.
    void wait(const std::function<bool()>& done)
    {
        // The condition is tested before each pass, so one that already holds costs nothing. With
        // at least 1 ms a pass, the limit is some 30 seconds, after which the test fails instead
        // of hanging.
        for (int i = 0; i < 30000 && !done(); ++i) {
            plugin->process_idle();
            QApplication::processEvents();
            QTest::qWait(1);
        }
        EXPECT_TRUE(done());
    }
    void wait_search(JUPViewerController& c)
    {
        // Both are awaited because the tests read the caption right afterwards, and it must have
        // moved on from the progress text to the count.
        wait([&] {
            return c.getGridImpl()->search_engine().is_search_ready() &&
                   c.searchCaption() != "Searching...";
        });
    }
    // Runs `choose` on the pop-up menu that `open_menu` shows.
    static void with_menu(const std::function<void()>& open_menu,
                          const std::function<void(QMenu&)>& choose)
    {
        bool seen = false;
        // The timer has to be started first: `open_menu` returns only when the menu is closed, and
        // the timer fires inside the menu's own event loop. `choose` must therefore close the menu
        // in the end, or the test stays in `open_menu`.
        QTimer::singleShot(50, [&] {
            // With no menu open `seen` stays false, which fails the test after `open_menu`
            // returns.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                seen = true;
                choose(*menu);
            }
        });
        open_menu();
        EXPECT_TRUE(seen);
    }
    // Separators are actions too and show up as empty strings, so they count in the size of the
    // list.
    static QStringList captions(QMenu& menu, QStringList* marked = nullptr)
    {
        QStringList out;
        for (QAction* action : menu.actions()) {
            out << action->text();
            if (marked && action->isChecked()) *marked << action->text();
        }
        return out;
    }
    static void pick(QMenu& menu, const QString& caption)
    {
        for (QAction* action : menu.actions())
            if (action->text() == caption) {
                // Making the entry active and pressing Return takes the menu's own path for a
                // choice, which also closes it.
                menu.setActiveAction(action);
                QTest::keyClick(&menu, Qt::Key_Return);
                return;
            }
        ADD_FAILURE() << caption.toStdString();
        // Without closing it here, a missing caption would leave the menu open and block the test.
        menu.close();
    }
    static void key(JUPViewerController& c, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // The key goes to the document's widget; keys for the search field are sent to that field
        // directly.
        QTest::keyClick(c.scrollView(), static_cast<Qt::Key>(k), m);
    }
};

TEST_F(viewer_window, captions_and_closing)
{
    sh("seq 1 1234 > numbers.txt");
    JUPViewerController& c = open(path("numbers.txt"));
    EXPECT_EQ(c.frameWindow()->windowTitle(), "numbers.txt");
    // The digits are grouped in threes by a space.
    EXPECT_EQ(c.sizeButton()->text(), "1 234 lines");
    EXPECT_EQ(c.lineButton()->text(), "Line 1");
    EXPECT_EQ(c.columnButton()->text(), "Column 1");
    EXPECT_EQ(c.renderButton()->text(), "Text");
    EXPECT_EQ(c.encodingButton()->text().toStdString(),
              viewer().decoder_man().get_decoder_name(encoding_utf8));
    EXPECT_FALSE(c.partialNotice()->isVisible());
    key(c, Qt::Key_Down);
    key(c, Qt::Key_Right);
    EXPECT_EQ(c.lineButton()->text(), "Line 2");
    EXPECT_EQ(c.columnButton()->text(), "Column 2");

    struct count_case {
        std::size_t count;
        const char* caption;
    };
    // Counts up to 100 are given exactly and 101 is the first to become "More than 100". The
    // caption is set directly, without a search.
    for (const auto& k : {count_case{0, "No matches"},
                          {1, "1 matches"},
                          {100, "100 matches"},
                          {101, "More than 100 matches"}}) {
        c.setSearchMatchesCount(k.count);
        EXPECT_EQ(c.searchCaption(), k.caption);
    }

    // Escape closes; two windows closed before a tick go on two ticks.
    JUPViewerController& second = open(path("numbers.txt"));
    ASSERT_EQ(ui().controllers().size(), 2u);
    key(c, Qt::Key_Escape);
    key(second, Qt::Key_Escape);
    // Closing only marks the controller; it stays in the list until an idle pass, which is why it
    // can still be asked here.
    EXPECT_TRUE(c.isControllerWindowClosed());
    EXPECT_TRUE(second.isControllerWindowClosed());
    // One pass removes one closed controller, so the list shrinks from 2 to 1 and then to 0.
    // Neither reference is used from here on.
    plugin->process_idle();
    EXPECT_EQ(ui().controllers().size(), 1u);
    plugin->process_idle();
    EXPECT_EQ(ui().controllers().size(), 0u);
}

TEST_F(viewer_window, menus_reload_and_hex_options)
{
    // The random bytes differ from run to run, so the hex part picks "Hex" itself and does not
    // depend on what the viewer chose for them.
    sh("seq 1 20 > a.txt && head -c 4096 /dev/urandom > b.bin");
    JUPViewerController& c = open(path("a.txt"));
    auto grid = c.getGridImpl();
    // Kept to compare with later: a reload is seen by the data source holding another rendering.
    const auto before = grid->data_source().render();
    with_menu([&] { key(c, Qt::Key_R, Qt::ControlModifier); }, [&](QMenu& menu) {
        QStringList marked;
        EXPECT_EQ(captions(menu, &marked), (QStringList{"Text", "Hex"}));
        EXPECT_EQ(marked, QStringList{"Text"});
        pick(menu, "Text");
    });
    // The marked choice reloads too.
    EXPECT_NE(grid->data_source().render(), before);
    // The reload has to finish before the next menu is used on this window.
    wait([&] { return grid->is_refresh_done(); });

    with_menu([&] { key(c, Qt::Key_T, Qt::ControlModifier); }, [&](QMenu& menu) {
        EXPECT_EQ(captions(menu), QStringList{"Show Line Numbers"});
        pick(menu, "Show Line Numbers");
    });
    wyn_render_options options;
    ASSERT_TRUE(grid->get_render_options(options));
    // The entry is a switch: the option was on, and picking it turned it off.
    EXPECT_FALSE(options.text_options().show_line_numbers());

    with_menu([&] { key(c, Qt::Key_E, Qt::ControlModifier); }, [&](QMenu& menu) {
        // Only a lower bound, so adding an encoding does not break this test.
        EXPECT_GT(menu.actions().size(), 10);
        menu.close();
    });

    JUPViewerController& hex = open(path("b.bin"));
    auto hex_grid = hex.getGridImpl();
    with_menu([&] { key(hex, Qt::Key_R, Qt::ControlModifier); },
              [&](QMenu& menu) { pick(menu, "Hex"); });
    wait([&] { return hex_grid->is_refresh_done(); });
    EXPECT_EQ(hex.renderButton()->text(), "Hex");
    EXPECT_FALSE(hex.lineButton()->isVisible());
    // Each step pairs a caption with the state expected after it. "Show Address" switches off an
    // option that was on, whereas "32 bytes" chooses one width out of three.
    const std::pair<const char*, std::function<bool(const wyn_hex_options&)>> steps[] = {
        {"Show Address", [](const wyn_hex_options& o) { return !o.show_address(); }},
        {"32 bytes", [](const wyn_hex_options& o) { return o.hex_width() == hex_width_32; }},
    };
    for (const auto& [caption, check] : steps) {
        with_menu([&] { key(hex, Qt::Key_T, Qt::ControlModifier); }, [&](QMenu& menu) {
            // The empty caption is the separator between the switches and the widths. The list is
            // the same in both steps, whatever is marked.
            EXPECT_EQ(captions(menu),
                      (QStringList{"Show Address", "Show Hex Dump", "", "8 bytes", "16 bytes",
                                   "32 bytes"}));
            pick(menu, caption);
        });
        wait([&] { return hex_grid->is_refresh_done(); });
        ASSERT_TRUE(hex_grid->get_render_options(options));
        EXPECT_TRUE(check(options.hex_options())) << caption;
    }
    // Closed without a choice: nothing changes.
    const auto kept = hex_grid->data_source().render();
    // Comparing the rendering itself shows that not even a reload with equal options took place.
    with_menu([&] { key(hex, Qt::Key_T, Qt::ControlModifier); }, [](QMenu& menu) { menu.close(); });
    EXPECT_EQ(hex_grid->data_source().render(), kept);
}

TEST_F(viewer_window, encoding_menu_of_a_code_page_text_stays_on_the_screen)
{
    jup_test::write_file(path("utf8"),
                         "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
                         "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!\n");
    // The text is written as UTF-8 and converted, so the file holds single-byte Cyrillic letters
    // that are not valid UTF-8.
    sh("iconv -f UTF-8 -t CP1251 utf8 > ru.txt");
    JUPViewerController& c = open(path("ru.txt"));
    EXPECT_EQ(c.renderButton()->text(), "Text");
    EXPECT_EQ(c.encodingButton()->text(), "Windows Cyrillic");
    const QRect screen = c.frameWindow()->screen()->availableGeometry();
    // The window's foot (and the encoding button) below the screen's, as on a short screen.
    for (const int bottom : {screen.bottom() - 10, screen.bottom() + 200}) {
        SCOPED_TRACE(bottom);
        // A window is placed by its top left corner, so its height is taken off to bring the foot
        // to `bottom`.
        c.frameWindow()->move(screen.left() + 50, bottom - c.frameWindow()->height());
        with_menu([&] { key(c, Qt::Key_E, Qt::ControlModifier); }, [&](QMenu& menu) {
            QStringList marked;
            EXPECT_EQ(captions(menu, &marked).size(), 15);
            EXPECT_EQ(marked, QStringList{"Windows Cyrillic"});
            EXPECT_TRUE(screen.contains(menu.geometry()))
                << menu.geometry().y() << "+" << menu.geometry().height();
            menu.close();
        });
    }
    // A menu taller than the screen, asked for at its foot, scrolls on it.
    JUPPopupMenu tall("Tall Menu");
    // 80 entries are meant to exceed the screen's height, so moving the menu up is not enough to
    // fit it.
    for (int i = 0; i < 80; ++i) tall.addMenuItem(QString("Item %1").arg(i), i, false);
    with_menu([&] { tall.popupMenuAtPoint(QPoint(screen.left(), screen.bottom())); },
              [&](QMenu& menu) {
                  EXPECT_TRUE(screen.contains(menu.geometry()))
                      << menu.geometry().y() << "+" << menu.geometry().height();
                  menu.close();
              });
}

TEST_F(viewer_window, go_to_line)
{
    sh("seq 1 100 > a.txt");
    JUPViewerController& c = open(path("a.txt"));
    auto grid = c.getGridImpl();
    struct line_case {
        const char* text;
        bool ok;
        std::int64_t row;
    };
    // The cases build on each other. "12abc" counts as 12 and goes to row 11; "abc" has no number
    // and the cancelled "50" is not used, so both stay at 11; "100" goes to row 99.
    for (const auto& k : {line_case{"12abc", true, 11}, {"abc", true, 11}, {"50", false, 11},
                          {"100", true, 99}}) {
        SCOPED_TRACE(k.text);
        // Started before the key, because the key press returns only when the dialog has ended.
        // That also keeps `k` alive while the timer uses it by reference.
        QTimer::singleShot(50, [&] {
            JUPGoToLineDialog* dialog = c.goToLineDialog();
            dialog->lineNumberField()->setText(k.text);
            if (k.ok) dialog->processOk();
            else dialog->processCancel();
        });
        key(c, Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(grid->get_caret_pos().row, k.row);
    }
}

TEST_F(viewer_window, find_copy_and_the_search_field)
{
    sh("printf 'one needle\\ntwo\\nneedle three\\n' > a.txt");
    JUPViewerController& c = open(path("a.txt"));
    auto grid = c.getGridImpl();
    JUPViewerSearchField* field = c.searchField();

    // Copy of a selection over two rows through the shell service.
    ASSERT_TRUE(grid->set_caret_pos({0, 1, 4}, false));
    grid->start_selection_mode();
    ASSERT_TRUE(grid->set_caret_pos({1, 1, 2}, false));
    // The selection runs from offset 4 of "one needle" to offset 2 of "two", which gives "needle",
    // a newline and "tw".
    key(c, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(reg.shell.clipboard.size(), 1u);
    EXPECT_EQ(reg.shell.clipboard.back(), "needle\ntw");

    // Find puts the first row's part in the field and searches it.
    key(c, Qt::Key_F, Qt::ControlModifier);
    // The selection still covers two rows, but a search text is a single line, so only the first
    // row's part is taken.
    EXPECT_EQ(field->text(), "needle");
    EXPECT_TRUE(field->hasFocus());
    wait_search(c);
    EXPECT_EQ(c.searchCaption(), "2 matches");

    // Ctrl+C in the focused field copies the field's selection, not the document's.
    field->setSelection(0, 3);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    // The count stays at 1, since the field copies through Qt's own clipboard and not through the
    // shell service.
    EXPECT_EQ(reg.shell.clipboard.size(), 1u);
    EXPECT_EQ(QApplication::clipboard()->text(), "nee");

    // Typing searches; Return and Shift+Return step through the hits.
    field->clear();
    QTest::keyClicks(field, "thr");
    wait_search(c);
    EXPECT_EQ(c.searchCaption(), "1 matches");
    // The "x" is added to "thr", so the search for "thrx" replaces the one that had a match.
    QTest::keyClicks(field, "x");
    wait_search(c);
    EXPECT_EQ(c.searchCaption(), "No matches");
    field->clear();
    QTest::keyClicks(field, "needle");
    // The hits must be there before Return can step to them.
    wait_search(c);
    QTest::keyClick(field, Qt::Key_Return);
    // The caret stops behind the hit: it starts at offset 4 and is 6 long, which gives 10. In row
    // 2 the hit starts at 0 and gives 6.
    EXPECT_EQ(grid->get_caret_pos(), (caret{0, 1, 10}));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(grid->get_caret_pos(), (caret{2, 1, 6}));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(grid->get_caret_pos(), (caret{0, 1, 10}));

    // The history: most recent first, the field's text marked; "Clear recent list" empties.
    QTest::keyClicks(field, "&x");
    // Return also enters the text in the history; the field now holds "needle&x".
    QTest::keyClick(field, Qt::Key_Return);
    auto menu = field->constructSearchMenu();
    QStringList marked;
    const QStringList items = captions(*menu, &marked);
    ASSERT_GE(items.size(), 4);
    // Qt reads a single "&" in a caption as the mark of a shortcut letter, so it is doubled there.
    // The action's data keeps the text as typed.
    EXPECT_EQ(items.mid(0, 2), (QStringList{"needle&&x", "needle"}));
    EXPECT_EQ(items.back(), "Clear recent list");
    EXPECT_EQ(marked, QStringList{"needle&&x"});
    EXPECT_EQ(menu->actions().first()->data().toString(), "needle&x");
    field->onClickClearMenuItem();
    // With no history the menu has no entries at all, not even the one for clearing.
    EXPECT_TRUE(field->constructSearchMenu()->actions().isEmpty());

    // Escape in the field gives the focus back to the document.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(c.scrollView()->hasFocus());
    // Escape closes the window only when the document has the focus; from the field it just moves
    // the focus.
    EXPECT_FALSE(c.isControllerWindowClosed());
}

TEST_F(viewer_window, drawn_hits_selection_numbers_and_caret)
{
    sh("printf 'abc needle\\nxyz\\n' > a.txt");
    JUPViewerController& c = open(path("a.txt"));
    auto grid = c.getGridImpl();
    auto now = std::chrono::steady_clock::now();
    // From here the blink follows `now`, so the caret cannot change between a check and the grab.
    grid->set_clock([&] { return now; });
    auto pixel_in = [&](const viewer_rect_t& rect) {
        // Each call draws the viewport afresh, so a sample shows the state at that moment. Only
        // the top left pixel of the rectangle is read.
        const QImage image = c.scrollView()->viewport()->grab().toImage();
        // Samples sit below the glyphs, in a run's background.
        const QRect area = c.scrollView()->toViewport(rect);
        return image.pixelColor(area.topLeft());
    };
    const QPalette palette = QApplication::palette();

    // The caret blinks on in the focused view, drawn black at the start of the text, and goes
    // after the next period.
    c.activateView();
    QApplication::processEvents();
    ASSERT_TRUE(grid->is_focused());
    // The blink ran on the real clock until now, so its phase is unknown. If the caret is hidden,
    // 600 ms is more than one period and brings it on.
    if (grid->get_caret_blink_state() != caret_shown) {
        now += std::chrono::milliseconds(600);
        plugin->process_idle();
    }
    ASSERT_EQ(grid->get_caret_blink_state(), caret_shown);
    viewer_rect_t bar = grid->get_caret_client_rect();
    EXPECT_EQ(pixel_in({bar.left, bar.top + 2, bar.right, bar.top + 3}), QColor(Qt::black));
    now += std::chrono::milliseconds(600);
    plugin->process_idle();
    EXPECT_NE(pixel_in({bar.left, bar.top + 2, bar.right, bar.top + 3}), QColor(Qt::black));

    // Selection colours.
    grid->select_row_text(1, 1, 0, 3);
    QApplication::processEvents();
    const viewer_rect_t cell = grid->get_cell_text_rect(1, 1);
    // The sample lies 2 pixels in from the left and 2 up from the bottom of the row, where the
    // run's background shows.
    EXPECT_EQ(pixel_in({cell.left + 2, cell.bottom - 2, cell.left + 3, cell.bottom - 1}),
              palette.color(QPalette::Highlight));

    // Hits in yellow, the current one in the highlight colour.
    c.searchField()->setSearchText("needle");
    wait_search(c);
    const viewer_rect_t row0 = grid->get_cell_text_rect(0, 1);
    // The hit covers offsets 4 to 9 of "abc needle", so a position taken at 5 lies well inside it.
    const std::int64_t hit_x = row0.left + grid->get_cell_text_width(0, 1, 5);
    EXPECT_EQ(pixel_in({hit_x + 1, row0.bottom - 2, hit_x + 2, row0.bottom - 1}), QColor(Qt::yellow));
    // After a search no hit is current yet, hence the yellow above; this step makes the only hit
    // the current one.
    grid->select_next_search_text(find_next);
    EXPECT_EQ(pixel_in({hit_x + 1, row0.bottom - 2, hit_x + 2, row0.bottom - 1}),
              palette.color(QPalette::Highlight));

    // Line numbers end at the right edge of their cell.
    draw_text_list runs;
    grid->extract_draw_cell_text(0, 0, runs);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back()->rect.right, grid->get_cell_text_rect(0, 0).right);
    // The sample is taken at the column's left edge, away from the right-aligned number, so it
    // shows the column's own background.
    EXPECT_EQ(pixel_in({grid->get_column_rect(0).left + 1, 0, grid->get_column_rect(0).left + 2,
                        14}),
              palette.color(QPalette::AlternateBase));
}

TEST_F(viewer_window, placement_on_the_available_screen)
{
    sh("printf 'x\\n' > a.txt");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    wyn::wyn_view_file_params params;
    params.rect_main_window = {0, 0, 700, 500};
    JUPViewerController& c = open(path("a.txt"), params);
    JUPViewerWindow* window = c.frameWindow();
    // The size asked for is the content's: geometry() leaves out the window frame.
    EXPECT_EQ(window->geometry().size(), QSize(700, 500));
    // Cut at the screen's edges, never below the smallest size.
    const QRect cut = window->normalizeRect(QRect(screen.x() + screen.width() - 600,
                                                  screen.y() - 50, 900, 400));
    // The rectangle starts 600 pixels before the right edge and is 900 wide, so it sticks out by
    // 300. QRect's right() is the last pixel inside, hence the - 1.
    EXPECT_EQ(cut.right(), screen.x() + screen.width() - 1);
    EXPECT_EQ(cut.top(), screen.y());
    // 10 × 10 is smaller than allowed and is enlarged to the minimum.
    EXPECT_EQ(window->normalizeRect(QRect(screen.x(), screen.y(), 10, 10)).size(),
              window->minWindowSize());
    // A short document asks for the smallest size.
    EXPECT_EQ(window->maxClientSize(), window->minWindowSize());
}

TEST_F(viewer_window, partial_file_shows_the_notice)
{
    // One byte more than the viewer shows, the smallest file for which the notice is due.
    mem->add_file(mem->path("big"), std::string(10485761, 'a'));
    JUPViewerController& c = open(mem->path("big"));
    // isVisibleTo asks about the label's state relative to the window and so does not depend on
    // the window itself being on screen.
    EXPECT_TRUE(c.partialNotice()->isVisibleTo(c.frameWindow()));
    EXPECT_EQ(c.partialNotice()->text(), "Shown: 10 485 760 of 10 485 761 bytes");
}

}  // namespace
