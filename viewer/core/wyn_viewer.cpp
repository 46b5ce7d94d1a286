/*
 * Connects the plug-in to its host and forwards the host's calls. create_viewer_plugin fills two
 * process-wide pointers, first the viewer and then its user interface, and view_file later probes
 * a file before handing it to that interface. Until the interface is attached, view_file returns
 * false and process_idle does nothing.
 */
#include "viewer/core/wyn_viewer.h"

#include <cassert>

#include "viewer/core/wyn_viewer_data_source.h"
#include "wyn_log.h"

namespace wyn::viewer {

std::shared_ptr<wyn_viewer> g_viewer;
std::shared_ptr<wyn_viewer_ui> g_viewer_ui;

wyn_viewer& viewer()
{
    assert(g_viewer);
    return *g_viewer;
}

std::shared_ptr<wyn_viewer_ui>* viewer_ui()
{
    return &g_viewer_ui;
}

void wyn_viewer::process_idle()
{
    if (g_viewer_ui) g_viewer_ui->process_idle();
}

bool wyn_viewer::view_file(const std::string& path, const wyn_view_file_params& params)
{
    if (!g_viewer_ui) return false;
    // Probing first means that no window is requested for a file that cannot be read.
    if (!wyn_viewer_data_source::test_open_operation(path)) return false;
    return g_viewer_ui->view_file(path, params);
}

}  // namespace wyn::viewer

extern "C" __attribute__((visibility("default"))) int create_viewer_plugin(
    wyn::wyn_bundle_plugin_arg* arg, std::shared_ptr<wyn::wyn_viewer_plugin>& out)
{
    using namespace wyn::viewer;
    wyn::get_services_insance() = arg->services;
    wyn::wyn_log::instance_ptr() = arg->log;
    try {
        WYN_LOG(2) << "Viewer plugin loaded";
        g_viewer = std::make_shared<wyn_viewer>();
        out = g_viewer;
        // g_viewer is already set here, so viewer() works while the interface is being built.
        attach_viewer_ui();
        return 0;
    } catch (const wyn::wyn_exception& e) {
        wyn::process_wyn_exception(e, false);
    } catch (const std::exception& e) {
        wyn::process_std_exception(e);
    }
    return wyn::status_error_internal;
}
