// Small rules shared by the parts of the panel model.
#pragma once

#include "wyn_file.h"
#include "wyn_formatter.h"

namespace wyn::context_detail {

// The sort attributes a panel keeps an order for; compression is shown, never sorted by.
inline bool is_valid_sort_attribute(int attribute)
{
    return attribute >= static_cast<int>(attribute_name) &&
           attribute <= static_cast<int>(attribute_date);
}

inline bool is_parent_entry(const wyn_file& file)
{
    const auto dir_parent = file_flag_directory | file_flag_parent;
    return (file.flags & dir_parent) == dir_parent;
}

}  // namespace wyn::context_detail
