// The hidden-files preference: its default, its round trip through the user options.
#include <gtest/gtest.h>

#include "core/settings/wyn_options.h"
#include "core/settings/wyn_preferences.h"

namespace {

TEST(preferences_test, hidden_files_are_not_shown_without_the_option)
{
    wyn::wyn_options options;
    wyn::wyn_preferences preferences(options);
    EXPECT_FALSE(preferences.get_show_hidden_files());
    EXPECT_TRUE(preferences.init());
    EXPECT_FALSE(preferences.get_show_hidden_files());
}

TEST(preferences_test, init_reads_the_stored_choice)
{
    wyn::wyn_options options;
    options.set_value_bool("preferences.show_hidden_files", true);
    wyn::wyn_preferences preferences(options);
    EXPECT_FALSE(preferences.get_show_hidden_files());  // nothing is read before init
    EXPECT_TRUE(preferences.init());
    EXPECT_TRUE(preferences.get_show_hidden_files());
}

TEST(preferences_test, a_change_is_seen_at_once_and_stored)
{
    wyn::wyn_options options;
    wyn::wyn_preferences preferences(options);
    preferences.init();

    preferences.set_show_hidden_files(true);
    EXPECT_TRUE(preferences.get_show_hidden_files());
    EXPECT_TRUE(options.get_value_bool("preferences.show_hidden_files", false));

    // A later start reads what was stored.
    wyn::wyn_preferences next_start(options);
    next_start.init();
    EXPECT_TRUE(next_start.get_show_hidden_files());

    preferences.set_show_hidden_files(false);
    EXPECT_FALSE(preferences.get_show_hidden_files());
    EXPECT_FALSE(options.get_value_bool("preferences.show_hidden_files", true));
}

}  // namespace
