/*
 * Keeps the providers of shortcuts in one list, highest rank first, and lets them fill a shortcut
 * list in that order. The base provider turns down creating, editing, deleting and connecting with
 * an empty or false result, so a provider overrides just what it supports.
 */
#include "core/services/wyn_shortcut_man.h"

#include <algorithm>

#include "wyn_path_api.h"

namespace wyn {

wyn_shortcut::wyn_shortcut(std::string path, std::string caption,
                           wyn_shortcut_provider& provider)
    : wyn_shortcut(std::move(path), std::move(caption), 0, provider)
{
}

wyn_shortcut::wyn_shortcut(std::string path, std::string caption, unsigned flags,
                           wyn_shortcut_provider& provider)
    : wyn_shortcut_face(provider), path_(std::move(path)), caption_(std::move(caption)),
      flags_(flags)
{
}

std::shared_ptr<wyn_shortcut_face> wyn_shortcut_provider::new_shortcut(void*, const wyn_rect&)
{
    return {};
}

bool wyn_shortcut_provider::edit_shortcut(std::shared_ptr<wyn_shortcut_face>, void*,
                                          const wyn_rect&)
{
    return false;
}

bool wyn_shortcut_provider::delete_shortcut(std::shared_ptr<wyn_shortcut_face>)
{
    return false;
}

bool wyn_shortcut_provider::connect(std::shared_ptr<wyn_shortcut_face>, wyn_call_type,
                                    wyn_error_handler&)
{
    return false;
}

int find_preselected(const std::vector<std::string>& paths, const std::string& path)
{
    int best = -1;
    std::size_t best_size = 0;
    for (std::size_t row = 0; row < paths.size(); ++row) {
        const std::string& place = paths[row];
        // The strict comparison keeps the first of equally long places and passes over empty ones.
        // For "/home/a/b" among "/", "/home" and "/home/a", the best row moves from 0 to 1 to 2.
        if (place.size() > best_size && path_api::is_path_within(path, place)) {
            best = static_cast<int>(row);
            best_size = place.size();
        }
    }
    return best;
}

void wyn_shortcut_man::register_provider(std::shared_ptr<wyn_shortcut_provider> provider)
{
    const int rank = provider->get_rank();
    // Finds the first entry of lower rank and inserts before it, so equal ranks keep their order
    // of registration: a new 5 joins 9, 5, 1 between 5 and 1.
    const auto lower = std::find_if(providers_.begin(), providers_.end(),
                                    [rank](const auto& entry) { return entry.first < rank; });
    providers_.insert(lower, {rank, std::move(provider)});
}

void wyn_shortcut_man::get_shortcuts(wyn_shortcut_list& out)
{
    for (const auto& entry : providers_)
        entry.second->add_shortcuts(out);
}

wyn_shortcut_provider_list wyn_shortcut_man::get_list() const
{
    wyn_shortcut_provider_list list;
    for (const auto& entry : providers_)
        list.push_back(entry.second);
    return list;
}

}  // namespace wyn
