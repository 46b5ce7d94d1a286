// A device backend whose devices are folders. Tests attach and detach devices from any
// thread and inject failures; with JUP_IOS_FAKE_DIR set, each folder inside it is a device.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "packers/jup_ios/wyn_ios_backend.h"

namespace wyn::ios {

struct wyn_fake_device {
    std::string udid;
    std::string name;
    // The device's file area.
    std::string root;
    // The connection sequence fails at this step with `fail_code`.
    wyn_connect_step fail_step = wyn_connect_step::none;
    int fail_code = -5;
    bool refuse_afc2 = false;
    // The n-th read or write call (counted from 1 over the whole device) fails; 0 never.
    unsigned fail_read_at = 0;
    unsigned fail_write_at = 0;
    // Writing beyond this many bytes in total answers "no space left"; 0: unlimited.
    std::uint64_t capacity = 0;
    // A rename onto an existing name is refused (as some devices do).
    bool rename_refuses_existing = false;
    // Called at the start of each write call with its number; and a pause after each write,
    // as a slow device makes.
    std::function<void(unsigned)> on_write;
    unsigned write_delay_ms = 0;
    // Asked at each write call: true fails it (a device that stops taking writes).
    std::function<bool()> refuse_write;
};

class wyn_fake_backend : public wyn_device_backend {
public:
    // The devices found as folders of `folder` (the device name is the folder name).
    void add_folder_devices(const std::string& folder);

    // Both post the event from the calling thread.
    void attach(const wyn_fake_device& device);
    void detach(const std::string& udid);
    // An event for a device the backend does not know.
    void post(const std::string& udid, int message);

    int subscribe(event_callback callback) override;
    void unsubscribe() override;
    wyn_connect_result connect(const std::string& udid) override;

    // Counters over all of a device's connections.
    struct counters {
        std::atomic<unsigned> reads{0};
        std::atomic<unsigned> writes{0};
        std::atomic<std::uint64_t> written{0};
    };

private:
    std::mutex mutex_;
    event_callback callback_;
    std::map<std::string, wyn_fake_device> devices_;
    std::map<std::string, std::shared_ptr<counters>> counters_;
};

// The fake the plug-in uses when JUP_IOS_FAKE_DIR is set, or a test installed, before the
// plug-in starts; null otherwise.
std::shared_ptr<wyn_fake_backend>& fake_backend_slot();

}  // namespace wyn::ios
