/*
 * Gives the core fixed answers about the system: no process is started and no plug-in is loaded,
 * while the version comes from constants and the language is English.
 */
#include "core/macos/wyn_macos_system.h"

#include "wyn_log.h"

namespace wyn::macos {

bool wyn_macos_system::lookup_executable(const std::string&, const std::string&, std::string&,
                                         std::string&, int)
{
    return true;
}

bool wyn_macos_system::create_process(const std::string& command, const std::string&, bool)
{
    WYN_LOG(0) << "system: create_process is not available: " << command;
    return false;
}

void* wyn_macos_system::load_plugin(const std::string& name)
{
    WYN_LOG(2) << "system: load_plugin is not available: " << name;
    return nullptr;
}

// As load_plugin hands out only null handles, the handle is ignored here.
void* wyn_macos_system::get_plugin_function(void*, const std::string&)
{
    return nullptr;
}

bool wyn_macos_system::get_version_info(wyn_version_info& info)
{
    // The last field has no constant and is set to 0.
    info = wyn_version_info{JUP_VERSION_MAJOR, JUP_VERSION_MINOR, JUP_VERSION_BUILD, 0};
    return true;
}

// The returned pointer is the sole owner of a new state; nothing is kept here.
std::shared_ptr<wyn_thread_state> wyn_macos_system::create_thread_state()
{
    return std::make_shared<wyn_thread_state>();
}

std::shared_ptr<wyn_root_impersonalizator> wyn_macos_system::create_impersonalizator()
{
    return std::make_shared<wyn_root_impersonalizator>();
}

std::string wyn_macos_system::get_current_language_suffix()
{
    return "en";
}

}  // namespace wyn::macos
