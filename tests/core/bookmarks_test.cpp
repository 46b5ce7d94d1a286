// The bookmark provider: its stored keys, loading with absent values, the flags of present
// and missing folders, its log lines, and creating, editing and deleting through the editor.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/services/wyn_bookmark_shortcut_provider.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::wyn_bookmark;

std::list<std::string> entries(wyn::wyn_options& options)
{
    std::list<std::string> out;
    options.get_entries("bookmarks", out);
    return out;
}

class bookmarks : public ::testing::Test {
protected:
    bookmarks() { jup_test::test_log().clear(); }

    // Adds a bookmark through the editor, confirming `name` and `path`.
    std::shared_ptr<wyn::wyn_shortcut_face> add(const std::string& name, const std::string& path)
    {
        reg.dialogs.controller.answer_dialog<wyn_bookmark>(0, [=](wyn_bookmark& b) {
            b.name = name;
            b.path = path;
        });
        return provider.new_shortcut(nullptr, {});
    }
    std::vector<std::string> captions()
    {
        wyn::wyn_shortcut_list list;
        provider.add_shortcuts(list);
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s->get_caption());
        return out;
    }

    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    wyn::wyn_bookmark_shortcut_provider provider;
};

TEST_F(bookmarks, deleting_the_middle_renumbers_the_stored_keys)
{
    add("one", "/1");
    const auto second = add("two", "/2");
    add("three", "/3");
    EXPECT_EQ(entries(reg.options), (std::list<std::string>{"0001", "0002", "0003"}));

    ASSERT_TRUE(provider.delete_shortcut(second));
    EXPECT_EQ(entries(reg.options), (std::list<std::string>{"0001", "0002"}));
    EXPECT_EQ(reg.options.get_string("bookmarks.0001.name", ""), "one");
    EXPECT_EQ(reg.options.get_string("bookmarks.0002.name", ""), "three");
    EXPECT_EQ(reg.options.get_string("bookmarks.0002.path", ""), "/3");
    EXPECT_TRUE(jup_test::test_log().contains("store bookmark config: done, 2 bookmarks stored"));
    EXPECT_FALSE(provider.delete_shortcut(second));

    wyn::wyn_bookmark_shortcut_provider reloaded;
    reloaded.load();
    wyn::wyn_shortcut_list list;
    reloaded.add_shortcuts(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.back()->get_path(), "/3");
    EXPECT_TRUE(jup_test::test_log().contains("load bookmark config: ready, 2 bookmarks loaded"));
}

TEST_F(bookmarks, absent_values_load_as_unknown)
{
    reg.options.set_string("bookmarks.0001.name", "named only");
    reg.options.set_string("bookmarks.0002.path", "/path/only");
    provider.load();
    wyn::wyn_shortcut_list list;
    provider.add_shortcuts(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front()->get_path(), "unknown");
    EXPECT_EQ(list.back()->get_caption(), "unknown");
    EXPECT_EQ(list.back()->get_path(), "/path/only");
}

TEST_F(bookmarks, a_folder_no_file_system_finds_is_not_connected)
{
    EXPECT_EQ(add("here", dir.path())->get_flags(), 6u);
    EXPECT_EQ(add("gone", dir / "missing")->get_flags(), 22u);
    EXPECT_EQ(add("nowhere", "ftp://host/")->get_flags(), 22u);
    EXPECT_EQ(provider.get_type(), wyn::provider_bookmarks);
    EXPECT_EQ(provider.get_rank(), 300);
    EXPECT_EQ(provider.get_flags(), 1u);
}

TEST_F(bookmarks, new_proposes_the_active_folder_and_cancel_writes_nothing)
{
    std::filesystem::create_directories(dir / "Projects");
    jup_test::cursor_view view;
    wyn::wyn_context panel{wyn::location_left, true, 5};
    panel.init(&view, nullptr);
    panel.set_current_path(dir / "Projects", 0);
    reg.processor.activate_view(&panel);

    wyn_bookmark proposed{"x", "y"};
    reg.dialogs.controller.answer_dialog<wyn_bookmark>(1, [](wyn_bookmark&) {});
    // The scripted controller shows the record only when it confirms: look at it first.
    reg.dialogs.controller.answer_dialog<wyn_bookmark>(0, [&](wyn_bookmark& b) { proposed = b; });
    EXPECT_EQ(provider.new_shortcut(nullptr, {}), nullptr);
    EXPECT_TRUE(entries(reg.options).empty());
    EXPECT_TRUE(captions().empty());

    ASSERT_NE(provider.new_shortcut(nullptr, {}), nullptr);
    EXPECT_EQ(proposed.name, "Projects");
    EXPECT_EQ(proposed.path, dir / "Projects");
}

TEST_F(bookmarks, without_an_active_panel_the_proposal_is_empty)
{
    wyn_bookmark proposed{"x", "y"};
    reg.dialogs.controller.answer_dialog<wyn_bookmark>(0, [&](wyn_bookmark& b) { proposed = b; });
    provider.new_shortcut(nullptr, {});
    EXPECT_EQ(proposed.name, "");
    EXPECT_EQ(proposed.path, "");
}

TEST_F(bookmarks, editing_changes_the_caption_and_the_stored_value_only_when_confirmed)
{
    const auto bookmark = add("old", "/1");
    reg.dialogs.controller.answer_dialog(1);
    EXPECT_FALSE(provider.edit_shortcut(bookmark, nullptr, {}));
    EXPECT_EQ(bookmark->get_caption(), "old");

    reg.dialogs.controller.answer_dialog<wyn_bookmark>(0, [](wyn_bookmark& b) { b.name = "new"; });
    EXPECT_TRUE(provider.edit_shortcut(bookmark, nullptr, {}));
    EXPECT_EQ(captions(), std::vector<std::string>{"new"});
    EXPECT_EQ(reg.options.get_string("bookmarks.0001.name", ""), "new");
}

}  // namespace
