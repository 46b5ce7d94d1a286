// The file-system manager: which file system serves a path; plug-in loading.
#pragma once

#include <vector>

#include "wyn_faces.h"

namespace wyn {

class wyn_filesystem_man : public wyn_filesystem_man_face {
public:
    // `local` is the local file system, always first in the list.
    explicit wyn_filesystem_man(std::shared_ptr<wyn_filesystem> local);

    std::shared_ptr<wyn_filesystem> get_by_path(const std::string& path,
                                                wyn_error_handler& handler) override;
    std::shared_ptr<wyn_filesystem> get_by_path(const std::string& path,
                                                std::shared_ptr<wyn_file>& file,
                                                wyn_error_handler& handler) override;
    bool is_plugin_root(const std::string& path, bool deep, std::string& root) override;
    void init() override;
    void process_idle() override;

private:
    std::shared_ptr<wyn_filesystem> local_;
    std::vector<std::shared_ptr<wyn_filesystem>> filesystems_;
};

}  // namespace wyn
