// Qt key events to the core's key codes, and what the keyboard manager makes of them.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <cstdint>
#include <vector>

#include "core/desktop/jup_key_translation.h"
#include "core/panel/wyn_keyboard_manager.h"
#include "support/fake_services.h"

namespace {

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifier shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifier alt = Qt::AltModifier;
constexpr Qt::KeyboardModifier meta = Qt::MetaModifier;
constexpr Qt::KeyboardModifier keypad = Qt::KeypadModifier;

struct key_case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;  // as Qt on X11 reports it
    std::uint32_t code;
};

TEST(key_translation_test, qt_keys_to_key_codes)
{
    const std::vector<key_case> cases = {
        // Letters: the text without Command or Control, the key with them (Ctrl+C types 0x03).
        {Qt::Key_A, none, "a", 0x00000061},
        {Qt::Key_A, shift, "A", 0x00020041},
        {Qt::Key_C, ctrl, "\x03", 0x00100063},
        {Qt::Key_A, ctrl | shift, "\x01", 0x00120061},
        {Qt::Key_M, ctrl, "\r", 0x0010006D},
        {Qt::Key_I, ctrl, "\t", 0x00100069},
        {Qt::Key_H, ctrl, "\b", 0x00100068},
        {Qt::Key_B, ctrl | alt, "\x02", 0x00180062},
        {Qt::Key_A, meta, "a", 0x00040041},
        {Qt::Key_A, meta | shift, "A", 0x00060041},
        {Qt::Key_Z, meta, "\x1a", 0x0004005A},
        {Qt::Key_A, alt, "a", 0x00080061},
        {Qt::Key_A, alt | shift, "A", 0x000A0041},
        {Qt::Key_1, ctrl | meta, "1", 0x00140031},
        {Qt::Key_4, ctrl | meta, "4", 0x00140034},
        // Non-ASCII keys as Qt names them: Ü on a German layout.
        {Qt::Key_Udiaeresis, none, "\u00fc", 0x000000FC},
        {Qt::Key_Udiaeresis, ctrl, "\u00fc", 0x001000DC},
        // Digits and punctuation, shifted on a US layout.
        {Qt::Key_1, none, "1", 0x00000031},
        {Qt::Key_Exclam, shift, "!", 0x00020021},
        {Qt::Key_At, shift, "@", 0x00020040},
        {Qt::Key_Plus, shift, "+", 0x0002002B},
        {Qt::Key_Asterisk, shift, "*", 0x0002002A},
        {Qt::Key_1, meta, "1", 0x00040031},
        {Qt::Key_2, meta, "2", 0x00040032},
        {Qt::Key_Equal, ctrl, "=", 0x0010003D},
        {Qt::Key_Plus, ctrl | shift, "+", 0x0012002B},
        {Qt::Key_Plus, ctrl | keypad, "+", 0x0010002B},
        {Qt::Key_Comma, ctrl, ",", 0x0010002C},
        {Qt::Key_Minus, keypad, "-", 0x0000002D},
        {Qt::Key_5, keypad, "5", 0x00000035},
        // Function keys.
        {Qt::Key_F1, none, "", 0x0000F704},
        {Qt::Key_F2, ctrl, "", 0x0010F705},
        {Qt::Key_F5, none, "", 0x0000F708},
        {Qt::Key_F5, alt, "", 0x0008F708},
        {Qt::Key_F6, shift, "", 0x0002F709},
        {Qt::Key_F8, none, "", 0x0000F70B},
        {Qt::Key_F12, none, "", 0x0000F70F},
        {Qt::Key_F35, none, "", 0x0000F726},
        // Arrows and the editing keys.
        {Qt::Key_Up, none, "", 0x0000F700},
        {Qt::Key_Down, alt, "", 0x0008F701},
        {Qt::Key_Left, ctrl, "", 0x0010F702},
        {Qt::Key_Right, ctrl, "", 0x0010F703},
        {Qt::Key_Up, ctrl | shift, "", 0x0012F700},
        {Qt::Key_Down, keypad, "", 0x0000F701},
        {Qt::Key_Insert, none, "", 0x0000F727},
        {Qt::Key_Delete, none, "\x7f", 0x0000F728},
        {Qt::Key_Home, meta | shift, "", 0x0006F729},
        {Qt::Key_End, none, "", 0x0000F72B},
        {Qt::Key_PageUp, none, "", 0x0000F72C},
        {Qt::Key_PageDown, none, "", 0x0000F72D},
        // Keys that type control characters.
        {Qt::Key_Return, none, "\r", 0x0000000D},
        {Qt::Key_Return, shift, "\r", 0x0002000D},
        {Qt::Key_Return, alt, "\r", 0x0008000D},
        {Qt::Key_Enter, keypad, "\r", 0x00000003},
        {Qt::Key_Backspace, none, "\b", 0x0000007F},
        {Qt::Key_Backspace, ctrl, "\x7f", 0x0010007F},
        {Qt::Key_Tab, none, "\t", 0x00000009},
        {Qt::Key_Backtab, shift, "", 0x00020009},
        {Qt::Key_Tab, meta, "\t", 0x00040009},
        {Qt::Key_Backtab, meta | shift, "", 0x00060009},
        {Qt::Key_Escape, none, "\x1b", 0x0000001B},
        {Qt::Key_Space, none, " ", 0x00000020},
        {Qt::Key_Space, ctrl, " ", 0x00100020},
        // Nothing typed: modifiers alone, dead keys.
        {Qt::Key_Shift, shift, "", 0},
        {Qt::Key_Control, ctrl, "", 0},
        {Qt::Key_Meta, meta, "", 0},
        {Qt::Key_Alt, alt, "", 0},
        {Qt::Key_Dead_Acute, none, "", 0},
        {Qt::Key_unknown, none, "", 0},
        {Qt::Key_unknown, none, "\u00e9", 0x000000E9},
        // AltGr is no modifier of the core: the typed character stands alone.
        {Qt::Key_At, Qt::GroupSwitchModifier, "@", 0x00000040},
    };
    for (const key_case& c : cases) {
        EXPECT_EQ(jup_key_code(c.key, c.modifiers, c.text), c.code)
            << std::hex << "key 0x" << c.key << " modifiers 0x" << c.modifiers.toInt()
            << " expected 0x" << c.code;
    }
}

