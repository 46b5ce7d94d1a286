// The plug-in's one exported entry: builds the network file system and its places provider
// and hands the file system to the host.
#include "packers/jup_net/wyn_net_filesystem.h"
#include "packers/jup_net/wyn_net_shortcut_provider.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_plugin.h"

extern "C" __attribute__((visibility("default"))) int create_plugin(
    wyn::wyn_filesystem_plugin_arg* arg, std::shared_ptr<wyn::wyn_filesystem>& out)
{
    try {
        // The host's services and log are taken over before anything else, since the log lines,
        // the keyring and the registration below depend on them.
        wyn::get_services_insance() = arg->services;
        wyn::wyn_log::instance_ptr() = arg->log;
        WYN_LOG(2) << "net plugin started";
        WYN_LOG(2) << "add net filesystem";
        // Built first because the provider's constructor takes it; init then hands the provider
        // back, as neither can be given the other while both are being constructed.
        auto filesystem = std::make_shared<wyn::net::wyn_net_filesystem>(arg->host_filesystem);
        WYN_LOG(2) << "add net shortcut provider";
        auto provider = std::make_shared<wyn::net::wyn_net_shortcut_provider>(filesystem,
                                                                          wyn::get_keyring());
        filesystem->init(provider);
        provider->load();
        // Registered only after load, so the places list does not get a provider that is still
        // empty.
        wyn::get_services()->shortcut_man.register_provider(provider);
        // Set last: if an earlier step throws, out keeps what the caller passed in.
        out = filesystem;
        return 0;
    } catch (const wyn::wyn_exception& e) {
        wyn::process_wyn_exception(e, false);
    } catch (const std::exception& e) {
        wyn::process_std_exception(e);
    }
    return wyn::status_error_internal;
}
