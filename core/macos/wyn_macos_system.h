// The desktop system service: processes, plug-in bundles, version and language.
#pragma once

#include "wyn_faces.h"

namespace wyn::macos {

// Minimal form: the version is known; everything else answers "not available" and logs.
class wyn_macos_system : public wyn_system_face {
public:
    bool lookup_executable(const std::string& name, const std::string& directory,
                           std::string& path, std::string& arguments, int exec_type) override;
    bool create_process(const std::string& command, const std::string& directory,
                        bool in_terminal) override;
    void* load_plugin(const std::string& name) override;
    void* get_plugin_function(void* handle, const std::string& name) override;
    bool get_version_info(wyn_version_info& info) override;
    std::shared_ptr<wyn_thread_state> create_thread_state() override;
    std::shared_ptr<wyn_root_impersonalizator> create_impersonalizator() override;
    std::string get_current_language_suffix() override;
};

}  // namespace wyn::macos
