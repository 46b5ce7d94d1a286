// The viewer's user interface until the viewer windows exist: it logs each request and
// opens nothing.
#include "viewer/core/wyn_viewer.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::viewer {

namespace {

class standin_viewer_ui : public wyn_viewer_ui {
public:
    bool view_file(const std::string& path, const wyn_view_file_params&) override
    {
        WYN_LOG(0) << "viewer: no viewer window for " << print::print_path(path);
        return false;
    }
    void process_idle() override {}
};

}  // namespace

void attach_viewer_ui()
{
    g_viewer_ui = std::make_shared<standin_viewer_ui>();
}

}  // namespace wyn::viewer
