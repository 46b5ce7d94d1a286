// The archive plug-in's only exported symbol.
#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_plugin.h"

// Both process-wide pointers are set before the first log line and before the file system is
// built, as later plug-in code reaches the host through them. Exceptions end here; `out` then
// keeps what the host passed in.
extern "C" __attribute__((visibility("default"))) int create_plugin(
    wyn::wyn_filesystem_plugin_arg* arg, std::shared_ptr<wyn::wyn_filesystem>& out)
{
    try {
        wyn::get_services_insance() = arg->services;
        wyn::wyn_log::instance_ptr() = arg->log;
        WYN_LOG(2) << "7zip plugin started";
        out = std::make_shared<wyn::zip::wyn_7zip_filesystem>(arg->host_filesystem);
        return 0;
    } catch (const wyn::wyn_exception& e) {
        wyn::process_wyn_exception(e, false);
    } catch (const std::exception& e) {
        wyn::process_std_exception(e);
    } catch (...) {
    }
    return wyn::status_error_internal;
}
