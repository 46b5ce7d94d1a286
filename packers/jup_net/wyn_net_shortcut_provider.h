// The network places provider: saved server connections, kept in the options under
// "net_connections" with their passwords in the keyring, and the live sessions of servers
// that are not saved. It is also the "inet.shortcut" service through which the host's connect
// command tests and saves a server URL. Main thread, except where a comment says otherwise.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "core/settings/wyn_keyring.h"
#include "packers/jup_net/wyn_net_shortcut.h"
#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_net_shortcut_service.h"

namespace wyn::net {

class wyn_net_filesystem;

inline constexpr const char* c_net_connections_key = "net_connections";

class wyn_net_shortcut_provider final : public wyn_shortcut_provider,
                                        public wyn_net_shortcut_service {
public:
    // `keyring` may be empty: passwords are then kept for the run only.
    wyn_net_shortcut_provider(std::shared_ptr<wyn_net_filesystem> filesystem,
                              std::shared_ptr<wyn_keyring> keyring);

    void add_shortcuts(wyn_shortcut_list& out) override;
    int get_rank() const override { return 400; }
    unsigned get_flags() const override { return 1; }
    std::string get_name() const override;
    int get_type() const override { return provider_network; }
    std::shared_ptr<wyn_shortcut_face> new_shortcut(void* parent_window,
                                                    const wyn_rect& rect) override;
    bool edit_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut, void* parent_window,
                       const wyn_rect& rect) override;
    bool delete_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut) override;
    // Connects with the password from the keyring, or asked through `handler` when there is
    // none (status need_password at the network command place; abort or retry with the
    // password as property 300). False when the question was answered abort.
    bool connect(std::shared_ptr<wyn_shortcut_face> shortcut, wyn_call_type call_type,
                 wyn_error_handler& handler) override;

    bool is_shortuct_exists(const std::string& url) override;
    bool add_shortcut_url(const std::string& url) override;

    // The first saved connection whose path equals `url` exactly.
    std::shared_ptr<wyn_net_shortcut> get_shortcut_by_url(const std::string& url) const;
    // The record to connect a saved connection with, its password filled from the keyring
    // or asked for (see `connect`). False on abort. Any thread.
    bool get_connect_info(const wyn_net_shortcut& shortcut, wyn_error_handler& handler,
                          wyn_net_server_info& info);
    bool is_path_online(const std::string& path) const;

    // Writes every saved connection (the subtree is replaced), without any form of a
    // password this version stored.
    void store();
    // Replaces the list by what the options hold; moves old stored passwords to the keyring.
    void load();

    const std::list<std::shared_ptr<wyn_net_shortcut>>& connections() const { return connections_; }

private:
    std::shared_ptr<wyn_net_shortcut> find_saved(const wyn_shortcut_face* shortcut) const;
    // Keeps the connection's password in the keyring (or drops the item when it has none).
    void keep_password(const wyn_net_shortcut& shortcut);
    void forget_password(const wyn_net_shortcut& shortcut);
    bool keyring_available();

    std::list<std::shared_ptr<wyn_net_shortcut>> connections_;
    std::shared_ptr<wyn_net_filesystem> filesystem_;
    std::shared_ptr<wyn_keyring> keyring_;
};

}  // namespace wyn::net
