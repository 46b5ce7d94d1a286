// The viewer plug-in: its entry, the viewer object that the host calls, and the viewer user
// interface that opens the windows.
#pragma once

#include <memory>
#include <string>

#include "core/services/wyn_viewer_stub.h"
#include "viewer/core/wyn_keyboard_man.h"
#include "viewer/core/wyn_viewer_decoder.h"
#include "viewer/core/wyn_viewer_render.h"

namespace wyn::viewer {

// Opens and pumps the viewer windows. Main thread.
class wyn_viewer_ui : public std::enable_shared_from_this<wyn_viewer_ui> {
public:
    virtual ~wyn_viewer_ui() = default;
    // A new window for `path`; false when none was opened.
    virtual bool view_file(const std::string& path, const wyn_view_file_params& params) = 0;
    virtual void process_idle() = 0;
};

class wyn_viewer : public wyn_viewer_plugin {
public:
    void process_idle() override;
    // Opens a window for the file when it can be read; false otherwise (a failure of the
    // file system has been shown to the user then).
    bool view_file(const std::string& path, const wyn_view_file_params& params) override;
    virtual bool init() { return true; }
    virtual void deinit() {}

    wyn_render_man& render_man() { return render_man_; }
    wyn_decoder_man& decoder_man() { return decoder_man_; }
    wyn_keyboard_man& keyboard_man() { return keyboard_man_; }

private:
    wyn_render_man render_man_;
    wyn_decoder_man decoder_man_;
    wyn_keyboard_man keyboard_man_;
};

// Set by the entry for the rest of the process.
extern std::shared_ptr<wyn_viewer> g_viewer;
extern std::shared_ptr<wyn_viewer_ui> g_viewer_ui;

// The viewer object; the entry must have run.
wyn_viewer& viewer();
std::shared_ptr<wyn_viewer_ui>* viewer_ui();
// Makes the user interface of the viewer windows and stores it in `g_viewer_ui`.
void attach_viewer_ui();

}  // namespace wyn::viewer

extern "C" int create_viewer_plugin(wyn::wyn_bundle_plugin_arg* arg,
                                    std::shared_ptr<wyn::wyn_viewer_plugin>& out);
