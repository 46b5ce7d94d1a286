// Key codes to actions in both schemes, the second table, the quick-search letters and the
// stored scheme.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/panel/wyn_keyboard_manager.h"
#include "support/fake_services.h"

namespace {

using wyn::wyn_action;

struct run_call {
    wyn_action action;
    std::uint32_t key;
    bool no_dialog;
    bool has_context;
};

class recording_processor : public wyn::wyn_processor {
public:
    void run_command(wyn_action action, const wyn::wyn_run_details& details,
                     std::shared_ptr<wyn::command::wyn_command_context> context) override
    {
        calls.push_back({action, details.key, details.no_dialog, context != nullptr});
    }
    std::vector<run_call> calls;
};

class keyboard_manager_test : public ::testing::Test {
protected:
    void use_scheme(int scheme)
    {
        services.options.set_value_int("keyboard_scheme", scheme);
        manager.init();
    }

    // The action and passed key of one key press; nothing when the key was not used.
    std::optional<run_call> press(std::uint32_t key, bool allow_second = true)
    {
        recorder.calls.clear();
        const bool used = manager.process_key(key, allow_second);
        EXPECT_EQ(used, !recorder.calls.empty()) << std::hex << key;
        if (recorder.calls.empty())
            return std::nullopt;
        EXPECT_EQ(recorder.calls.size(), 1u);
        EXPECT_FALSE(recorder.calls[0].no_dialog);
        EXPECT_FALSE(recorder.calls[0].has_context);
        return recorder.calls[0];
    }

