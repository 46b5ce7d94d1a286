// A stand-in of the network plug-in for tests, loaded under the name "jup_net.so". It serves
// "ftp://", "ftps://" and "sftp://" addresses over the local folder named by
// $JUP_TEST_NET_ROOT (any host, any login: "ftp://h/a/b" is ROOT/a/b), registers a provider
// of saved connections (type 1, rank 400) and the "inet.shortcut" service. Every call the
// application makes of them is logged as "net test: ..." (addresses without passwords).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/services/wyn_shortcut_man.h"
#include "tests/plugins/stub_filesystem.h"
#include "wyn_faces.h"
#include "wyn_net_faces.h"
#include "wyn_net_shortcut_service.h"
#include "wyn_path_api.h"
#include "wyn_plugin.h"

namespace {

// The local path of an address: the part after the host, under the root.
std::string local_path(const std::string& root, const std::string& url)
{
    const std::size_t host = url.find("://");
    const std::size_t rest = url.find('/', host == std::string::npos ? 0 : host + 3);
    return rest == std::string::npos ? root : root + url.substr(rest);
}

// Reads go to the application's local file system and come back under the server's address. What
// is not overridden here keeps the stub's empty answer: no streams open, and nothing is made,
// renamed or deleted.
class net_filesystem : public jup_test::stub_filesystem {
public:
    net_filesystem(std::shared_ptr<wyn::wyn_filesystem> host, std::string root)
        : stub_filesystem("net", {"ftp://", "ftps://", "sftp://"}, false),
          host_(std::move(host)),
          root_(std::move(root))
    {
    }

    // Silences the stub, which would log a line on each idle call.
    void on_idle() override {}

    std::shared_ptr<wyn::wyn_file> create_file_by_path(const std::string& path,
                                                       wyn::wyn_error_handler& handler) override
    {
        // A null from the local file system, as after a skipped error, is passed on as null.
        const auto local = host_->create_file_by_path(local_path(root_, path), handler);
        // Entries of a server carry its address without the login's password.
        return local ? wrap(*local, wyn::path_api::strip_url_password(path)) : nullptr;
    }

    void read_directory(const std::string& path, wyn::wyn_file_list& out,
                        wyn::wyn_call_type call_type, wyn::wyn_error_handler& handler,
                        wyn::wyn_shell_face* shell) override
    {
        // Listed into a separate list first, because each path must be rewritten before it joins
        // the caller's list, which is appended to and not cleared.
        wyn::wyn_file_list local;
        host_->read_directory(local_path(root_, path), local, call_type, handler, shell);
        const std::size_t host_end = path.find('/', path.find("://") + 3);
        const std::string base = host_end == std::string::npos ? path : path.substr(0, host_end);
        for (const auto& file : local) {
            // Entries not under the root are left out, since the cut below counts on that prefix.
            // The local parent entry, whose path is just "..", goes this way too.
            if (file->path.compare(0, root_.size(), root_) != 0) continue;
            auto entry = wrap(*file, base + file->path.substr(root_.size()));
            entry->name_offset =
                file->name_offset < 0
                    ? -1
                    : static_cast<std::int32_t>(file->name_offset - root_.size() + base.size());
            out.push_back(entry);
        }
    }

private:
    // The entry names this file system as its owner, not the local one, so calls made through it
    // come back here. shared_from_this() needs the object to be held by a shared_ptr already, as
    // create_plugin does.
    std::shared_ptr<wyn::wyn_file> wrap(const wyn::wyn_file& local, const std::string& path)
    {
        return std::make_shared<wyn::wyn_file>(shared_from_this(), path, local.size,
                                               local.modification_time, local.flags,
                                               local.native_attributes);
    }

    std::shared_ptr<wyn::wyn_filesystem> host_;
    std::string root_;
};

class connection : public wyn::wyn_shortcut_face {
public:
    connection(wyn::wyn_shortcut_provider& provider, wyn::net::wyn_net_server_info info)
        : wyn_shortcut_face(provider), info(std::move(info))
    {
    }
    std::string get_path() const override
    {
        const char* scheme = info.protocol == wyn::net::protocol_sftp   ? "sftp://"
                             : info.protocol == wyn::net::protocol_ftps ? "ftps://"
                                                                        : "ftp://";
        return scheme + info.host + ":" + std::to_string(info.port);
    }
    std::string get_caption() const override { return info.caption; }
    // Connecting turns bit 0 on and bits 3 and 4 off; bits 1 and 2 are set in both states.
    unsigned get_flags() const override { return connected ? 7u : 30u; }

