// The file-system manager: which file system serves a path, and the file-system plug-ins.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wyn_faces.h"

namespace wyn {

// Owns the ordered list of file systems: the local one first, then each plug-in's in
// loading order. The list changes only in `init`, so later readers on any thread need no lock.
class wyn_filesystem_man : public wyn_filesystem_man_face {
public:
    // `local` is the local file system, always first in the list.
    explicit wyn_filesystem_man(std::shared_ptr<wyn_filesystem> local);

    // The folder `init` loads the plug-ins from; by default the executable's folder. An empty
    // folder means "unknown": nothing is loaded.
    void set_plugin_dir(std::string dir);

    // Appends a file system made by the program itself (or a test) to the routing order.
    // Main thread, before any worker asks for a path.
    void add_filesystem(std::shared_ptr<wyn_filesystem> filesystem);

    std::shared_ptr<wyn_filesystem> get_by_path(const std::string& path,
                                                wyn_error_handler& handler) override;
    std::shared_ptr<wyn_filesystem> get_by_path(const std::string& path,
                                                std::shared_ptr<wyn_file>& file,
                                                wyn_error_handler& handler) override;
    bool is_plugin_root(const std::string& path, bool deep, std::string& root) override;
    void init() override;
    void process_idle() override;

    // The file systems in routing order.
    const std::vector<std::shared_ptr<wyn_filesystem>>& filesystems() const
    {
        return filesystems_;
    }

private:
    std::shared_ptr<wyn_filesystem> load_plugin(const std::string& dir, const std::string& name);

    std::shared_ptr<wyn_filesystem> local_;
    std::vector<std::shared_ptr<wyn_filesystem>> filesystems_;
    std::optional<std::string> plugin_dir_;
};

}  // namespace wyn
