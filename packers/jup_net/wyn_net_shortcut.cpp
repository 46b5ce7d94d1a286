/*
 * Keeps one server record as a host shortcut: builds its addresses, reports its flags and saves it
 * in the host options under a key prefix. The user name is stored scrambled. A password found in
 * the options is unscrambled into the record, while its stored text is kept aside; `store` writes
 * that text back unchanged until `set_info` or a failed `load` drops it.
 */
#include "packers/jup_net/wyn_net_shortcut.h"

#include "packers/jup_net/wyn_net_shortcut_provider.h"
#include "packers/jup_net/wyn_net_url.h"

namespace wyn::net {

namespace {

// Reads a scrambled value; text that does not unscramble is taken as empty.
bool read_secret(wyn_options_face& options, const std::string& key, std::string& out)
{
    const std::string stored = options.get_string(key, "ftp");
    return get_services()->security_storage.decrypt({}, stored, out);
}

}  // namespace

wyn_net_shortcut::wyn_net_shortcut(wyn_net_shortcut_provider& provider,
                                   const wyn_net_server_info& info, bool temporary)
    : wyn_shortcut_face(provider), owner_(provider), info_(info), temporary_(temporary)
{
}

std::string wyn_net_shortcut::get_path() const
{
    return url::build(info_.protocol, info_.get_user(), {}, info_.host, info_.port, {}, {});
}

// A temporary shortcut counts as online without asking the provider; any other is looked up by its
// path at each call.
unsigned wyn_net_shortcut::get_flags() const
{
    constexpr unsigned online = shortcut_connected | shortcut_editable | shortcut_deletable;
    constexpr unsigned offline =
        shortcut_editable | shortcut_deletable | shortcut_connectable | shortcut_not_connected;
    if (temporary_) return online;
    return owner_.is_path_online(get_path()) ? online : offline;
}

// Unlike `get_path`, leaves the user out, so two accounts on one host, port and protocol get the
// same service name.
std::string wyn_net_shortcut::keyring_service() const
{
    return url::build(info_.protocol, {}, {}, info_.host, info_.port, {}, {});
}

void wyn_net_shortcut::set_info(const wyn_net_server_info& info)
{
    // Must compare before `info_` is overwritten. A new caption keeps the old stored password; a
    // port changed from 21 to 2121 drops it, as it belonged to the former login.
    if (info.get_password() != info_.get_password() || info.get_user() != info_.get_user() ||
        info.protocol != info_.protocol || info.host != info_.host || info.port != info_.port)
        legacy_password_.clear();
    info_ = info;
}

void wyn_net_shortcut::store(const std::string& key) const
{
    auto& options = get_services()->options;
    auto& storage = get_services()->security_storage;
    options.set_string(key + ".caption", info_.caption);
    options.set_string(key + ".host", info_.host);
    options.set_value_int(key + ".port", info_.port);
    options.set_value_int(key + ".proto", info_.protocol);
    std::string user;
    storage.crypt({}, info_.get_user(), user);
    options.set_string(key + ".user", user);
    // Never the password in `info_`: one set through `set_info` does not reach the options here.
    options.set_string(key + ".password", legacy_password_);
    options.set_value_bool(key + ".enable_password", info_.enable_password);
    options.set_value_bool(key + ".use_ssl", info_.enable_ssl);
}

bool wyn_net_shortcut::load(const std::string& key)
{
    auto& options = get_services()->options;
    info_.caption = options.get_string(key + ".caption", "unknown");
    info_.host = options.get_string(key + ".host", "unknown");
    info_.port = static_cast<std::uint16_t>(options.get_value_int(key + ".port", 21));
    info_.protocol = static_cast<wyn_net_protocol>(options.get_value_int(key + ".proto", 1));
    info_.enable_password = options.get_value_bool(key + ".enable_password", true);
    info_.enable_ssl = options.get_value_bool(key + ".use_ssl", false);
    // The result is held back, so a user name that fails to unscramble still lets the password
    // load.
    const bool user_ok = read_secret(options, key + ".user", info_.user);
    // An empty value is the form of this version: the password is in the keyring.
    legacy_password_ = options.get_string(key + ".password", "ftp");
    info_.password.clear();
    bool password_ok = true;
    if (!legacy_password_.empty())
        password_ok =
            get_services()->security_storage.decrypt({}, legacy_password_, info_.password);
    // Text that failed to unscramble is forgotten, so the next `store` overwrites it with an empty
    // value.
    if (!password_ok) legacy_password_.clear();
    return user_ok && password_ok;
}

}  // namespace wyn::net
