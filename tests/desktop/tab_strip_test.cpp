// The tab strips of both sides over the core's record of the tabs: ids, the limit of eight a
// side, moving between tabs, closing, retitling on a change of directory, and the clicks.
#include <gtest/gtest.h>

#include <memory>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_tab_sides.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "ui/jq_tab_controller.h"
#include "ui/image_extractor.h"
#include "ui/jq_tab_view.h"
#include "wyn_notify.h"

namespace {

// Checks that a controller, two tab strip widgets and the core's record of tabs stay in step. The
// fixture builds all three afresh for each test, with a stub in place of real panel pages. Tests
// act on them by calling the controller, by posting directory notices through the registry and by
// sending mouse clicks to the widgets. They then read ids, titles, icon names and the visible page
// back from the views. The application object is made at namespace scope because Qt needs one
// before the first widget is constructed.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

class tab_strips : public ::testing::Test {
protected:
    tab_strips()
    {
        // At 600 pixels two tabs still get their full 180 each, which the geometry test relies on
        // before it narrows the strip.
        left.resize(600, 200);
        right.resize(600, 200);
    }
    // Each page is a label naming its id, which the test reads back to see what shows.
    static QWidget* make_page(wyn::wyn_view_location, unsigned id, QWidget*,
                              std::shared_ptr<wyn::wyn_context>&)
    {
        return new QLabel(QString::number(id));
    }
    // Gives an empty string when there is no current page or it is not a label, so a missing page
    // fails the comparison with an id instead of crashing the test.
    QString shown(const JQTabView& view) const
    {
        auto* page = qobject_cast<QLabel*>(view.currentPage());
        return page ? page->text() : QString();
    }
    // Goes through the registry and never touches the controller, so a changed title or icon
    // proves that the notice itself was picked up. The view id is the tab's id.
    void post_directory_change(unsigned view_id, const std::string& path)
    {
        auto info = std::make_shared<wyn::notify::wyn_notify_info>();
        info->kind = wyn::notify::notify_current_dir_changed;
        info->view_id = view_id;
        info->paths.push_back(path);
        reg.registry.notify_changed(info);
    }