TEST(key_translation_test, event_form_reads_key_modifiers_and_text)
{
    const QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03");
    EXPECT_EQ(jup_key_code(copy), 0x00100063u);
    const QKeyEvent typed(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, "!");
    EXPECT_EQ(jup_key_code(typed), 0x00020021u);
}

class recording_processor : public wyn::wyn_processor {
public:
    void run_command(wyn::wyn_action action, const wyn::wyn_run_details&,
                     std::shared_ptr<wyn::command::wyn_command_context>) override
    {
        actions.push_back(static_cast<int>(action));
    }
    std::vector<int> actions;
};

// Common keys of a Linux keyboard reach the actions the key tables give them.
TEST(key_translation_test, linux_keys_reach_their_actions)
{
    struct row {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int action;  // 0: not used
    };
    const std::vector<row> rows = {
        {Qt::Key_Return, none, "\r", 4},
        {Qt::Key_Backspace, none, "\b", 5},
        {Qt::Key_Delete, none, "\x7f", 19},
        {Qt::Key_Backspace, ctrl, "\x7f", 19},
        {Qt::Key_A, ctrl, "\x01", 29},
        {Qt::Key_A, ctrl | shift, "\x01", 30},
        {Qt::Key_T, ctrl, "\x14", 43},
        {Qt::Key_T, ctrl | shift, "\x14", 40},
        {Qt::Key_W, ctrl, "\x17", 44},
        {Qt::Key_Equal, ctrl, "=", 32},
        {Qt::Key_Tab, none, "\t", 26},
        {Qt::Key_Tab, meta, "\t", 45},
        {Qt::Key_Backtab, meta | shift, "", 46},
        {Qt::Key_1, meta, "1", 28},
        {Qt::Key_3, ctrl | meta, "3", 52},
        {Qt::Key_F5, none, "", 15},
        {Qt::Key_F6, alt, "", 22},
        {Qt::Key_Down, alt, "", 10},
        {Qt::Key_Q, meta, "q", 24},  // quick search
        {Qt::Key_Enter, keypad, "\r", 0},
        {Qt::Key_C, ctrl, "\x03", 0},  // the panel's clipboard, not an action
        {Qt::Key_Tab, ctrl, "\t", 0},
    };
    jup_test::test_registry services;
    recording_processor recorder;
    wyn::wyn_keyboard_manager manager(recorder);
    manager.init();
    for (const row& r : rows) {
        recorder.actions.clear();
        const bool used = manager.process_key(jup_key_code(r.key, r.modifiers, r.text), true);
        EXPECT_EQ(used, r.action != 0) << std::hex << "key 0x" << r.key;
        if (used) {
            ASSERT_EQ(recorder.actions.size(), 1u);
            EXPECT_EQ(recorder.actions[0], r.action) << std::hex << "key 0x" << r.key;
        }
    }
}

}  // namespace
