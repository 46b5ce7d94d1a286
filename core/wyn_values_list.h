// Most-recently-used lists of the options store (masks, texts, servers).
#pragma once

#include <string>

namespace wyn {

// Puts `value` in front of the list under `key`, drops the first equal entry (exact
// comparison) and writes the list back cut to `max` entries. An empty value is recorded like
// any other. Main thread.
void update_values_list(const std::string& key, const std::string& value, unsigned max);

}  // namespace wyn
