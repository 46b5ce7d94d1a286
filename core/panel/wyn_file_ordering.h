// The panel's sort of a whole listing.
#pragma once

#include <memory>
#include <vector>

#include "wyn_formatter.h"

namespace wyn {

// Sorts `files` into the order of `wyn_compare_items(true, attribute, order)`: the parent
// entry first, directories next, then by the attribute. Each key is computed once per file
// (lower-cased names included), so a listing of n files costs n key builds and O(n log n)
// cheap comparisons. Needs no registry. Files with equal keys go by name: the order is total.
void sort_files(std::vector<std::shared_ptr<wyn_file>>& files, wyn_attribute attribute,
                wyn_sorting_order order);

}  // namespace wyn
