// Which key runs an action: the keyboard manager's tables read the other way round, for the
// menus that show each item's key.
#pragma once

#include <cstdint>

#include "wyn_faces.h"

namespace wyn {

// The key that runs `action` in `scheme` (the lowest code of its keys, so a plain function
// key before a combination); 0 when no key does.
std::uint32_t key_of_action(wyn_keyboard_scheme scheme, wyn_action action);

}  // namespace wyn