    // The order of these members matters. The controller takes the record and both views by
    // reference or pointer, so it is declared last: built after them and destroyed before them.
    // The registry comes first and outlives them all.
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    wyn::wyn_tab_sides sides;
    JQTabView left{wyn::location_left};
    JQTabView right{wyn::location_right};
    JQTabController tabs{sides, &left, &right, &tab_strips::make_page};
};

TEST_F(tab_strips, ids_count_from_1020_across_sides_and_a_ninth_tab_is_refused)
{
    EXPECT_EQ(tabs.createTab(wyn::location_left, 0, false), 1020u);
    EXPECT_EQ(tabs.createTab(wyn::location_right, 0, false), 1024u);
    // Seven more after the first make eight, the full side.
    for (int i = 1; i < 8; ++i)
        EXPECT_NE(tabs.createTab(wyn::location_left, 0, false), 0u);
    EXPECT_EQ(left.count(), 8);
    // Refusal is reported as id 0, even when activation is asked for. The next creation on the
    // right still succeeds, so the limit counts each side by itself.
    EXPECT_EQ(tabs.createTab(wyn::location_left, 0, true), 0u);
    EXPECT_EQ(left.count(), 8);
    EXPECT_NE(tabs.createTab(wyn::location_right, 0, false), 0u);
    EXPECT_EQ(right.count(), 2);
    // A tab made without activate is still its side's selected tab, and its page shows.
    EXPECT_EQ(left.currentId(), tabs.getActiveTab(wyn::location_left));
    EXPECT_EQ(shown(left), QString::number(left.ids().back()));
}

TEST_F(tab_strips, stored_ids_are_kept_and_the_counter_moves_past_them)
{
    // Here the second argument is a wanted id, where 0 asks for a fresh one. The lower 1020 must
    // not pull the counter back: the next fresh id is 1048, above both.
    EXPECT_EQ(tabs.createTab(wyn::location_left, 1040, false), 1040u);
    EXPECT_EQ(tabs.createTab(wyn::location_left, 1020, false), 1020u);
    EXPECT_EQ(tabs.createTab(wyn::location_right, 0, false), 1048u);
}

TEST_F(tab_strips, next_and_previous_wrap_round_and_closing_the_last_tab_does_nothing)
{
    const unsigned a = tabs.createTab(wyn::location_left, 0, false);
    EXPECT_EQ(left.currentId(), a);
    tabs.activateNextTab(wyn::location_left, true);
    EXPECT_EQ(left.currentId(), a);  // one tab: stays
    tabs.removeTab(a);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(shown(left), QString::number(a));
    // Its close button is greyed out and a click on it is not taken.
    EXPECT_FALSE(left.canClose());
    // The spy counts the view's own signal, so this shows that the click is dropped in the widget,
    // before any controller could act on it.
    QSignalSpy closes(&left, &JQTabView::closeClicked);
    left.show();
    QTest::mouseClick(&left, Qt::LeftButton, {}, left.closeRect(0).center());
    EXPECT_EQ(closes.count(), 0);

    const unsigned b = tabs.createTab(wyn::location_left, 0, false);
    const unsigned c = tabs.createTab(wyn::location_left, 0, false);
    EXPECT_EQ(left.currentId(), c);
    // The order is a, b, c with c selected, so a step forward wraps to a, and the step back from a
    // wraps to c.
    tabs.activateNextTab(wyn::location_left, true);
    EXPECT_EQ(left.currentId(), a);
    EXPECT_EQ(shown(left), QString::number(a));
    tabs.activateNextTab(wyn::location_left, false);
    EXPECT_EQ(left.currentId(), c);
    tabs.activateTab(wyn::location_left, b);
    EXPECT_EQ(shown(left), QString::number(b));
    // An id that no tab has leaves the selection where it was.
    tabs.activateTab(wyn::location_left, 9999);
    EXPECT_EQ(left.currentId(), b);

    // Closing the selected middle tab shows the one the core selects in its place.
    tabs.removeTab(b);
    EXPECT_EQ(left.ids(), (std::vector<unsigned>{a, c}));
    // Which neighbour takes over is left open here; the test only demands that the record, the
    // strip and the visible page agree on it.
    EXPECT_EQ(left.currentId(), tabs.getActiveTab(wyn::location_left));
    EXPECT_EQ(shown(left), QString::number(left.currentId()));
}

TEST_F(tab_strips, a_directory_change_retitles_only_that_panels_tab)
{
    const unsigned a = tabs.createTab(wyn::location_left, 0, false);
    const unsigned b = tabs.createTab(wyn::location_left, 0, false);
    const unsigned c = tabs.createTab(wyn::location_right, 0, false);
    post_directory_change(a, "/tmp/Work & Play");
    EXPECT_EQ(left.title(a), "Work & Play");
    EXPECT_EQ(left.title(b), "new tab");
    EXPECT_EQ(right.title(c), "new tab");
    // The root has no last path component to use as a title, so the whole path stands in.
    post_directory_change(c, "/");
    EXPECT_EQ(right.title(c), "/");
    // Another kind of notice for the same panel changes nothing.
    auto info = std::make_shared<wyn::notify::wyn_notify_info>();
    // The kind keeps its default value, while id and path are such that the title would become
    // "usr" if the kind were ignored.
    info->view_id = a;
    info->paths.push_back("/usr");
    reg.registry.notify_changed(info);
    EXPECT_EQ(left.title(a), "Work & Play");
}

TEST_F(tab_strips, a_tab_shows_the_picture_of_its_folders_place)
{
    const unsigned a = tabs.createTab(wyn::location_left, 0, false);
    EXPECT_EQ(left.iconName(a), "folder.png");
    // The cases run in turn on one tab, so the closing "/" also checks that the picture goes back
    // from archive.png to folder.png.
    const struct {
        std::string path;
        QString picture;
    } cases[] = {
        {"/tmp/Work", "folder.png"},
        {"sftp://u@127.0.0.1:2222/home/u", "drive_sftp.png"},
        {"ftp://127.0.0.1/pub", "drive_ftp.png"},
        {"ios://device-1/Documents", "drive_ipod.png"},
        {"zip://tmp/a.zip/docs", "archive.png"},
        {"/", "folder.png"},
    };
    for (const auto& c : cases) {
        post_directory_change(a, c.path);
        EXPECT_EQ(left.iconName(a), c.picture) << c.path;
        // A name alone could point at nothing, so it must also load as a picture.
        EXPECT_FALSE(named_image(left.iconName(a)).isNull()) << c.path;
    }
}

TEST_F(tab_strips, geometry_shrinks_tabs_to_fit_and_the_overlap_goes_to_the_left_tab)
{
    EXPECT_EQ(left.tabWidth(), 180);
    const unsigned a = tabs.createTab(wyn::location_left, 0, false);
    const unsigned b = tabs.createTab(wyn::location_left, 0, false);
    EXPECT_EQ(left.tabWidth(), 180);
    // Two tabs of 95 that share 16 pixels span 174, which leaves 26 of the 200.
    left.resize(200, 200);
    // ((2 - 1) * 16 + 200 - 26) / 2
    EXPECT_EQ(left.tabWidth(), 95);
    EXPECT_LE(left.newButtonRect().right(), 200 + 10);
    const QRect overlap = left.tabRect(0).intersected(left.tabRect(1));
    // The clicks below aim at the centre of this rectangle, which means nothing if it is empty.
    ASSERT_FALSE(overlap.isEmpty());
    EXPECT_EQ(left.tabAt(overlap.center()), 0);

    left.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&left));
    QTest::mouseClick(&left, Qt::LeftButton, {}, overlap.center());
    EXPECT_EQ(left.currentId(), a);
    // Tab a was at index 0, so b must remain. The click goes the whole way from the view through
    // the controller to the record.
    QTest::mouseClick(&left, Qt::LeftButton, {}, left.closeRect(0).center());
    EXPECT_EQ(left.ids(), std::vector<unsigned>{b});
    QTest::mouseClick(&left, Qt::LeftButton, {}, left.newButtonRect().center());
    EXPECT_EQ(left.count(), 2);
    EXPECT_EQ(left.currentId(), left.ids().back());
}

TEST_F(tab_strips, a_title_with_an_ampersand_is_drawn_as_it_is)
{
    const unsigned a = tabs.createTab(wyn::location_left, 0, false);
    left.setTitle(a, "R&D");
    EXPECT_EQ(left.title(a), "R&D");
    left.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&left));
    // The label's area holds ink about as wide as "R&D" itself, not "RD" with a mnemonic.
    const QImage image = left.grab().toImage();
    const QRect label = left.labelRect(0);
    // Columns are scanned from left to right, so this ends as the rightmost dark one. With no dark
    // pixel it stays -1, the ink width comes out at zero or less, and the checks fail.
    int last_dark = -1;
    for (int x = label.left(); x <= label.right(); ++x)
        for (int y = label.top(); y <= label.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 100)
                last_dark = x;
    const int ink = last_dark - label.left() + 1;
    const int full = left.fontMetrics().horizontalAdvance("R&D");
    // Three pixels of slack allow for the blank edge of the last glyph, while the next check
    // rejects a title drawn without its ampersand.
    EXPECT_GE(ink, full - 3);
    EXPECT_GT(ink, left.fontMetrics().horizontalAdvance("RD") + 1);
}

}  // namespace
