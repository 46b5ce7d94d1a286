/*
 * Finds the file system for a path by asking the listed ones in order; the first that accepts it
 * wins. Path lookups, the plug-in root test and the idle pass all walk this one list.
 */
#include "core/wyn_filesystem_man.h"

namespace wyn {

wyn_filesystem_man::wyn_filesystem_man(std::shared_ptr<wyn_filesystem> local)
    : local_(std::move(local))
{
    // A null pointer never enters the list, so the loops below call each entry unchecked.
    if (local_)
        filesystems_.push_back(local_);
}

std::shared_ptr<wyn_filesystem> wyn_filesystem_man::get_by_path(const std::string& path,
                                                                wyn_error_handler& handler)
{
    for (const auto& fs : filesystems_)
        if (fs->is_path_accepted(path))
            return fs;
    // If the handler returns instead of throwing, the caller gets a null pointer and has to test
    // for it.
    handler.process_error(wyn_file_exception(status_error_invalid_path, place_find_filesystem,
                                             path, "look_for_filesystem", 0),
                          action_abort | action_skip);
    return {};
}

std::shared_ptr<wyn_filesystem> wyn_filesystem_man::get_by_path(const std::string& path,
                                                                std::shared_ptr<wyn_file>& file,
                                                                wyn_error_handler& handler)
{
    auto fs = get_by_path(path, handler);
    // When no file system accepts the path, file keeps the value it came with.
    if (fs)
        file = fs->create_file_by_path(path, handler);
    return fs;
}

bool wyn_filesystem_man::is_plugin_root(const std::string& path, bool deep, std::string& root)
{
    for (const auto& fs : filesystems_)
        if (fs->is_root_path(path, deep, root))
            return true;
    return false;
}

void wyn_filesystem_man::init() {}

void wyn_filesystem_man::process_idle()
{
    for (const auto& fs : filesystems_)
        fs->on_idle();
}

}  // namespace wyn
