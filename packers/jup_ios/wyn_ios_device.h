// Attached iOS devices: one connection record per device, and the places-list provider that
// keeps them.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "packers/jup_ios/wyn_ios_backend.h"
#include "wyn_faces.h"

namespace wyn::ios {

extern const char* const c_wyn_ios_prefix;

// One attached device. The AFC connection is used by the main thread and by command threads
// at once and closed by a detach or an unmount: every use goes through `with_afc`, under the
// record's lock, and finds out there whether the connection is still open.
class wyn_ios_device_connection {
public:
    explicit wyn_ios_device_connection(std::string udid);
    ~wyn_ios_device_connection();

    // Runs the connection sequence and logs each failing step; true when open.
    bool connect(wyn_device_backend& backend);
    void close();

    // Runs `use` with the open connection under the lock and answers its result, or
    // answers false without running it when the connection is closed.
    bool with_afc(const std::function<void(wyn_afc_client&)>& use);
    bool is_open();

    const std::string& udid() const { return udid_; }
    // The shown name (made unique among the devices) and the name in paths ("/" as "_").
    std::string name() const;
    std::string path_name() const;
    // The device's own name, before it was made unique.
    const std::string& device_name() const { return device_name_; }
    void set_unique_name(std::string name);

private:
    std::mutex mutex_;
    std::unique_ptr<wyn_afc_client> afc_;
    std::string udid_;
    std::string device_name_;
    mutable std::mutex name_mutex_;
    std::string name_;
};

std::string print_afc_error(int code);
std::string print_connection(const std::shared_ptr<wyn_ios_device_connection>& record);

class wyn_ios_shortcut_provider
    : public wyn_shortcut_provider,
      public std::enable_shared_from_this<wyn_ios_shortcut_provider> {
public:
    explicit wyn_ios_shortcut_provider(std::shared_ptr<wyn_device_backend> backend);
    ~wyn_ios_shortcut_provider() override;

    void add_shortcuts(wyn_shortcut_list& out) override;
    int get_rank() const override { return 480; }
    std::string get_name() const override { return "iOS filesystem"; }
    int get_type() const override { return provider_ios; }

    // Subscribes; events then reach the main thread through the traverse queue.
    void attach_listener();
    void detach_listener();

    std::shared_ptr<wyn_ios_device_connection> get_connection_by_device_name(std::string name);
    // Main thread: handles one device event.
    void on_device_notify(const std::string& udid, int message);

private:
    std::shared_ptr<wyn_device_backend> backend_;
    bool subscribed_ = false;
    // Changed on the main thread only; read from any thread under the lock.
    std::mutex mutex_;
    std::list<std::shared_ptr<wyn_ios_device_connection>> connections_;
};

class wyn_ios_shortcut : public wyn_shortcut_face {
public:
    wyn_ios_shortcut(wyn_shortcut_provider& provider,
                     std::shared_ptr<wyn_ios_device_connection> connection)
        : wyn_shortcut_face(provider), connection_(std::move(connection))
    {
    }
    std::string get_path() const override { return c_wyn_ios_prefix + connection_->path_name(); }
    std::string get_caption() const override { return connection_->name(); }
    unsigned get_flags() const override { return 1; }
    const std::string& udid() const { return connection_->udid(); }

private:
    std::shared_ptr<wyn_ios_device_connection> connection_;
};

}  // namespace wyn::ios
