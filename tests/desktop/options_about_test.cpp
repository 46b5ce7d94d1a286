// The options window (hidden files, keyboard scheme) and the about window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "desktop/url_recorder.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/options_sheet.h"

namespace {

// Runs the settings and about dialogs, without a main window, against a test registry whose
// options and log the tests read back. The Qt application is requested during static
// initialization, since the widgets built in the test bodies need one. The options tests click a
// control and then look for the effect in the panels or the keyboard manager and in the stored
// options. Each dialog is filled by load() before its controls are read or clicked.
const auto* const g_app = jup_test::add_qt_application();

// Members are destroyed in reverse order, so the panels go before the views, the registry and the
// folder they were set up with.
class options_window : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Members are built before this runs, so messages from their construction are dropped and
        // a later scan of the log covers the test itself.
        jup_test::test_log().clear();
        for (const char* name : {"a.txt", ".hidden", "b.txt"})
            jup_test::write_file(dir / name, name);
        for (auto* panel : {&left, &right}) {
            panel->init(panel == &left ? &left_view : &right_view, nullptr);
            panel->set_current_path(dir.path(), 0);
        }
    }

    // Gives -1 when the name is not listed, which the tests also use to prove that a file is
    // hidden. A row found here holds only until the list changes.
    int row_of(wyn::wyn_context& panel, const std::string& name)
    {
        for (int row = 0; row < panel.get_file_count(true); ++row)
            if (panel.get_file(row)->path == dir / name) return row;
        return -1;
    }

    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    jup_test::cursor_view left_view;
    jup_test::cursor_view right_view;
    wyn::wyn_context left{wyn::location_left, true, 1020};
    wyn::wyn_context right{wyn::location_right, true, 1024};
};

TEST_F(options_window, hidden_files_show_in_every_panel_at_once_keeping_the_cursor)
{
    // The cursor is placed by row but checked later by path, because b.txt may move to another row
    // once .hidden joins the list.
    left_view.current = row_of(left, "b.txt");
    ASSERT_EQ(row_of(left, ".hidden"), -1);
    const int left_rows = left.get_file_count(true);
    const int right_rows = right.get_file_count(true);

    OptionsSheet sheet;
    sheet.load();
    EXPECT_FALSE(sheet.showHiddenBox()->isChecked());
    sheet.showHiddenBox()->click();

    // Nothing is reloaded and no events are processed after the click, so the panels must have
    // updated within it.
    EXPECT_EQ(left.get_file_count(true), left_rows + 1);
    EXPECT_EQ(right.get_file_count(true), right_rows + 1);
    EXPECT_NE(row_of(right, ".hidden"), -1);
    ASSERT_NE(left.get_current_file(), nullptr);
    EXPECT_EQ(left.get_current_file()->path, dir / "b.txt");
    // The fallback is the opposite of the expected value, here and after the second click, so an
    // option that was never stored fails the check.
    EXPECT_TRUE(reg.options.get_value_bool("preferences.show_hidden_files", false));

    sheet.showHiddenBox()->click();
    EXPECT_EQ(left.get_file_count(true), left_rows);
    EXPECT_FALSE(reg.options.get_value_bool("preferences.show_hidden_files", true));
}

TEST_F(options_window, row_0_is_scheme_2_and_comes_back_on_reopening)
{
    reg.keyboard_manager.init();
    ASSERT_EQ(reg.keyboard_manager.get_scheme(), wyn::keyboard_scheme_1);
    {
        // The block destroys this sheet, so the reopened one has to get its choice from the stored
        // state.
        OptionsSheet sheet;
        sheet.load();
        // Rows and schemes run in opposite order: row 1 stands for scheme 1, and row 0 for scheme
        // 2, which is stored as 2.
        EXPECT_TRUE(sheet.schemeRow(1)->isChecked());
        sheet.schemeRow(0)->click();
    }
    EXPECT_EQ(reg.keyboard_manager.get_scheme(), wyn::keyboard_scheme_2);
    EXPECT_EQ(reg.options.get_value_int("keyboard_scheme", 0), 2);

    OptionsSheet reopened;
    reopened.load();
    EXPECT_TRUE(reopened.schemeRow(0)->isChecked());
    EXPECT_FALSE(reopened.schemeRow(1)->isChecked());
    for (const auto& line : jup_test::test_log().messages())
        EXPECT_EQ(line.find("localize not found"), std::string::npos) << line;
}

TEST(about_window, shows_the_build_and_offers_the_web_page_only_when_set)
{
    jup_test::test_registry reg;
    jup_test::test_log().clear();
    jup_test::url_recorder urls;

    AboutDialog about;
    about.load();
    EXPECT_EQ(about.buildNumber()->text().toStdString(), reg.localize.get_build_no());
    // Without this, two empty strings would pass the comparison above.
    EXPECT_FALSE(about.buildNumber()->text().isEmpty());
    // The dialog is not shown in this test, so isVisible() would be false for every child;
    // isHidden() tells whether the button itself was hidden.
    EXPECT_TRUE(about.visitSiteButton()->isHidden());

    reg.options.set_string("about.web_page", "https://example.org/jup");
    about.load();
    EXPECT_FALSE(about.visitSiteButton()->isHidden());
    about.visitSiteButton()->click();
    EXPECT_EQ(urls.opened, std::vector<std::string>{"https://example.org/jup"});
    for (const auto& line : jup_test::test_log().messages())
        EXPECT_EQ(line.find("localize not found"), std::string::npos) << line;
}

TEST(about_window, escape_closes_it)
{
    jup_test::test_registry reg;
    AboutDialog about;
    about.load();
    about.show();
    about.activateWindow();
    // An active window is a visible one, so the final check can only pass through the Escape key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
}

}  // namespace
