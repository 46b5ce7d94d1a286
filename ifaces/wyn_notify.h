// Files-changed notices: what travels through the registry's files-changed signal.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace wyn::notify {

enum wyn_notify_kind : std::int32_t {
    notify_created = 0,
    notify_changed = 1,
    notify_removed = 2,
    notify_refresh_all = 3,
    notify_current_dir_changed = 4,
    notify_reload = 5,
};

struct wyn_notify_info {
    std::list<std::string> paths;
    std::int32_t kind = notify_changed;
    std::uint32_t view_id = 0;
};

}  // namespace wyn::notify