    jup_test::test_registry services;
    recording_processor recorder;
    wyn::wyn_keyboard_manager manager{recorder};
};

TEST_F(keyboard_manager_test, keys_of_each_scheme)
{
    // Keys as the panel sends them (never with bit 31), with what each scheme makes of them.
    struct row {
        std::uint32_t key;
        int scheme_1;
        int scheme_2;
        std::uint32_t passed;
    };
    const std::vector<row> rows = {
        {0x0000000D, 4, 5, 0x8000000D},   // Return: open / open parent
        {0x0000007F, 5, 0, 0x8000007F},   // Backspace: open parent in scheme 1 only
        {0x00000020, 0, 38, 0x00000020},  // Space: preview in scheme 2 only
        {0x0010F701, 0, 4, 0x8010F701},   // Command+Down
        {0x0010F700, 0, 5, 0x8010F700},   // Command+Up
        {0x0000F708, 15, 15, 0x0000F708},  // F5 copies, with its dialog
        {0x0008F708, 17, 17, 0x0008F708},  // Option+F5 packs
        {0x0000F709, 16, 16, 0x0000F709},  // F6 moves
        {0x0008F709, 22, 22, 0x0008F709},  // Option+F6 renames
        {0x0000F70A, 18, 18, 0x0000F70A},  // F7
        {0x0000F70B, 19, 19, 0x0000F70B},  // F8
        {0x0000F728, 19, 19, 0x8000F728},  // forward delete
        {0x0010007F, 19, 19, 0x8010007F},  // Command+Backspace
        {0x0000F704, 14, 14, 0x0000F704},  // F1
        {0x0010F704, 2, 2, 0x0010F704},   // Command+F1
        {0x0010F705, 3, 3, 0x0010F705},   // Command+F2
        {0x0000F705, 13, 13, 0x0000F705},  // F2
        {0x0010002C, 13, 13, 0x0010002C},  // Command+,
        {0x0000F706, 38, 38, 0x0000F706},  // F3
        {0x0000F707, 37, 37, 0x0000F707},  // F4
        {0x0008000D, 20, 20, 0x0008000D},  // Option+Return
        {0x0002000D, 6, 6, 0x8002000D},   // Shift+Return
        {0x0010F702, 7, 7, 0x8010F702},   // Command+Left
        {0x0010F703, 8, 8, 0x8010F703},   // Command+Right
        {0x001000DC, 9, 9, 0x001000DC},   // Command+U+00DC
        {0x00100061, 29, 29, 0x80100061},  // Command+a
        {0x00120061, 30, 30, 0x80120061},  // Command+Shift+a
        {0x00100073, 31, 31, 0x80100073},  // Command+s
        {0x0010003D, 32, 32, 0x8010003D},  // Command+=
        {0x0010002B, 32, 32, 0x8010002B},  // Command++
        {0x0010006D, 33, 33, 0x0010006D},  // Command+m
        {0x0012006D, 34, 34, 0x0012006D},  // Command+Shift+m
        {0x00100064, 1, 1, 0x80100064},   // Command+d
        {0x0010006B, 11, 11, 0x8010006B},  // Command+k
        {0x0008F701, 10, 10, 0x8008F701},  // Option+Down
        {0x00100065, 25, 25, 0x80100065},  // Command+e
        {0x00100066, 21, 21, 0x80100066},  // Command+f
        {0x00100067, 23, 23, 0x80100067},  // Command+g
        {0x00100072, 12, 12, 0x80100072},  // Command+r
        {0x0010006E, 18, 18, 0x0010006E},  // Command+n
        {0x00120074, 40, 40, 0x00120074},  // Command+Shift+t
        {0x00040009, 45, 45, 0x00040009},  // Control+Tab
        {0x00060009, 46, 46, 0x00060009},  // Control+Shift+Tab
        {0x00100074, 43, 43, 0x00100074},  // Command+t
        {0x00100077, 44, 44, 0x00100077},  // Command+w
        {0x00000009, 26, 26, 0x00000009},  // Tab
        {0x00040031, 28, 28, 0x00040031},  // Control+1
        {0x00040032, 27, 27, 0x00040032},  // Control+2
        {0x00100075, 36, 36, 0x00100075},  // Command+u
        {0x00100069, 39, 39, 0x00100069},  // Command+i
        {0x00100062, 49, 49, 0x00100062},  // Command+b
        {0x00180062, 47, 47, 0x00180062},  // Command+Option+b
        {0x00140031, 50, 50, 0x00140031},  // Command+Control+1
        {0x00140032, 51, 51, 0x00140032},  // Command+Control+2
        {0x00140033, 52, 52, 0x00140033},  // Command+Control+3
        {0x00140034, 53, 53, 0x00140034},  // Command+Control+4
        // Control with an upper-case letter alone types into the quick search.
        {0x00040041, 24, 24, 0x80040041},
        {0x0004005A, 24, 24, 0x8004005A},
        // Not used: near misses of the entries above.
        {0x00060041, 0, 0, 0},  // Control+Shift+'A'
        {0x00040061, 0, 0, 0},  // Control+'a'
        {0x00040033, 0, 0, 0},  // Control+'3'
        {0x00040040, 0, 0, 0},  // Control+'@', just before 'A'
        {0x0004005B, 0, 0, 0},  // Control+'[', just after 'Z'
        {0x000C0041, 0, 0, 0},  // Control+Option+'A'
        {0x00100041, 0, 0, 0},  // Command+'A'
        {0x00100063, 0, 0, 0},  // Command+'c' belongs to the panel's clipboard
        {0x0000F70C, 0, 0, 0},  // F9
        {0x00000061, 0, 0, 0},  // a plain letter goes on to the command line
        {0x0002F709, 0, 0, 0},  // Shift+F6 is the panel's own
    };
    for (int scheme : {1, 2}) {
        use_scheme(scheme);
        EXPECT_EQ(manager.get_scheme(), scheme);
        for (const row& r : rows) {
            const int expected = scheme == 1 ? r.scheme_1 : r.scheme_2;
            const auto call = press(r.key);
            SCOPED_TRACE(::testing::Message() << "scheme " << scheme << " key " << std::hex
                                              << r.key);
            if (expected == 0) {
                EXPECT_FALSE(call.has_value());
                continue;
            }
            ASSERT_TRUE(call.has_value());
            EXPECT_EQ(static_cast<int>(call->action), expected);
            EXPECT_EQ(call->key, r.passed);
        }
    }
}

TEST_F(keyboard_manager_test, second_table_only_when_allowed)
{
    use_scheme(1);
    EXPECT_FALSE(press(0x00100061, false).has_value());  // Command+a
    EXPECT_FALSE(press(0x0000000D, false).has_value());  // Return
    EXPECT_FALSE(press(0x00040041, false).has_value());  // quick search
    const auto tab = press(0x00100074, false);           // Command+t
    ASSERT_TRUE(tab.has_value());
    EXPECT_EQ(tab->action, wyn_action::action_create_tab);
    EXPECT_EQ(tab->key, 0x00100074u);
    // A key that arrives already marked is looked up as it is.
    const auto marked = press(0x8000000D, false);
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(marked->action, wyn_action::open_object);
}

TEST_F(keyboard_manager_test, scheme_is_read_at_init_and_stored_by_set_scheme)
{
    // Nothing stored: scheme 1.
    manager.init();
    EXPECT_EQ(manager.get_scheme(), wyn::keyboard_scheme_1);
    EXPECT_EQ(services.options.get_value_int("keyboard_scheme", -1), -1);

    manager.set_scheme(wyn::keyboard_scheme_2);
    EXPECT_EQ(services.options.get_value_int("keyboard_scheme", -1), 2);
    EXPECT_EQ(manager.get_scheme(), wyn::keyboard_scheme_2);
    EXPECT_FALSE(press(0x0000007F).has_value());  // Backspace no longer opens the parent

    manager.set_scheme(wyn::keyboard_scheme_1);
    EXPECT_EQ(services.options.get_value_int("keyboard_scheme", -1), 1);
    ASSERT_TRUE(press(0x0000007F).has_value());
    EXPECT_FALSE(press(0x00000020).has_value());
}

TEST_F(keyboard_manager_test, unknown_scheme_is_kept_but_builds_the_first)
{
    use_scheme(7);
    EXPECT_EQ(static_cast<int>(manager.get_scheme()), 7);
    const auto call = press(0x0000000D);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->action, wyn_action::open_object);
}

TEST_F(keyboard_manager_test, no_key_is_used_before_init)
{
    EXPECT_EQ(static_cast<int>(manager.get_scheme()), 0);
    EXPECT_FALSE(press(0x0000F708).has_value());
}

}  // namespace
