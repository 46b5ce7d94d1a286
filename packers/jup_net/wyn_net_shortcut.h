// One saved server connection of the places list, or a temporary one for a live session of
// a server that is not saved. Its password is never written to the options: it lives in the
// keyring, except an old scrambled one that could not move there yet.
#pragma once

#include <string>

#include "wyn_faces.h"
#include "wyn_net_faces.h"

namespace wyn::net {

class wyn_net_shortcut_provider;

class wyn_net_shortcut final : public wyn_shortcut_face {
public:
    wyn_net_shortcut(wyn_net_shortcut_provider& provider, const wyn_net_server_info& info,
                     bool temporary = false);

    // protocol://[user@]host[:port]: the session key of the server, without a password.
    std::string get_path() const override;
    std::string get_caption() const override { return info_.caption; }
    // 7 (connected, editable, deletable) while a session of the path is connected, and
    // always for a temporary connection; else 30 (editable, deletable, connectable, not
    // connected).
    unsigned get_flags() const override;

    const wyn_net_server_info& get_info() const { return info_; }
    // A changed password or key drops the old stored form that was kept for migration.
    void set_info(const wyn_net_server_info& info);
    // Writes the eight values under `key` ("net_connections.0001"); the password value is
    // empty unless an old stored form could not move to the keyring.
    void store(const std::string& key) const;
    // Reads them back; an unreadable user or password is taken as empty (false then).
    bool load(const std::string& key);

    // The old scrambled password as the options held it, kept while no keyring took it.
    const std::string& legacy_password() const { return legacy_password_; }
    void set_legacy_password(const std::string& stored) { legacy_password_ = stored; }
    bool is_temporary() const { return temporary_; }
    void set_temporary(bool temporary) { temporary_ = temporary; }

    // The keyring's names of the connection's password: the server without a login, and
    // the user.
    std::string keyring_service() const;
    std::string keyring_account() const { return info_.get_user(); }

private:
    wyn_net_shortcut_provider& owner_;
    wyn_net_server_info info_;
    std::string legacy_password_;
    bool temporary_;
};

}  // namespace wyn::net
