#include "core/services/wyn_filesystem_man.h"

#include "core/services/wyn_main_thread.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_plugin.h"

namespace wyn {

namespace {

// Loading order, which is also the routing order after the local file system.
const char* const c_plugin_names[] = {"jup7z", "jup_net", "jup_ios", "jup_social"};
const char* const c_plugin_suffix = ".so";

}  // namespace

wyn_filesystem_man::wyn_filesystem_man(std::shared_ptr<wyn_filesystem> local)
    : local_(std::move(local))
{
    if (local_)
        filesystems_.push_back(local_);
}

void wyn_filesystem_man::add_filesystem(std::shared_ptr<wyn_filesystem> filesystem)
{
    if (filesystem)
        filesystems_.push_back(std::move(filesystem));
}

void wyn_filesystem_man::set_plugin_dir(std::string dir)
{
    plugin_dir_ = std::move(dir);
}

std::shared_ptr<wyn_filesystem> wyn_filesystem_man::get_by_path(const std::string& path,
                                                                wyn_error_handler& handler)
{
    for (const auto& fs : filesystems_)
        if (fs->is_path_accepted(path))
            return fs;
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

void wyn_filesystem_man::init()
{
    check_main_thread("file-system plug-ins loading");
    const std::string dir = plugin_dir_ ? *plugin_dir_ : path_api::get_exec_dir();
    // Without an absolute folder the loader would search its own path for the names, and
    // could run whatever library of that name it finds there.
    if (dir.empty() || dir.front() != c_path_separator) {
        WYN_LOG(0) << "file system plugins are not loaded: the program's folder is unknown";
        return;
    }
    for (const char* name : c_plugin_names)
        if (auto fs = load_plugin(dir, name))
            filesystems_.push_back(std::move(fs));
}

void wyn_filesystem_man::process_idle()
{
    check_main_thread("file systems' idle");
    for (const auto& fs : filesystems_)
        fs->on_idle();
}

std::shared_ptr<wyn_filesystem> wyn_filesystem_man::load_plugin(const std::string& dir,
                                                                const std::string& name)
{
    const std::string library = path_api::append_path(dir, name, "") + c_plugin_suffix;
    // A missing or broken library is logged by the lookup; one without the entry is not ours.
    auto entry = reinterpret_cast<wyn_create_plugin_proc>(
        path_api::get_proc_address(library, c_wyn_proc_name));
    if (!entry)
        return {};

    wyn_filesystem_plugin_arg arg{local_, get_services(), wyn_log::instance_ptr()};
    std::shared_ptr<wyn_filesystem> out;
    // The entry reports its own failures and answers 1003; the answer adds nothing to `out`.
    // Anything that still escapes must not stop the program from starting.
    try {
        entry(&arg, out);
    } catch (const wyn_exception& e) {
        process_wyn_exception(e, false);
        return {};
    } catch (const std::exception& e) {
        process_std_exception(e);
        return {};
    }
    return out;
}

}  // namespace wyn
