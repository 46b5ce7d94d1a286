// Viewer options as values, and the key table of the viewer windows over the program's own
// key translation.
#include <QKeyEvent>

#include "core/desktop/jup_key_translation.h"
#include "support/viewer_fixture.h"
#include "viewer/core/wyn_keyboard_man.h"
#include "viewer/core/wyn_viewer_options.h"

namespace {

using namespace wyn::viewer;

// Checks two parts that need no window: the render options, which must behave as plain values, and
// the table that turns a key into a viewer command. Each options case changes a fresh object and
// expects it to differ from the defaults and to equal its own copy. The keys pass through two
// steps, jup_key_code() and then wyn_keyboard_man, so the test fails if one side changes its codes
// without the other.
TEST(viewer_options, defaults_copies_and_equality)
{
    const wyn_render_options defaults;
    EXPECT_EQ(defaults.render_type(), render_type_auto);
    EXPECT_TRUE(defaults.text_options().show_line_numbers());
    EXPECT_FALSE(defaults.text_options().wrap_text());
    EXPECT_EQ(defaults.text_options().line_break(), line_break_none);
    EXPECT_EQ(defaults.text_options().decoder_type(), encoding_auto);
    EXPECT_TRUE(defaults.hex_options().show_address());
    EXPECT_TRUE(defaults.hex_options().show_hex());
    EXPECT_EQ(defaults.hex_options().hex_width(), hex_width_16);

    using change = void (*)(wyn_render_options&);
    struct change_case {
        const char* name;
        change apply;
    };
    // Each case moves one field away from its default, so a comparison that leaves out that field
    // fails under the field's name. A new option needs a case here. The lambdas capture nothing,
    // which lets them convert to the plain function pointer.
    const change_case cases[] = {
        {"render type", [](wyn_render_options& o) { o.set_render_type(render_type_hex); }},
        {"line numbers",
         [](wyn_render_options& o) {
             // This is a copy, so the change reaches the options only through the setter, and the
             // other text options go back as they were.
             auto t = o.text_options();
             t.set_show_line_numbers(false);
             o.set_text_options(t);
         }},
        {"wrap",
         [](wyn_render_options& o) {
             auto t = o.text_options();
             t.set_wrap_text(true);
             o.set_text_options(t);
         }},
        {"line break",
         [](wyn_render_options& o) {
             auto t = o.text_options();
             t.set_line_break(line_break_lf);
             o.set_text_options(t);
         }},
        {"encoding",
         [](wyn_render_options& o) {
             auto t = o.text_options();
             t.set_decoder_type(encoding_utf16_le);
             o.set_text_options(t);
         }},
        {"address",
         [](wyn_render_options& o) {
             auto h = o.hex_options();
             h.set_show_address(false);
             o.set_hex_options(h);
         }},
        {"hex column",
         [](wyn_render_options& o) {
             auto h = o.hex_options();
             h.set_show_hex(false);
             o.set_hex_options(h);
         }},
        {"hex width",
         [](wyn_render_options& o) {
             auto h = o.hex_options();
             h.set_hex_width(hex_width_32);
             o.set_hex_options(h);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wyn_render_options changed;
        EXPECT_TRUE(changed == defaults);
        c.apply(changed);
        EXPECT_TRUE(changed != defaults);
        // The copy must carry the changed field along; a copy that fell back to the default would
        // differ here.
        const wyn_render_options copy = changed;
        EXPECT_TRUE(copy == changed);
    }
}

TEST(viewer_keys, table_over_the_key_translation)
{
    struct key_case {
        const char* name;
        int qt_key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::int32_t command;
    };
    // A command of 0 means that the key does nothing. Modifiers must match exactly: Ctrl+R gives
    // the render menu, but adding Alt or Shift, or dropping Ctrl, gives 0. The text is what the
    // key would type, hence the capital R in the case with Shift.
    const key_case cases[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B)), viewer_command_close},
        {"Shift+Escape", Qt::Key_Escape, Qt::ShiftModifier, QString(QChar(0x1B)), 0},
        {"Ctrl+Escape", Qt::Key_Escape, Qt::ControlModifier, QString(QChar(0x1B)), 0},
        {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, "r", viewer_command_render_menu},
        {"Ctrl+Alt+R", Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, "r", 0},
        {"Ctrl+Shift+R", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "R", 0},
        {"Ctrl+T", Qt::Key_T, Qt::ControlModifier, "t", viewer_command_options_menu},
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, "f", viewer_command_find},
        {"Ctrl+L", Qt::Key_L, Qt::ControlModifier, "l", viewer_command_go_to_line},
        {"Ctrl+E", Qt::Key_E, Qt::ControlModifier, "e", viewer_command_encoding_menu},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "c", viewer_command_copy},
        {"Super+C", Qt::Key_C, Qt::MetaModifier, "c", 0},
        {"plain r", Qt::Key_R, Qt::NoModifier, "r", 0},
    };
    const wyn_keyboard_man keys;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys.get_command_by_key(jup_key_code(c.qt_key, c.modifiers, c.text)), c.command);
    }
    // Passes a code directly, so this checks the table without the translation in front of it.
    EXPECT_EQ(keys.get_command_by_key(0x100052), 0) << "the upper-case letter is another key";
}

}  // namespace
