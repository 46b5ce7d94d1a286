// The entry of jup_ios.so: lists attached iOS devices in the places list and serves their
// file areas as "ios://" paths.
#include "packers/jup_ios/wyn_ios_filesystem.h"
#include "wyn_exception.h"
#include "wyn_log.h"
#include "wyn_plugin.h"

// C linkage keeps the name unmangled and the visibility exports it, so it can be looked up by its
// plain name.
extern "C" __attribute__((visibility("default"))) int create_plugin(
    wyn::wyn_filesystem_plugin_arg* arg, std::shared_ptr<wyn::wyn_filesystem>& out)
{
    using namespace wyn::ios;
    // Exceptions are turned into a return code here, so the host sees a number instead.
    try {
        // Services and log come first, as the steps below use both.
        wyn::get_services_insance() = arg->services;
        wyn::wyn_log::instance_ptr() = arg->log;
        WYN_LOG(2) << "net plugin started";
        WYN_LOG(2) << "add net shortcut provider";
        auto provider = std::make_shared<wyn_ios_shortcut_provider>(make_device_backend());
        provider->attach_listener();
        wyn::get_services()->shortcut_man.register_provider(provider);
        WYN_LOG(2) << "add net filesystem";
        // Shares the provider with the places list, so both work on the same devices.
        out = std::make_shared<wyn_ios_filesystem>(provider);
        return 0;
    } catch (const wyn::wyn_exception& e) {
        wyn::process_wyn_exception(e, false);
    } catch (const std::exception& e) {
        wyn::process_std_exception(e);
    }
    // On failure the host is left with no file system beside the error code.
    out.reset();
    return 1003;
}
