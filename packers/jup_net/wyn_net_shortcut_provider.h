// The network places provider and the "inet.shortcut" service through which the host's
// connect command tests and saves a server URL. It lists no saved connections.
#pragma once

#include <memory>
#include <string>

#include "wyn_faces.h"

namespace wyn::net {

class wyn_net_filesystem;

class wyn_net_shortcut_service : public wyn_service_base {
public:
    virtual bool is_shortuct_exists(const std::string& url) = 0;
    virtual void add_shortcut_url(const std::string& url) = 0;
};

class wyn_net_shortcut_provider final : public wyn_shortcut_provider,
                                        public wyn_net_shortcut_service {
public:
    explicit wyn_net_shortcut_provider(std::shared_ptr<wyn_net_filesystem> filesystem);

    // Reads the saved connections from the options.
    void load();

    void add_shortcuts(wyn_shortcut_list& out) override;
    std::string get_name() const override { return "network"; }
    int get_type() const override { return provider_network; }

    bool is_shortuct_exists(const std::string& url) override;
    void add_shortcut_url(const std::string& url) override;

    const std::shared_ptr<wyn_net_filesystem>& filesystem() const { return filesystem_; }

private:
    std::shared_ptr<wyn_net_filesystem> filesystem_;
};

}  // namespace wyn::net
