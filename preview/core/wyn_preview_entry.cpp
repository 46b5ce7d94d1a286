// The entry of jup_preview.so, which the viewer service loads on the first preview request.
#include "core/services/wyn_viewer_stub.h"
#include "preview/window/jup_quick_look.h"
#include "wyn_exception.h"
#include "wyn_log.h"

extern "C" __attribute__((visibility("default"))) int create_preview_plugin(
    wyn::wyn_bundle_plugin_arg* arg, std::shared_ptr<wyn::wyn_preview_plugin>& out)
{
    const bool made = wyn::guarded([&] {
        wyn::get_services_insance() = arg->services;
        wyn::wyn_log::instance_ptr() = arg->log;
        WYN_LOG(2) << "Preview plugin loaded";
        out = wyn::preview::create_preview_plugin();
    }, false);
    if (made) return 0;
    out.reset();
    return 1003;
}
