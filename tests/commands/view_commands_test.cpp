// Reload, list/brief mode and activating the other panel, run through the processor over a
// real folder.
#include <gtest/gtest.h>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::wyn_action;

using mode_view = jup_test::cursor_view;

class view_commands : public ::testing::Test {
protected:
    // Both panels show the same folder and the left one is active, so the commands act on the left
    // and the right counts as the other panel.
    void SetUp() override
    {
        jup_test::test_log().clear();
        jup_test::write_file(dir / "a.txt", "a");
        left.init(&left_view, nullptr);
        left.set_current_path(dir.path(), 0);
        right.init(&right_view, nullptr);
        right.set_current_path(dir.path(), 0);
        reg.processor.activate_view(&left);
    }

    void run(wyn_action action) { reg.processor.run_command(action, {}, {}); }

    // Members are destroyed in reverse order: the contexts go first, while the views they were
    // given and the registry still exist. Reordering the members would change that.
    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    mode_view right_view;
    mode_view left_view;
    wyn::wyn_context right{wyn::location_right, true, 1024};
    wyn::wyn_context left{wyn::location_left, true, 1020};
};

TEST_F(view_commands, brief_and_list_switch_the_active_panel_and_are_stored)
{
    run(wyn_action::brief_view);
    EXPECT_TRUE(left_view.is_brief_mode());
    EXPECT_FALSE(right_view.is_brief_mode());
    // The default is the opposite of the expected value here and in the later check, so a value
    // that was not stored fails the test. The key carries the left panel's number, 1020.
    EXPECT_TRUE(reg.options.get_value_bool("view1020.brief_mode", false));
    EXPECT_TRUE(jup_test::test_log().contains("change the current view mode to the BRIEF"));

    run(wyn_action::list_view);
    EXPECT_FALSE(left_view.is_brief_mode());
    EXPECT_FALSE(reg.options.get_value_bool("view1020.brief_mode", true));
}

TEST_F(view_commands, reload_announces_the_folder_then_reads_new_entries)
{
    std::vector<std::shared_ptr<wyn::notify::wyn_notify_info>> notices;
    auto connection = reg.registry.subscribe_files_changed(
        [&](wyn::wyn_notify_ptr info) { notices.push_back(info); });
    // Counted before the file is written, so the reload has to add exactly one row.
    const int rows = left.get_file_count(true);
    jup_test::write_file(dir / "b.txt", "b");

    run(wyn_action::reload);

    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front()->kind, wyn::notify::notify_reload);
    EXPECT_EQ(notices.front()->paths.front(), dir.path());
    EXPECT_EQ(left.get_file_count(true), rows + 1);
    // The callback refers to the local notices, so it must not stay subscribed past this scope.
    connection.disconnect();
}

TEST_F(view_commands, activate_view_focuses_the_other_panel)
{
    run(wyn_action::activate_view);
    EXPECT_EQ(right_view.focused, 1);
    EXPECT_EQ(left_view.focused, 0);
}

TEST_F(view_commands, without_panels_each_command_reports_what_is_missing)
{
    // No panel is activated in this registry. The three texts differ, so a message left from an
    // earlier round cannot pass for the next one.
    jup_test::test_registry bare;
    for (const auto& [action, text] :
         {std::pair{wyn_action::brief_view, "no target view view mode command"},
          std::pair{wyn_action::reload, "no target view for reload command"},
          std::pair{wyn_action::activate_view, "no target view for activate command"}}) {
        bare.processor.run_command(action, {}, {});
        ASSERT_FALSE(bare.dialogs.reported.empty());
        EXPECT_NE(bare.dialogs.reported.back().find(text), std::string::npos)
            << bare.dialogs.reported.back();
    }
}

}  // namespace
