/*
 * Looks up the two time limits in the options at each call, with a built-in default for each, and
 * creates the libssh2 state once, on demand.
 */
#include "packers/jup_net/wyn_net_transport.h"

#include "wyn_faces.h"

namespace wyn::net {

namespace {

std::chrono::milliseconds option_ms(const char* key, int def)
{
    int value = def;
    if (wyn_service* services = get_services_insance())
        value = services->options.get_value_int(key, def);
    // Zero or a negative option falls back to the default: -5 for the read limit gives 60000 ms.
    return std::chrono::milliseconds(value > 0 ? value : def);
}

}  // namespace

std::chrono::milliseconds wyn_net_transport::connect_timeout() const
{
    return option_ms(c_connect_timeout_key, c_default_connect_timeout_ms);
}

std::chrono::milliseconds wyn_net_transport::read_timeout() const
{
    return option_ms(c_read_timeout_key, c_default_read_timeout_ms);
}

void wyn_net_transport::use_ssh()
{
    std::call_once(ssh_once_, [this] { ssh_library_.emplace(); });
}

}  // namespace wyn::net
