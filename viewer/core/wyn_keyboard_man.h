// The key table of the viewer windows: seven window commands.
#pragma once

#include <cstdint>

namespace wyn::viewer {

enum wyn_viewer_command : std::int32_t {
    viewer_command_none = 0,
    viewer_command_close = 1,
    viewer_command_render_menu = 2,
    viewer_command_options_menu = 3,
    viewer_command_find = 4,
    viewer_command_go_to_line = 5,
    viewer_command_encoding_menu = 6,
    viewer_command_copy = 7,
};

class wyn_keyboard_man {
public:
    virtual ~wyn_keyboard_man() = default;

    // The command whose key code equals `key` exactly, modifiers included (Shift-Command-R
    // is not Command-R); 0 when none does. Key codes as the program's key translation makes
    // them: the character in the low 16 bits, Shift 0x20000, Control 0x40000, Option
    // 0x80000, Command 0x100000.
    std::int32_t get_command_by_key(std::uint32_t key) const;
};

}  // namespace wyn::viewer
