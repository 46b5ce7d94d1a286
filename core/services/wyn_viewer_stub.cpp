/*
 * Opens files through two plug-ins, one for viewing and one for previewing, that are loaded only
 * when first needed. Each request goes through a getter that makes the single load attempt, then
 * passes the file on with the main window's rectangle. After a failed load the pointer stays empty
 * and the request does nothing. The flags and pointers have no lock, so calls must not overlap.
 */
#include "core/services/wyn_viewer_stub.h"

#include "wyn_log.h"

namespace wyn {

namespace {

wyn_rect main_window_rect()
{
    wyn_rect rect;
    get_services()->dialogs.get_main_window_rect(rect);
    return rect;
}

// Loads `name` and calls its entry `entry_name`, which fills `out`.
template <typename Plugin>
void load_bundle(wyn_system_face& system, const char* name, const char* entry_name,
                 std::shared_ptr<Plugin>& out)
{
    void* handle = system.load_plugin(name);
    if (!handle) {
        WYN_LOG(0) << "unable to load " << name << " plugin";
        return;
    }
    using entry_proc = int (*)(wyn_bundle_plugin_arg*, std::shared_ptr<Plugin>&);
    auto entry = reinterpret_cast<entry_proc>(system.get_plugin_function(handle, entry_name));
    if (!entry) {
        WYN_LOG(0) << "unable to locate " << name << " entry point";
        return;
    }
    // The record lives on the stack, so the pointer given to the entry is good only during the
    // call.
    wyn_bundle_plugin_arg arg{get_services(), wyn_log::instance_ptr()};
    entry(&arg, out);
}

}  // namespace

wyn_viewer_stub::wyn_viewer_stub(wyn_system_face& system) : system_(system) {}

wyn_viewer_stub::~wyn_viewer_stub()
{
    preview_.reset();
    viewer_.reset();
}

void wyn_viewer_stub::process_idle()
{
    // Reads the pointer directly, not through get_viewer_plugin, so that an idle pass does not
    // trigger the load.
    if (viewer_)
        viewer_->process_idle();
}

void wyn_viewer_stub::view_file(const std::string& path)
{
    if (auto viewer = get_viewer_plugin())
        viewer->view_file(path, wyn_view_file_params{main_window_rect()});
}

void wyn_viewer_stub::preview_file(const std::string& path,
                                   const std::list<std::string>& selection)
{
    if (auto preview = get_preview_plugin())
        preview->preview_file(path, selection, wyn_preview_file_params{main_window_rect()});
}

std::shared_ptr<wyn_viewer_plugin> wyn_viewer_stub::get_viewer_plugin()
{
    if (!viewer_tried_) {
        // Set before the load, so that a failed or throwing attempt is not repeated on the next
        // request.
        viewer_tried_ = true;
        load_bundle(system_, "jup_viewer", "create_viewer_plugin", viewer_);
    }
    return viewer_;
}

std::shared_ptr<wyn_preview_plugin> wyn_viewer_stub::get_preview_plugin()
{
    if (!preview_tried_) {
        preview_tried_ = true;
        load_bundle(system_, "jup_preview", "create_preview_plugin", preview_);
    }
    return preview_;
}

}  // namespace wyn
