// A file-system plug-in for tests. Its file system is named after the library file it was
// loaded from, so one build copied under several names tells the copies apart: the copy
// "jup_net.so" serves "jup_net://" paths (and, like every copy, "any://" paths).
#include <dlfcn.h>

#include <thread>

#include "core/services/wyn_main_thread.h"

#include "tests/plugins/stub_filesystem.h"
#include "wyn_defs.h"
#include "wyn_faces.h"
#include "wyn_plugin.h"

namespace {

std::string library_stem()
{
    static const char marker = 0;
    Dl_info info{};
    if (!dladdr(&marker, &info) || !info.dli_fname)
        return "unknown";
    std::string name = info.dli_fname;
    name.erase(0, name.rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int create_plugin(
    wyn::wyn_filesystem_plugin_arg* arg, std::shared_ptr<wyn::wyn_filesystem>& out)
{
    // The core is shared: its process-wide state is the host's before the plug-in sets
    // anything, and the main-thread check answers for the host's threads.
    const bool one_log = wyn::wyn_log::instance_ptr() == arg->log;
    const bool one_registry = wyn::get_services_insance() == arg->services;
    bool worker_is_main = true;
    std::thread([&] { worker_is_main = wyn::is_main_thread(); }).join();
    WYN_LOG(0) << "plugin shares the host's log " << one_log << ", registry " << one_registry
               << "; main thread " << wyn::is_main_thread() << ", worker " << worker_is_main;
    wyn::wyn_log::instance_ptr() = arg->log;
    const std::string name = library_stem();
    const bool host_serves_root =
        arg->host_filesystem && arg->host_filesystem->is_path_accepted("/");
    WYN_LOG(0) << "plugin " << name << " started: host serves / " << host_serves_root
               << ", services " << (arg->services != nullptr);
    out = std::make_shared<jup_test::stub_filesystem>(
        name, std::vector<std::string>{name + "://", "any://"}, true);
    return 0;
}
