#include "packers/jup_net/wyn_net_shortcut_provider.h"

#include "packers/jup_net/wyn_net_filesystem.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net {

wyn_net_shortcut_provider::wyn_net_shortcut_provider(
    std::shared_ptr<wyn_net_filesystem> filesystem)
    : filesystem_(std::move(filesystem))
{
}

void wyn_net_shortcut_provider::load() {}

void wyn_net_shortcut_provider::add_shortcuts(wyn_shortcut_list&) {}

bool wyn_net_shortcut_provider::is_shortuct_exists(const std::string&)
{
    return false;
}

void wyn_net_shortcut_provider::add_shortcut_url(const std::string& url)
{
    WYN_LOG(1) << "net: connections are not saved: " << wyn::print::print_path(url);
}

}  // namespace wyn::net
