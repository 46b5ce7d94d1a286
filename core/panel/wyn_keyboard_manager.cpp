/*
 * Turns key codes into panel commands through one lookup table. Setting a scheme rebuilds the
 * table from that scheme's list and the common list; process_key then finds a key's action in it
 * and hands the action to the processor. Bindings with the top bit set belong to a second lookup,
 * which the caller of process_key can allow or forbid. key_of_action reads the same lists
 * backwards, from an action to a key, and needs no manager for it.
 */
#include "core/panel/wyn_keyboard_manager.h"

#include <initializer_list>
#include <utility>

#include "core/panel/wyn_action_keys.h"
#include "core/services/wyn_main_thread.h"

namespace wyn {

namespace {

using entry = std::pair<const std::uint32_t, wyn_action>;
using enum wyn_action;

const std::initializer_list<entry> c_scheme_2_keys = {
    {0x8010F701, open_object},  // Command+Down
    {0x8010F700, open_parent},  // Command+Up
    {0x8000000D, open_parent},  // Return
    {0x00000020, preview_file},  // Space
};

const std::initializer_list<entry> c_scheme_1_keys = {
    {0x8000000D, open_object},  // Return
    {0x8000007F, open_parent},  // Backspace
};

// Entries without the top bit match at the first lookup, even when the caller forbids the second.
// Those with it need allow_second: 0x00100061 is not found as it stands, but becomes 0x80100061
// and gives select_all.
const std::initializer_list<entry> c_common_keys = {
    {0x0010F704, choose_drive_left},  // Command+F1
    {0x0010F705, choose_drive_right},  // Command+F2
    {0x8010007F, delete_files},  // Command+Backspace
    {0x8000F728, delete_files},  // forward delete
    {0x0008000D, change_files_attr},  // Option+Return
    {0x8002000D, open_deep},  // Shift+Return
    {0x8010F702, open_left},  // Command+Left
    {0x8010F703, open_right},  // Command+Right
    {0x001000DC, open_root},  // Command+U+00DC
    {0x80100061, select_all},  // Command+a
    {0x80120061, select_invert},  // Command+Shift+a
    {0x80100073, select_single},  // Command+s
    {0x8010003D, select_group},  // Command+=
    {0x8010002B, select_group},  // Command++
    {0x0010006D, compare_dirs},  // Command+m
    {0x0012006D, compare_dirs_hide_same},  // Command+Shift+m
    {0x80100064, choose_drive},  // Command+d
    {0x8010006B, connect},  // Command+k
    {0x8008F701, visited_dirs},  // Option+Down
    {0x80100065, unmount_volume},  // Command+e
    {0x80100066, find_files},  // Command+f
    {0x80100067, search_activate},  // Command+g
    {0x80100072, reload},  // Command+r
    {0x0010006E, create_directory},  // Command+n
    {0x00120074, run_terminal},  // Command+Shift+t
    {0x00040009, action_activate_next_tab},  // Control+Tab
    {0x00060009, action_activate_prev_tab},  // Control+Shift+Tab
    {0x00100074, action_create_tab},  // Command+t
    {0x00100077, action_delete_tab},  // Command+w
    {0x0000F704, show_about},  // F1
    {0x0000F705, options},  // F2
    {0x0010002C, options},  // Command+,
    {0x0000F708, copy_files},  // F5
    {0x0008F708, pack_files},  // Option+F5
    {0x0000F709, move_files},  // F6
    {0x0008F709, rename_files},  // Option+F6
    {0x0000F70A, create_directory},  // F7
    {0x0000F70B, delete_files},  // F8
    {0x00000009, activate_view},  // Tab
    {0x00040031, list_view},  // Control+1
    {0x00040032, brief_view},  // Control+2
    {0x00100075, check_update},  // Command+u
    {0x0000F706, preview_file},  // F3
    {0x0000F707, view_file},  // F4
    {0x00100069, directory_stat},  // Command+i
    {0x00100062, action_bookmark_list},  // Command+b
    {0x00180062, action_bookmark_add},  // Command+Option+b
    {0x00140031, action_sort_by_name},  // Command+Control+1
    {0x00140032, action_sort_by_ext},  // Command+Control+2
    {0x00140033, action_sort_by_size},  // Command+Control+3
    {0x00140034, action_sort_by_time},  // Command+Control+4
};

// Control with an upper-case letter and nothing else types into the panel's quick search.
bool is_quick_search_key(std::uint32_t marked)
{
    // The whole upper half must match, so any further modifier rules the key out. Control with "A"
    // arrives as 0x00040041 and passes, while adding Shift gives 0x00060041 and fails.
    const std::uint32_t character = marked & 0xFFFF;
    return (marked >> 16) == ((c_key_second_table | c_key_control) >> 16) && character >= 'A' &&
           character <= 'Z';
}

}  // namespace

void wyn_keyboard_manager::init()
{
    const int scheme = get_services()->options.get_value_int("keyboard_scheme", 1);
    // Loading uses the variant that does not store, so starting up does not write the option back.
    set_scheme_no_store(static_cast<wyn_keyboard_scheme>(scheme));
}

void wyn_keyboard_manager::set_scheme(wyn_keyboard_scheme scheme)
{
    set_scheme_no_store(scheme);
    get_services()->options.set_value_int("keyboard_scheme", scheme);
}

void wyn_keyboard_manager::set_scheme_no_store(wyn_keyboard_scheme scheme)
{
    // Insertion keeps an entry that already exists, so without this the old scheme's Return
    // binding would survive the switch.
    table_.clear();
    scheme_ = scheme;
    // The scheme's own keys go in first and would therefore win over a common binding of the same
    // key. Any scheme value other than keyboard_scheme_2 gets the first scheme's keys.
    table_.insert(scheme == keyboard_scheme_2 ? c_scheme_2_keys : c_scheme_1_keys);
    table_.insert(c_common_keys);
}

// Answers 0 when no key is bound. Among several the smallest code wins, so a key without the top
// bit beats one with it: delete_files has 0x8010007F, 0x8000F728 and 0x0000F70B, and the answer is
// 0x0000F70B (F8). The result can still carry the top bit, as with open_parent under the first
// scheme.
std::uint32_t key_of_action(wyn_keyboard_scheme scheme, wyn_action action)
{
    std::uint32_t found = 0;
    for (const auto* keys : {scheme == keyboard_scheme_2 ? &c_scheme_2_keys : &c_scheme_1_keys,
                             &c_common_keys})
        for (const auto& [key, bound] : *keys)
            if (bound == action && (found == 0 || key < found)) found = key;
    return found;
}

// True means that a command was started, whatever came of it; false leaves the key to the caller's
// next handler.
bool wyn_keyboard_manager::process_key(std::uint32_t key, bool allow_second)
{
    check_main_thread("key");
    std::uint32_t passed_key = key;
    wyn_action action{};
    if (auto it = table_.find(key); it != table_.end()) {
        action = it->second;
    } else {
        if (!allow_second)
            return false;
        passed_key = key | c_key_second_table;
        // The table is asked before the quick search, so a binding for Control with a capital
        // letter would take precedence over typing.
        if (auto marked = table_.find(passed_key); marked != table_.end())
            action = marked->second;
        else if (is_quick_search_key(passed_key))
            action = search_append;
        else
            return false;
    }
    // An action with the value zero counts as no binding, and the key stays unhandled.
    if (static_cast<int>(action) == 0)
        return false;
    // The command receives the code that matched, including the second-table mark when the second
    // lookup found it.
    processor_.run_command(action, wyn_run_details{passed_key, false}, {});
    return true;
}

}  // namespace wyn
