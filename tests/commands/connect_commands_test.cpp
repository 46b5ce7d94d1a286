// Choose drive, connect and the bookmark list and add commands, through the processor over
// real folders, with scripted dialogs; the network plug-in's stand-in where a server
// address must open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/services/wyn_bookmark_shortcut_provider.h"
#include "core/panel/wyn_context.h"
#include "core/services/wyn_shortcut_man.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/net_stand_in.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wyn::wyn_action;
using drive_arg = wyn::command::wyn_choose_drive_arg;
using connect_arg = wyn::net::wyn_net_quick_connect_arg;

// Fixed places of one type and rank.
class places : public wyn::wyn_shortcut_provider {
public:
    places(std::vector<std::string> paths, int rank = 500, int type = wyn::provider_local)
        : paths_(std::move(paths)), rank_(rank), type_(type)
    {
    }
    void add_shortcuts(wyn::wyn_shortcut_list& out) override
    {
        for (const auto& path : paths_)
            out.push_back(std::make_shared<wyn::wyn_shortcut>(path, "caption " + path, *this));
    }
    int get_rank() const override { return rank_; }
    std::string get_name() const override { return "places"; }
    int get_type() const override { return type_; }

private:
    std::vector<std::string> paths_;
    int rank_;
    int type_;
};

class connect_commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        fs::create_directories(dir / "left/sub");
        fs::create_directories(dir / "right");
        left.init(&left_view, nullptr);
        left.set_current_path(dir / "left", 0);
        right.init(&right_view, nullptr);
        right.set_current_path(dir / "right", 0);
        reg.processor.activate_view(&left);
    }

    void run(wyn_action action) { reg.processor.run_command(action, {}, {}); }
    // Answers the next places list with `chosen`; returns where the offered argument lands.
    std::shared_ptr<drive_arg> choose(const std::string& chosen, int result = 0)
    {
        auto offered = std::make_shared<drive_arg>();
        reg.dialogs.controller.answer_dialog<drive_arg>(result, [offered, chosen](drive_arg& a) {
            *offered = a;
            a.path = chosen;
        });
        return offered;
    }

    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    jup_test::cursor_view right_view;
    jup_test::cursor_view left_view;
    wyn::wyn_context right{wyn::location_right, true, 1024};
    wyn::wyn_context left{wyn::location_left, true, 1020};
};

TEST(choose_drive, preselects_the_longest_place_holding_the_folder)
{
    const struct {
        std::vector<std::string> shortcuts;
        std::string panel;
        std::string preselected;
    } cases[] = {
        {{"/", "/mnt/data", "/mnt/data/x"}, "/mnt/data/projects", "/mnt/data"},
        // A place holds only folders below it, not names that merely begin alike.
        {{"/", "/mnt/data"}, "/mnt/databackup", "/"},
        {{"/mnt/data", "/mnt/data"}, "/mnt/data", "/mnt/data"},
        {{"/mnt/x"}, "/home", ""},
    };
    for (const auto& c : cases) {
        const int row = wyn::find_preselected(c.shortcuts, c.panel);
        EXPECT_EQ(row < 0 ? std::string() : c.shortcuts[row], c.preselected) << c.panel;
    }
}

