#include "core/desktop/jup_key_translation.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <optional>

#include "wyn_defs.h"

namespace {

constexpr char16_t c_up_arrow = 0xF700;
constexpr char16_t c_f1 = 0xF704;

// Keys that type no character of their own, or whose text (Backspace types 0x08, Delete
// 0x7F) would be mistaken for another key.
std::optional<char16_t> special_character(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return static_cast<char16_t>(c_f1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Up: return c_up_arrow;
    case Qt::Key_Down: return 0xF701;
    case Qt::Key_Left: return 0xF702;
    case Qt::Key_Right: return 0xF703;
    case Qt::Key_Insert: return 0xF727;
    case Qt::Key_Delete: return 0xF728;
    case Qt::Key_Home: return 0xF729;
    case Qt::Key_End: return 0xF72B;
    case Qt::Key_PageUp: return 0xF72C;
    case Qt::Key_PageDown: return 0xF72D;
    case Qt::Key_Print: return 0xF72E;
    case Qt::Key_ScrollLock: return 0xF72F;
    case Qt::Key_Pause: return 0xF730;
    case Qt::Key_SysReq: return 0xF731;
    case Qt::Key_Menu: return 0xF735;
    case Qt::Key_Clear: return 0xF739;
    case Qt::Key_Select: return 0xF741;
    case Qt::Key_Execute: return 0xF742;
    case Qt::Key_Undo: return 0xF743;
    case Qt::Key_Redo: return 0xF744;
    case Qt::Key_Find: return 0xF745;
    case Qt::Key_Help: return 0xF746;
    case Qt::Key_Return: return 0x000D;
    case Qt::Key_Enter: return 0x0003;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x0009;
    case Qt::Key_Backspace: return 0x007F;
    case Qt::Key_Escape: return 0x001B;
    case Qt::Key_Space: return 0x0020;
    default: return std::nullopt;
    }
}

// Qt names keys that stand for a character by that character (letters in upper case);
// modifiers, media and other named keys lie above the 16-bit range.
bool is_character_key(int key)
{
    return key >= 0x20 && key <= 0xFFFF && key != 0x7F;
}

bool is_ascii_letter(int key)
{
    return key >= 'A' && key <= 'Z';
}

std::uint32_t character_of(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    if (const auto special = special_character(key))
        return *special;
    if (!is_character_key(key)) {
        // A key Qt does not know by name may still have typed something.
        if (key == Qt::Key_unknown && !text.isEmpty() && text.at(0).unicode() >= 0x20 &&
            text.at(0).unicode() != 0x7F)
            return text.at(0).unicode();
        return 0;
    }
    const bool command = modifiers & Qt::ControlModifier;
    const bool control = modifiers & Qt::MetaModifier;
    if (command || control) {
        // The text holds control characters here (Ctrl+C types 0x03): the key tells the
        // character. Command letters are lower case, Shift or not, as the key tables write
        // them; Control letters stay upper case, which types them into the quick search.
        if (is_ascii_letter(key) && command)
            return static_cast<std::uint32_t>(key - 'A' + 'a');
        return static_cast<std::uint32_t>(key);
    }
    // The typed character, with the keyboard layout and Shift applied.
    if (!text.isEmpty()) {
        const char16_t first = text.at(0).unicode();
        if (first >= 0x20 && first != 0x7F)
            return first;
    }
    if (is_ascii_letter(key) && !(modifiers & Qt::ShiftModifier))
        return static_cast<std::uint32_t>(key - 'A' + 'a');
    return static_cast<std::uint32_t>(key);
}

}  // namespace

std::uint32_t jup_key_code(int qt_key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    const std::uint32_t character = character_of(qt_key, modifiers, text);
    if (character == 0)
        return 0;
    return character | jup_modifier_flags(modifiers);
}

std::uint32_t jup_key_code(const QKeyEvent& event)
{
    return jup_key_code(event.key(), event.modifiers(), event.text());
}

std::uint32_t jup_modifier_flags(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= wyn::c_key_shift;
    if (modifiers & Qt::MetaModifier)
        flags |= wyn::c_key_control;
    if (modifiers & Qt::AltModifier)
        flags |= wyn::c_key_option;
    if (modifiers & Qt::ControlModifier)
        flags |= wyn::c_key_command;
    return flags;
}

QString jup_key_text(std::uint32_t code)
{
    const auto character = static_cast<char16_t>(code & 0xFFFF);
    int key = 0;
    if (character >= c_f1 && character < c_f1 + 35) {
        key = Qt::Key_F1 + (character - c_f1);
    } else {
        for (int named : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Insert,
                          Qt::Key_Delete, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                          Qt::Key_PageDown, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backspace,
                          Qt::Key_Escape, Qt::Key_Space})
            if (special_character(named) == character) {
                key = named;
                break;
            }
    }
    if (key == 0 && character > 0x20 && character < 0xF700 && character != 0x7F)
        key = QChar(character).toUpper().unicode();
    if (key == 0)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (code & wyn::c_key_command) modifiers |= Qt::ControlModifier;
    if (code & wyn::c_key_option) modifiers |= Qt::AltModifier;
    if (code & wyn::c_key_control) modifiers |= Qt::MetaModifier;
    if (code & wyn::c_key_shift) modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)))
        .toString(QKeySequence::NativeText);
}
