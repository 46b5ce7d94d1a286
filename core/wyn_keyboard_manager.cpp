/*
 * Reads the scheme from the options at start-up, where any number but 2 gives `keyboard_scheme_1`,
 * and stores each change there.
 */
#include "core/wyn_keyboard_manager.h"

namespace wyn {

void wyn_keyboard_manager::init()
{
    const int scheme = get_services()->options.get_value_int("keyboard_scheme", 1);
    scheme_ = scheme == 2 ? keyboard_scheme_2 : keyboard_scheme_1;
}

void wyn_keyboard_manager::set_scheme(wyn_keyboard_scheme scheme)
{
    scheme_ = scheme;
    get_services()->options.set_value_int("keyboard_scheme", scheme);
}

}  // namespace wyn
