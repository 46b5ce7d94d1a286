// The device layer under the iOS plug-in: device events, the connection sequence and the AFC
// calls of one open connection. Two implementations: libimobiledevice, and a fake whose
// devices are folders (for tests, and for trying the program without a device).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wyn::ios {

// AFC result codes (the values libimobiledevice uses).
enum wyn_afc_code : int {
    afc_success = 0,
    afc_unknown_error = 1,
    afc_read_error = 4,
    afc_write_error = 5,
    afc_object_not_found = 8,
    afc_perm_denied = 10,
    afc_not_connected = 11,
    afc_object_exists = 16,
    afc_no_space_left = 18,
    afc_io_error = 20,
    afc_dir_not_empty = 33,
};

// AFC open modes.
constexpr std::uint64_t c_afc_mode_read = 1;
constexpr std::uint64_t c_afc_mode_read_write = 2;
constexpr std::uint64_t c_afc_mode_write_truncate = 3;

using wyn_afc_pairs = std::vector<std::pair<std::string, std::string>>;

// One open AFC connection. Not safe for concurrent use: the connection record serialises
// callers.
class wyn_afc_client {
public:
    virtual ~wyn_afc_client() = default;
    virtual int read_directory(const std::string& path, std::vector<std::string>& names) = 0;
    virtual int get_file_info(const std::string& path, wyn_afc_pairs& info) = 0;
    virtual int get_device_info(wyn_afc_pairs& info) = 0;
    virtual int make_directory(const std::string& path) = 0;
    virtual int remove_path(const std::string& path) = 0;
    virtual int rename_path(const std::string& from, const std::string& to) = 0;
    virtual int file_open(const std::string& path, std::uint64_t mode, std::uint64_t& handle) = 0;
    virtual int file_read(std::uint64_t handle, char* data, std::uint32_t length,
                          std::uint32_t& done) = 0;
    virtual int file_write(std::uint64_t handle, const char* data, std::uint32_t length,
                           std::uint32_t& done) = 0;
    virtual int file_seek(std::uint64_t handle, std::int64_t offset, int whence) = 0;
    virtual int file_tell(std::uint64_t handle, std::uint64_t& position) = 0;
    virtual int file_truncate(std::uint64_t handle, std::uint64_t size) = 0;
    virtual int file_close(std::uint64_t handle) = 0;
};

// The steps of the connection sequence, for the failure's log line.
enum class wyn_connect_step {
    none,
    connect,
    not_paired,
    validate_pairing,
    start_session,
    start_service,
    open_afc,
};

struct wyn_connect_result {
    std::unique_ptr<wyn_afc_client> afc;
    std::string device_name;
    // Where the sequence stopped, and that step's code.
    wyn_connect_step failed_step = wyn_connect_step::none;
    int code = 0;
    // The full-access service was refused and the media area was used instead.
    bool afc2_refused = false;
};

// Device event messages.
constexpr int c_device_added = 1;
constexpr int c_device_removed = 2;
constexpr int c_device_paired = 3;

class wyn_device_backend {
public:
    using event_callback = std::function<void(const std::string& udid, int message)>;
    virtual ~wyn_device_backend() = default;
    // Starts delivering events, on any thread; 0 when subscribed.
    virtual int subscribe(event_callback callback) = 0;
    virtual void unsubscribe() = 0;
    // Runs the connection sequence; never throws.
    virtual wyn_connect_result connect(const std::string& udid) = 0;
};

// The backend the plug-in uses: the fake when JUP_IOS_FAKE_DIR is set, else libimobiledevice.
std::shared_ptr<wyn_device_backend> make_device_backend();
std::shared_ptr<wyn_device_backend> make_imobiledevice_backend();

}  // namespace wyn::ios
