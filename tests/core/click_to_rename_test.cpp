// When a click opens the name editor (on a clock the test moves), and what the editor
// selects of the name.
#include <gtest/gtest.h>

#include "core/panel/wyn_click_to_rename.h"

namespace {

using namespace std::chrono_literals;
using wyn::wyn_click_to_rename;

class click_to_rename_test : public ::testing::Test {
protected:
    // Moves the clock and fires the timer as the desktop would once it is due.
    bool wait(std::chrono::milliseconds how_long)
    {
        now += how_long;
        return rename.on_timer();
    }

    wyn_click_to_rename::clock::time_point now{};
    wyn_click_to_rename rename{[this] { return now; }};
};

TEST_F(click_to_rename_test, second_click_on_the_cursor_row_renames_after_a_pause)
{
    // The first click moved the cursor: renaming is off for a while, that click never renames.
    rename.enable_after_delay();
    rename.run_after_delay();
    EXPECT_EQ(rename.time_to_next(), wyn_click_to_rename::clock::duration(200ms));
    EXPECT_FALSE(wait(199ms));
    EXPECT_FALSE(rename.is_allowed());
    EXPECT_FALSE(wait(1ms));
    EXPECT_TRUE(rename.is_allowed());
    EXPECT_FALSE(rename.time_to_next());

    rename.run_after_delay();
    EXPECT_EQ(rename.time_to_next(), wyn_click_to_rename::clock::duration(500ms));
    EXPECT_FALSE(wait(499ms));
    EXPECT_TRUE(wait(1ms));
    EXPECT_FALSE(rename.time_to_next());
    EXPECT_FALSE(wait(1s));
}

TEST_F(click_to_rename_test, double_click_drag_and_cursor_moves_cancel_the_rename)
{
    struct cancel_case {
        const char* name;
        void (wyn_click_to_rename::*what)();
        bool allowed_later;
    };
    const cancel_case cases[] = {
        {"double click or cursor moved", &wyn_click_to_rename::enable_after_delay, true},
        {"drag began", &wyn_click_to_rename::disable, false},
        {"panel closed", &wyn_click_to_rename::stop, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wyn_click_to_rename fresh([this] { return now; });
        fresh.run_after_delay();
        now += 300ms;
        (fresh.*c.what)();
        now += 1s;
        EXPECT_FALSE(fresh.on_timer());
        EXPECT_FALSE(fresh.time_to_next());
        EXPECT_EQ(fresh.is_allowed(), c.allowed_later);
    }
}

TEST(inplace_rename_selection, name_before_the_extension_is_selected)
{
    EXPECT_EQ(wyn::inplace_rename_selection("report.txt"), 6u);
    EXPECT_EQ(wyn::inplace_rename_selection("archive.tar.gz"), 11u);
    EXPECT_EQ(wyn::inplace_rename_selection(".profile"), 0u);
    EXPECT_EQ(wyn::inplace_rename_selection("Музыка.mp3"), 12u);
    EXPECT_FALSE(wyn::inplace_rename_selection("README"));
    EXPECT_FALSE(wyn::inplace_rename_selection(""));
}

}  // namespace
