// Big files in a viewer window: the last row of a 3 GiB file in hex, past what 32-bit pixels
// reach, and the first rows of a 100 MB text drawn while its scan still runs.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <atomic>
#include <climits>
#include <future>

#include "support/qt_test_app.h"
#include "support/viewer_fixture.h"
#include "viewer/window/jup_viewer_controller.h"

namespace {

using namespace wyn::viewer;

// The pointer is not read again; the initializer is there for its call, which runs before the
// tests do.
const auto* const qt_app = jup_test::add_qt_application();

class viewer_big_file : public jup_test::viewer_test {
protected:
    // Drives the plugin's idle work and Qt's events from the test's own thread, so the condition
    // can come true. It gives up after 60,000 passes of at least a millisecond each. The condition
    // is evaluated repeatedly and may do work itself.
    void wait(const std::function<bool()>& done)
    {
        for (int i = 0; i < 60000 && !done(); ++i) {
            plugin->process_idle();
            QApplication::processEvents();
            QTest::qWait(1);
        }
        ASSERT_TRUE(done());
    }
    // Pixels of the row's cell in `column` that differ from the cell's first pixel: drawn text.
    static int ink(JUPViewerScrollView& scroll, std::int64_t row, std::int32_t column)
    {
        const QImage image = scroll.viewport()->grab().toImage();
        // Clipping keeps the pixel reads inside the image. A cell scrolled out of view becomes
        // empty and counts as 0, so the tests' "greater than 0" also proves that the row is
        // visible.
        const QRect cell = scroll.toViewport(scroll.getGridImpl()->get_cell_text_rect(row, column))
                               .intersected(image.rect());
        if (cell.isEmpty()) return 0;
        const QColor background = image.pixelColor(cell.topLeft());
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixelColor(x, y) != background) ++count;
        return count;
    }
};

TEST_F(viewer_big_file, last_row_of_three_gib_in_hex)
{
    // truncate makes a sparse file, so the 3 GiB take up hardly any disk space.
    sh("truncate -s 3G big.bin");
    plugin->view_file(path("big.bin"), {});
    auto& ui = static_cast<cocoa_viewer_ui&>(**viewer_ui());
    JUPViewerController& c = *ui.controllers().back();
    auto grid = c.getGridImpl();
    wait([&] { return grid->is_refresh_done(); });
    wyn_render_options options;
    ASSERT_TRUE(grid->get_render_options(options));
    if (options.render_type() != render_type_hex) {
        options.set_render_type(render_type_hex);
        grid->set_render_options(options);
        // Changing the render type starts another refresh, and the row count is only meaningful
        // once that is done.
        wait([&] { return grid->is_refresh_done(); });
    }
    QApplication::setActiveWindow(c.frameWindow());
    c.activateView();
    QTest::keyClick(c.scrollView(), Qt::Key_Down, Qt::ControlModifier);
    const std::int64_t last = grid->get_row_count() - 1;
    // 3 GiB are 3,221,225,472 bytes; at 16 a row that makes 201,326,592 rows, the last with index
    // 201,326,591. It starts 16 bytes before 0xc0000000, hence the address below.
    ASSERT_EQ(last, 201326591);
    EXPECT_EQ(grid->get_caret_pos().row, last);
    std::wstring address;
    ASSERT_TRUE(grid->get_cell_text(last, 0, address));
    EXPECT_EQ(address, L"bffffff0");
    // With rows 11 pixels high the document is already 2,214,592,512 pixels tall, beyond the
    // 2,147,483,647 an int can hold.
    EXPECT_GT(c.scrollView()->scrollPos().y, static_cast<std::int64_t>(INT_MAX));
    EXPECT_GT(ink(*c.scrollView(), last, 0), 0);
    EXPECT_GT(ink(*c.scrollView(), last, 1), 0);
}

TEST_F(viewer_big_file, first_rows_drawn_while_the_scan_runs)
{
    sh("seq 1 13000000 > numbers.txt");
    JUPViewerScrollView scroll;
    scroll.resize(600, 400);
    scroll.show();
    auto grid = scroll.getGridImpl();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    // Holds the scan at its first call until the promise is set. The flag is atomic because the
    // scan and the test's wait loop share it. Afterwards the shared future stays ready, so later
    // calls pass straight through.
    grid->set_enum_hook([&held, released](std::uint64_t) {
        held = true;
        released.wait();
    });
    ASSERT_TRUE(scroll.openFile(QString::fromStdString(path("numbers.txt"))));
    wait([&] {
        scroll.processIdle();
        // Both conditions are needed: the layout shows that rows can be drawn, and the flag that
        // the scan is really stopped, so the checks below cannot race with its end.
        return held.load() && grid->is_layout_done();
    });
    EXPECT_FALSE(grid->data_source().is_render_ready());
    EXPECT_FALSE(grid->is_refresh_done());
    EXPECT_GE(grid->get_row_count(), 65536);
    std::wstring first;
    ASSERT_TRUE(grid->get_cell_text(0, 1, first));
    EXPECT_EQ(first, L"1");
    EXPECT_GT(ink(scroll, 0, 1), 0);
    EXPECT_GT(ink(scroll, 0, 0), 0);

    // Without this the scan would stay blocked and the next wait could not succeed.
    release.set_value();
    wait([&] {
        scroll.processIdle();
        return grid->is_refresh_done();
    });
    // One row per number: the newline that ends the file adds no empty row.
    EXPECT_EQ(grid->get_row_count(), 13000000);
    // The document grew with the rows.
    EXPECT_EQ(scroll.documentSize().height, 13000000 * grid->get_textel_height());
}

}  // namespace
