/*
 * Turns typed text into a file mask: a.txt, which already holds a dot, gets only the star and
 * becomes a.txt*.
 */
#include "core/commands/wyn_search_pattern.h"

namespace wyn::command {

wyn_search_pattern::wyn_search_pattern(const std::string& typed_mask)
    : mask(prepare_path(typed_mask))
{
}

std::string wyn_search_pattern::prepare_path(const std::string& mask)
{
    std::string prepared = mask + "*";
    if (prepared.find('.') == std::string::npos)
        prepared += ".*";
    return prepared;
}

}  // namespace wyn::command
