// The viewer service: loads the viewer and preview plug-ins on first use.
#pragma once

#include "wyn_faces.h"

namespace wyn {

class wyn_viewer_plugin {
public:
    virtual ~wyn_viewer_plugin() = default;
    virtual void process_idle() = 0;
    virtual bool view_file(const std::string& path, const wyn_view_file_params& params) = 0;
};

class wyn_preview_plugin {
public:
    virtual bool preview_file(const std::string& path, const std::list<std::string>& selection,
                              const wyn_preview_file_params& params) = 0;
    virtual ~wyn_preview_plugin() = default;
};

class wyn_log;

// The argument record of a plug-in bundle's entry.
struct wyn_bundle_plugin_arg {
    wyn_service* services;
    wyn_log* log;
};

using wyn_create_viewer_plugin_proc = int (*)(wyn_bundle_plugin_arg*,
                                              std::shared_ptr<wyn_viewer_plugin>&);
using wyn_create_preview_plugin_proc = int (*)(wyn_bundle_plugin_arg*,
                                               std::shared_ptr<wyn_preview_plugin>&);

// Each plug-in is tried at most once per run; one that cannot be loaded is logged once and
// its feature then does nothing.
class wyn_viewer_stub : public wyn_viewer_face {
public:
    explicit wyn_viewer_stub(wyn_system_face& system);
    ~wyn_viewer_stub() override;

    void process_idle() override;
    void view_file(const std::string& path) override;
    void preview_file(const std::string& path, const std::list<std::string>& selection) override;

private:
    std::shared_ptr<wyn_viewer_plugin> get_viewer_plugin();
    std::shared_ptr<wyn_preview_plugin> get_preview_plugin();

    std::shared_ptr<wyn_viewer_plugin> viewer_;
    std::shared_ptr<wyn_preview_plugin> preview_;
    wyn_system_face& system_;
    bool viewer_tried_ = false;
    bool preview_tried_ = false;
};

}  // namespace wyn