TEST_F(connect_commands, choose_drive_offers_the_panel_place_and_opens_the_choice)
{
    reg.shortcut_man.register_provider(
        std::make_shared<places>(std::vector<std::string>{"/", dir.path(), dir / "left"}));
    const auto offered = choose(dir / "left/sub");
    left_view.bounds = {10, 20, 300, 400};

    run(wyn_action::choose_drive);

    EXPECT_EQ(offered->path, dir / "left");
    EXPECT_FALSE(offered->only_bookmarks);
    EXPECT_EQ(offered->rect.right, 300);
    EXPECT_EQ(left.get_current_path(), dir / "left/sub");
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(connect_commands, choose_drive_of_the_other_side_takes_the_focus_first)
{
    reg.shortcut_man.register_provider(std::make_shared<places>(std::vector<std::string>{"/"}));
    choose("", 1);
    run(wyn_action::choose_drive_right);
    EXPECT_EQ(right_view.focused, 1);
    EXPECT_TRUE(jup_test::test_log().contains("... canceled by user"));
    EXPECT_EQ(right.get_current_path(), dir / "right");

    // The active side's own action takes no focus.
    reg.processor.activate_view(&left);
    choose("", 1);
    run(wyn_action::choose_drive_left);
    EXPECT_EQ(left_view.focused, 0);
}

TEST_F(connect_commands, a_missing_place_is_reported_and_the_panel_stays)
{
    choose("ftp://nowhere/");
    run(wyn_action::choose_drive);
    ASSERT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_NE(reg.dialogs.reported[0].find("look_for_filesystem"), std::string::npos)
        << reg.dialogs.reported[0];
    EXPECT_EQ(left.get_current_path(), dir / "left");
}

TEST_F(connect_commands, bookmark_list_shows_bookmarks_only_and_opens_the_choice)
{
    const auto offered = choose(dir / "right");
    run(wyn_action::action_bookmark_list);
    EXPECT_TRUE(offered->only_bookmarks);
    EXPECT_TRUE(offered->path.empty());
    EXPECT_EQ(left.get_current_path(), dir / "right");

    choose(dir / "gone");
    run(wyn_action::action_bookmark_list);
    EXPECT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_EQ(left.get_current_path(), dir / "right");
}

TEST_F(connect_commands, bookmark_add_proposes_the_folder_and_delete_changes_nothing)
{
    auto bookmarks = std::make_shared<wyn::wyn_bookmark_shortcut_provider>();
    reg.shortcut_man.register_provider(bookmarks);
    wyn::wyn_bookmark proposed;
    reg.dialogs.controller.answer_dialog<wyn::wyn_bookmark>(0, [&](wyn::wyn_bookmark& b) {
        proposed = b;
        b.name = "Left side";
    });
    run(wyn_action::action_bookmark_add);
    EXPECT_EQ(proposed.name, "left");
    EXPECT_EQ(proposed.path, dir / "left");
    EXPECT_EQ(reg.options.get_string("bookmarks.0001.name", ""), "Left side");

    run(wyn_action::action_bookmark_delete);
    EXPECT_EQ(reg.options.get_string("bookmarks.0001.name", ""), "Left side");
    EXPECT_TRUE(reg.dialogs.reported.empty());

    jup_test::test_registry none;
    jup_test::cursor_view view;
    wyn::wyn_context panel{wyn::location_left, true, 9};
    panel.init(&view, nullptr);
    none.processor.activate_view(&panel);
    none.processor.run_command(wyn_action::action_bookmark_add, {}, {});
    ASSERT_EQ(none.dialogs.reported.size(), 1u);
    EXPECT_NE(none.dialogs.reported[0].find("bookmark add: no bookmark provider"),
              std::string::npos);
}

TEST_F(connect_commands, connect_without_the_network_plugin_reports_the_failure)
{
    reg.dialogs.controller.answer_dialog<connect_arg>(0, [](connect_arg& a) {
        a.url = "ftp://u:Pw9secret@127.0.0.1/";
        a.keep = true;
    });
    run(wyn_action::connect);
    ASSERT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_NE(reg.dialogs.reported[0].find("look_for_filesystem"), std::string::npos);
    EXPECT_EQ(left.get_current_path(), dir / "left");
    EXPECT_TRUE(jup_test::test_log().contains("connect to url: ftp://u@127.0.0.1/"));
    EXPECT_FALSE(jup_test::test_log().contains("store URL to list"));

    reg.dialogs.controller.answer_dialog(1);
    run(wyn_action::connect);
    EXPECT_EQ(reg.dialogs.reported.size(), 1u);
}

// The network plug-in's stand-in, loaded as the program loads "jup_net.so".
class connect_with_plugin : public connect_commands {
protected:
    void SetUp() override
    {
        connect_commands::SetUp();
        fs::create_directories(server / "pub");
        jup_test::write_file(server / "pub/readme.txt", "hello");
        network = std::make_unique<jup_test::net_stand_in>(reg, server.path());
    }

    jup_test::temp_dir server;
    std::unique_ptr<jup_test::net_stand_in> network;
};

TEST_F(connect_with_plugin, the_panel_shows_the_server_folder_and_keep_saves_it_once)
{
    reg.dialogs.controller.answer_dialog<connect_arg>(0, [](connect_arg& a) {
        a.url = "ftp://u:Pw9secret@127.0.0.1/pub";
        a.keep = true;
    });
    run(wyn_action::connect);

    EXPECT_TRUE(reg.dialogs.reported.empty());
    EXPECT_EQ(left.get_current_path(), "ftp://u@127.0.0.1/pub");
    bool listed = false;
    for (int row = 0; row < left.get_file_count(true); ++row)
        listed |= left.get_file(row)->path == "ftp://u@127.0.0.1/pub/readme.txt";
    EXPECT_TRUE(listed);
    int stored = 0;
    for (const auto& line : jup_test::test_log().messages()) {
        stored +=
            line.find("net test: add_shortcut_url ftp://u@127.0.0.1/pub") != std::string::npos;
        EXPECT_EQ(line.find("Pw9secret"), std::string::npos) << line;
    }
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(jup_test::test_log().contains("store URL to list: ftp://u@127.0.0.1/pub"));
}

TEST_F(connect_with_plugin, a_bookmark_of_a_server_folder_keeps_no_password)
{
    reg.shortcut_man.register_provider(std::make_shared<wyn::wyn_bookmark_shortcut_provider>());
    left.set_current_path("ftp://u:Pw9secret@127.0.0.1/pub", 0);
    wyn::wyn_bookmark proposed;
    reg.dialogs.controller.answer_dialog<wyn::wyn_bookmark>(
        0, [&](wyn::wyn_bookmark& b) { proposed = b; });
    run(wyn_action::action_bookmark_add);
    EXPECT_EQ(proposed.path, "ftp://u@127.0.0.1/pub");
    EXPECT_EQ(proposed.name, "pub");
    EXPECT_EQ(reg.options.get_string("bookmarks.0001.path", ""), "ftp://u@127.0.0.1/pub");
}

}  // namespace
