// Qt key events to the core's key codes: the character in bits 0 to 15 and the modifier
// flags Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000.
#pragma once

#include <QString>
#include <Qt>

#include <cstdint>

class QKeyEvent;

// Qt's Ctrl stands for Command, Alt for Option and Meta (the Super key) for Control.
// Function, arrow and editing keys use the private-use characters from U+F700 on. Returns 0
// for a key without a character (a modifier pressed alone, a dead key).
std::uint32_t jup_key_code(const QKeyEvent& event);
std::uint32_t jup_key_code(int qt_key, Qt::KeyboardModifiers modifiers, const QString& text);

// The modifier flags of the core's key codes for Qt's modifiers (a key's or a click's).
std::uint32_t jup_modifier_flags(Qt::KeyboardModifiers modifiers);

// The desktop's text of a core key code ("Ctrl+Shift+T", "F5"); empty for a code without a
// key of its own. For menus that show a key the keyboard manager handles.
QString jup_key_text(std::uint32_t code);
