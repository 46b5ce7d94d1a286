// The filter field above a panel: typed letters filter the panel by a case-insensitive name
// prefix, a letter that leaves nothing is taken back, and the command keys hand the focus back
// to the panel (Escape after reading the folder again).
#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QTest>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/jup_status_view.h"
#include "wyn_view_ctrl.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using focus_view = jup_test::cursor_view;

class filter_field : public ::testing::Test {
protected:
    filter_field()
    {
        jup_test::write_file(dir / "Report.txt", "r");
        jup_test::write_file(dir / "other.txt", "o");
        field.loadView();
        panel.init(&view, field.getControl().get());
        panel.set_current_path(dir.path(), wyn::reload_enter_directory);
        field.show();
        field.setFocus();
    }
    // Names of the rows the panel shows, the parent entry as "..".
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int row = 0; row < panel.get_file_count(true); ++row)
            if (auto file = panel.get_file(row)) {
                std::string name = file->path;
                out.push_back(name.substr(name.rfind('/') + 1));
            }
        return out;
    }

    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    focus_view view;
    wyn::wyn_context panel{wyn::location_left, false, 1020};
    JUPStatusView field;
};

TEST_F(filter_field, typing_filters_by_prefix_ignoring_case_and_takes_back_a_dead_letter)
{
    EXPECT_EQ(field.text().toStdString(), dir.path());
    EXPECT_EQ(rows().size(), 3u);
    field.clear();
    QTest::keyClicks(&field, "rE");
    EXPECT_EQ(field.text(), "rE");
    EXPECT_EQ(rows(), (std::vector<std::string>{"..", "Report.txt"}));
    QTest::keyClick(&field, 'x');
    EXPECT_EQ(field.text(), "rE");
    EXPECT_EQ(rows(), (std::vector<std::string>{"..", "Report.txt"}));
    // Deleting the whole text shows every file again.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(filter_field, return_keeps_the_filter_and_escape_reads_the_folder_again)
{
    field.clear();
    QTest::keyClicks(&field, "o");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(view.focused, 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"..", "other.txt"}));

    jup_test::write_file(dir / "omega.txt", "new");
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(view.focused, 2);
    EXPECT_EQ(field.text().toStdString(), dir.path());
    EXPECT_EQ(panel.get_filter(), "");
    EXPECT_EQ(rows().size(), 4u);  // read again: the new file is there
}

TEST_F(filter_field, the_history_button_names_the_panels_side)
{
    ASSERT_NE(field.historyAction(), nullptr);
    int side = -1;
    QObject::connect(&field, &JUPStatusView::historyRequested, [&](int s) { side = s; });
    field.historyAction()->trigger();
    EXPECT_EQ(side, 0);
}

TEST(filter_field_alone, without_a_target_the_command_keys_are_swallowed_harmlessly)
{
    JUPStatusView field;
    field.loadView();
    field.setText("abc");
    QTest::keyClick(&field, Qt::Key_Escape);
    QTest::keyClick(&field, 'd');
    EXPECT_EQ(field.text(), "abcd");
    EXPECT_EQ(field.historyAction(), nullptr);
}

}  // namespace
