/*
 * Changes a local copy of the stored list, then writes it back whole.
 */
#include "core/wyn_values_list.h"

#include <algorithm>
#include <list>

#include "wyn_faces.h"

namespace wyn {

void update_values_list(const std::string& key, const std::string& value, unsigned max)
{
    wyn_options_face& options = get_services()->options;
    std::list<std::string> values;
    options.get_values(key, values);
    auto same = std::find(values.begin(), values.end(), value);
    if (same != values.end()) values.erase(same);
    // With a, b, c stored and `max` 3, b gives b, a, c and d gives d, a, b.
    values.push_front(value);
    options.set_values(key, values, max);
}

}  // namespace wyn
