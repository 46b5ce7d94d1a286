// The network plug-in's named service "inet.shortcut": whether a saved connection exists for
// an address, and adding one.
#pragma once

#include <memory>
#include <string>

#include "wyn_faces.h"

namespace wyn::net {

class wyn_net_shortcut_service : public wyn_service_base {
public:
    // True when a saved connection has the address rebuilt from `url` (protocol, user when
    // a password is enabled, host, port). A URL that does not parse matches nothing.
    virtual bool is_shortuct_exists(const std::string& url) = 0;
    // Saves a connection made from `url` unless one exists for its address; true when added.
    virtual bool add_shortcut_url(const std::string& url) = 0;
};

inline constexpr const char* c_net_shortcut_service_name = "inet.shortcut";

// The service of the loaded network plug-in; empty when the plug-in is not loaded.
inline std::shared_ptr<wyn_net_shortcut_service> get_net_shortcut_service()
{
    return std::static_pointer_cast<wyn_net_shortcut_service>(
        get_services()->external_services.find_services(c_net_shortcut_service_name));
}

}  // namespace wyn::net
