// The local entries of the places list: home, the root, hosts that announce file sharing on
// the local network, and the mounted volumes a user may unmount. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/posix/wyn_mounts.h"
#include "wyn_faces.h"

namespace wyn::macos {

// The hosts of the last completed network enumeration.
class wyn_host_browser {
public:
    virtual ~wyn_host_browser() = default;
    // Empty until the first enumeration has completed. Main thread.
    virtual std::vector<std::string> get_hosts() = 0;
};

// A mounted volume as the places list shows it.
struct wyn_volume {
    posix::wyn_mount mount;
    // The file system's label; empty when it has none.
    std::string label;
};

// The mounted volumes with their labels, in mount order.
std::vector<wyn_volume> read_volumes();

class wyn_macos_shortcut_provider : public wyn_shortcut_provider {
public:
    using volume_reader = std::function<std::vector<wyn_volume>()>;

    // `browser` may be null (no hosts); `volumes` reads the mount table.
    explicit wyn_macos_shortcut_provider(std::unique_ptr<wyn_host_browser> browser,
                                         volume_reader volumes = read_volumes);

    // Home, root, one entry per host, then one per unmountable volume (flags 1) captioned
    // with its label (else its mount point's name) and, when different, its type.
    void add_shortcuts(wyn_shortcut_list& out) override;
    std::string get_name() const override;
    int get_type() const override { return provider_local; }

private:
    std::unique_ptr<wyn_host_browser> browser_;
    volume_reader volumes_;
};

}  // namespace wyn::macos
