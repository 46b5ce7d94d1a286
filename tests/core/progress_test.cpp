// Progress of one operation: what the worker stores, and how it learns of a cancel.
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "wyn_exception.h"
#include "wyn_progress.h"

namespace {

// Drives wyn_progress from one thread that plays both the worker reporting and the side that
// cancels. Numbers and cancellation meet in set_progress: it stores its value, then throws once
// set_cancelled was called. Captions, details and log entries go through calls of their own. Each
// test builds its own object, so no state passes between tests.
TEST(progress, new_object_is_indeterminate_and_empty)
{
    for (auto type : {wyn::progress_command, wyn::progress_network}) {
        const wyn::wyn_progress progress(type);
        // State 0 marks "nothing reported yet"; the first set_progress moves it to 1, as the next
        // test shows.
        EXPECT_EQ(progress.get_state(), 0);
        EXPECT_EQ(progress.get_percent(), 0u);
        EXPECT_EQ(progress.get_caption(), "");
        EXPECT_EQ(progress.get_details(), "");
        EXPECT_FALSE(progress.is_cancelled());
        EXPECT_FALSE(progress.has_entries());
        EXPECT_TRUE(progress.get_entries().empty());
        EXPECT_EQ(progress.get_type(), type);
    }
}

TEST(progress, percent_sets_state_until_cancelled_then_stores_and_throws)
{
    wyn::wyn_progress progress(wyn::progress_command);
    progress.set_progress(10);
    EXPECT_EQ(progress.get_state(), 1);
    EXPECT_EQ(progress.get_percent(), 10u);

    progress.set_cancelled();
    EXPECT_TRUE(progress.is_cancelled());
    try {
        // This call has to throw. FAIL is reached only if it returns, and it also leaves the test,
        // so the checks below would not run on a wrong path.
        progress.set_progress(50);
        FAIL() << "a cancelled operation went on";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_break_by_user);
        EXPECT_STREQ(e.what(), "break of execution");
    }
    EXPECT_EQ(progress.get_state(), 1);
    // 50 and not 10: the number is stored before the throw, so the last report stays readable
    // after a cancel.
    EXPECT_EQ(progress.get_percent(), 50u);

    // Texts never throw, and the object stays usable after the throw (its lock was released).
    progress.set_caption("Copying");
    progress.set_details("a.txt");
    EXPECT_EQ(progress.get_caption(), "Copying");
    EXPECT_EQ(progress.get_details(), "a.txt");
    // The cancel is not used up by the first throw; a later report is stored and throws again.
    EXPECT_THROW(progress.set_progress(60), wyn::wyn_exception);
    EXPECT_EQ(progress.get_percent(), 60u);
}

TEST(progress, entries_come_back_in_order_with_time_and_type)
{
    wyn::wyn_progress progress(wyn::progress_network);
    const std::time_t before = std::time(nullptr);
    progress.add_entry("connecting to host", wyn::progress_entry_open);
    progress.add_entry("USER ann", wyn::progress_entry_command);
    progress.add_entry("331 Password required", wyn::progress_entry_reply);
    const std::time_t after = std::time(nullptr);

    EXPECT_TRUE(progress.has_entries());
    const auto entries = progress.get_entries();
    std::vector<std::string> texts;
    std::vector<wyn::wyn_progress_entry_type> types;
    // Texts and types go into vectors so that one comparison each checks count, order and content.
    // The time depends on the clock and can only be bounded. The bounds are inclusive because
    // std::time counts whole seconds here, and before, entry and after often fall into the same
    // one.
    for (const auto& entry : entries) {
        texts.push_back(entry.text);
        types.push_back(entry.type);
        EXPECT_GE(entry.time, before);
        EXPECT_LE(entry.time, after);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"connecting to host", "USER ann",
                                               "331 Password required"}));
    EXPECT_EQ(types, (std::vector<wyn::wyn_progress_entry_type>{wyn::progress_entry_open,
                                                                 wyn::progress_entry_command,
                                                                 wyn::progress_entry_reply}));
    // A copy: adding later does not change what was handed out.
    progress.add_entry("230 Logged in", wyn::progress_entry_reply);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(progress.get_entries().size(), 4u);
}

}  // namespace
