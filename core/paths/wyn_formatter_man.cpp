/*
 * Builds one shared object per column attribute and lends it out as a raw pointer, so a borrower
 * such as the sort predicate must not outlive the manager.
 */
#include "core/paths/wyn_formatter_man.h"

#include "core/paths/wyn_formatters.h"

namespace wyn {

wyn_formatter_man::wyn_formatter_man()
    : formatters_{std::make_shared<wyn_formatter_name>(), std::make_shared<wyn_formatter_ext>(),
                  std::make_shared<wyn_formatter_size>(), std::make_shared<wyn_formatter_attr>(),
                  std::make_shared<wyn_formatter_date>(),
                  std::make_shared<wyn_formatter_filename>(),
                  std::make_shared<wyn_formatter_compression>()}
{
}

wyn_formatter* wyn_formatter_man::get_formatter(wyn_attribute attribute)
{
    // The ids differ, so the list's order does not matter; an attribute without a match throws
    // instead of giving null.
    for (const auto& formatter : formatters_)
        if (formatter->get_id() == attribute)
            return formatter.get();
    throw wyn_exception(status_error_internal,
                        "can't get formatter by index: " +
                            std::to_string(static_cast<unsigned>(attribute)));
}

}  // namespace wyn