    wyn::net::wyn_net_server_info info;
    // Set by net_provider::connect; nothing in the plug-in resets it.
    bool connected = false;
};

// One object plays both the provider and the service, so both see the same list of saved
// connections.
class net_provider : public wyn::wyn_shortcut_provider, public wyn::net::wyn_net_shortcut_service {
public:
    // Hands out the saved objects themselves, not copies, so a later edit shows in lists given out
    // before.
    void add_shortcuts(wyn::wyn_shortcut_list& out) override
    {
        out.insert(out.end(), saved_.begin(), saved_.end());
    }
    int get_rank() const override { return 400; }
    unsigned get_flags() const override { return 1; }
    std::string get_name() const override { return "Network"; }
    int get_type() const override { return wyn::provider_network; }

    std::shared_ptr<wyn::wyn_shortcut_face> new_shortcut(void* parent,
                                                         const wyn::wyn_rect& rect) override
    {
        WYN_LOG(0) << "net test: new_shortcut";
        wyn::net::wyn_net_server_info info;
        info.protocol = wyn::net::protocol_ftp;
        info.caption = "New FTP Connection";
        // The dialog fills in the preset info; any result but OK returns null and saves nothing.
        if (wyn::get_services()->dialogs.edit_connection(parent, rect, info) != wyn::dlg_result_ok)
            return {};
        auto made = std::make_shared<connection>(*this, info);
        saved_.push_back(made);
        return made;
    }
    bool edit_shortcut(std::shared_ptr<wyn::wyn_shortcut_face> shortcut, void* parent,
                       const wyn::wyn_rect& rect) override
    {
        auto saved = std::dynamic_pointer_cast<connection>(shortcut);
        if (!saved) return false;
        // The dialog works on a copy, so a cancelled edit leaves the saved connection as it was.
        wyn::net::wyn_net_server_info info = saved->info;
        if (wyn::get_services()->dialogs.edit_connection(parent, rect, info) != wyn::dlg_result_ok)
            return false;
        // Changed in place: the object stays the same, which delete_shortcut relies on to find it.
        saved->info = info;
        return true;
    }
    bool delete_shortcut(std::shared_ptr<wyn::wyn_shortcut_face> shortcut) override
    {
        // Compares pointers, not addresses, so of two connections to the same server just the
        // given one goes.
        const auto it = std::find(saved_.begin(), saved_.end(), shortcut);
        if (it == saved_.end()) return false;
        saved_.erase(it);
        return true;
    }
    bool connect(std::shared_ptr<wyn::wyn_shortcut_face> shortcut, wyn::wyn_call_type call_type,
                 wyn::wyn_error_handler&) override
    {
        WYN_LOG(0) << "net test: connect call type " << static_cast<int>(call_type) << " "
                   << shortcut->get_path();
        // No connection is opened. A shortcut of another class is logged and answered with true as
        // well, but has no state to mark. The log line above needs a shortcut that is not null.
        if (auto saved = std::dynamic_pointer_cast<connection>(shortcut)) saved->connected = true;
        return true;
    }

    bool is_shortuct_exists(const std::string& url) override
    {
        return std::any_of(saved_.begin(), saved_.end(),
                           [&](const auto& saved) { return saved->get_path() == url; });
    }
    bool add_shortcut_url(const std::string& url) override
    {
        WYN_LOG(0) << "net test: add_shortcut_url " << wyn::path_api::strip_url_password(url);
        // The list is not changed here, so asking twice with the same new address gives true both
        // times.
        return !is_shortuct_exists(url);
    }

    void add_saved(const std::string& caption, const std::string& host, std::uint16_t port)
    {
        wyn::net::wyn_net_server_info info;
        info.protocol = wyn::net::protocol_ftp;
        info.caption = caption;
        info.host = host;
        info.port = port;
        saved_.push_back(std::make_shared<connection>(*this, info));
    }

private:
    std::vector<std::shared_ptr<connection>> saved_;
};

}  // namespace

// C linkage and default visibility keep the name plain and exported, so a lookup by name in the
// loaded library finds it.
extern "C" __attribute__((visibility("default"))) int create_plugin(
    wyn::wyn_filesystem_plugin_arg* arg, std::shared_ptr<wyn::wyn_filesystem>& out)
{
    const char* root = std::getenv("JUP_TEST_NET_ROOT");
    auto provider = std::make_shared<net_provider>();
    // Added before the provider is registered, so the list already has an entry when the
    // application first asks.
    provider->add_saved("Test server", "127.0.0.1", 21);
    // The cast picks the service base of the object; the registration below takes the same object
    // as a provider.
    arg->services->external_services.register_service(
        std::static_pointer_cast<wyn::net::wyn_net_shortcut_service>(provider),
        wyn::net::c_net_shortcut_service_name);
    arg->services->shortcut_man.register_provider(provider);
    // Without the variable the root is a path not expected to exist, so addresses do not fall on a
    // real folder by accident.
    out = std::make_shared<net_filesystem>(arg->host_filesystem, root ? root : "/nonexistent");
    return 0;
}
