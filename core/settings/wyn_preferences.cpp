/*
 * Keeps the hidden-files choice in memory: init loads it from the options, and the setter changes
 * memory and options together.
 */
#include "core/settings/wyn_preferences.h"

namespace wyn {

namespace {
const char* const c_show_hidden_key = "preferences.show_hidden_files";
}

bool wyn_preferences::init()
{
    show_hidden_files_ = options_.get_value_bool(c_show_hidden_key, false);
    return true;
}

void wyn_preferences::set_show_hidden_files(bool show)
{
    show_hidden_files_ = show;
    options_.set_value_bool(c_show_hidden_key, show);
}

}  // namespace wyn
