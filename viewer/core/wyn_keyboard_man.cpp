/*
 * Looks a key code up in a fixed table by exact comparison, so a code with one more modifier bit
 * gives `viewer_command_none`.
 */
#include "viewer/core/wyn_keyboard_man.h"

namespace wyn::viewer {

std::int32_t wyn_keyboard_man::get_command_by_key(std::uint32_t key) const
{
    struct entry {
        std::int32_t command;
        std::uint32_t key;
    };
    // 0x100072 is Command (0x100000) plus "r" (0x72); 0x1B is Escape with no modifier.
    static constexpr entry c_keys[] = {
        {viewer_command_close, 0x1B},
        {viewer_command_render_menu, 0x100072},
        {viewer_command_options_menu, 0x100074},
        {viewer_command_find, 0x100066},
        {viewer_command_go_to_line, 0x10006C},
        {viewer_command_encoding_menu, 0x100065},
        {viewer_command_copy, 0x100063},
    };
    for (const auto& e : c_keys)
        if (e.key == key) return e.command;
    return viewer_command_none;
}

}  // namespace wyn::viewer
