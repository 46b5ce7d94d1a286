// The entry of jup_preview.so, which the viewer service loads on the first preview request.
#include "core/wyn_viewer_stub.h"
#include "preview/macos/jup_quick_look.h"
#include "wyn_exception.h"
#include "wyn_log.h"

extern "C" __attribute__((visibility("default"))) int create_preview_plugin(
    wyn::wyn_bundle_plugin_arg* arg, std::shared_ptr<wyn::wyn_preview_plugin>& out)
{
    try {
        wyn::get_services_insance() = arg->services;
        wyn::wyn_log::instance_ptr() = arg->log;
        WYN_LOG(2) << "Preview plugin loaded";
        out = wyn::preview::create_preview_plugin();
        return 0;
    } catch (const wyn::wyn_exception& e) {
        wyn::process_wyn_exception(e, false);
    } catch (const std::exception& e) {
        wyn::process_std_exception(e);
    }
    out.reset();
    return 1003;
}
