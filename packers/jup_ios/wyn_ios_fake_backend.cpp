/*
 * Plays attached devices out of plain folders: file calls on a client become POSIX calls on paths
 * below the device's root, and errno is answered as an AFC code. The backend keeps devices and
 * counters by udid under one mutex; attach, detach and post copy the subscriber's callback under
 * it and run it after letting go. A client from connect holds its own copy of the device and a
 * share of the counters, so it goes on working after a detach. The last functions choose which
 * backend the program gets.
 */
#include "packers/jup_ios/wyn_ios_fake_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace wyn::ios {

namespace {

// Whatever has no case of its own becomes afc_io_error, including the EBADF of a seek on an
// unknown handle.
int afc_code_of(int error)
{
    switch (error) {
    case ENOENT: return afc_object_not_found;
    case EEXIST: return afc_object_exists;
    case EACCES:
    case EPERM: return afc_perm_denied;
    case ENOSPC: return afc_no_space_left;
    case ENOTEMPTY: return afc_dir_not_empty;
    default: return afc_io_error;
    }
}

class fake_afc_client : public wyn_afc_client {
public:
    fake_afc_client(wyn_fake_device device, std::shared_ptr<wyn_fake_backend::counters> counters)
        : device_(std::move(device)), counters_(std::move(counters))
    {
    }
    // Descriptors of handles the caller never closed end with the connection.
    ~fake_afc_client() override
    {
        for (const auto& [handle, fd] : files_) ::close(fd);
    }

    int read_directory(const std::string& path, std::vector<std::string>& names) override
    {
        // Names are appended as readdir gives them, "." and ".." included; the caller has to drop
        // those two.
        DIR* dir = ::opendir(full(path).c_str());
        if (!dir) return afc_code_of(errno);
        while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
        return afc_success;
    }

    int get_file_info(const std::string& path, wyn_afc_pairs& info) override
    {
        struct stat st {};
        // lstat describes a link itself and not its target; with stat the S_IFLNK answer below
        // could not occur.
        if (::lstat(full(path).c_str(), &st) != 0) return afc_code_of(errno);
        const char* format = S_ISDIR(st.st_mode) ? "S_IFDIR" : S_ISLNK(st.st_mode) ? "S_IFLNK"
                                                                                 : "S_IFREG";
        info.emplace_back("st_size", std::to_string(st.st_size));
        info.emplace_back("st_blocks", std::to_string(st.st_blocks));
        info.emplace_back("st_nlink", std::to_string(st.st_nlink));
        info.emplace_back("st_ifmt", format);
        const std::int64_t seconds = st.st_mtim.tv_sec;
        // The date goes out as unsigned nanoseconds since 1970: 10 s and 5 ns become 10000000005.
        // An earlier date has no such form, so the key is left out.
        if (seconds >= 0)
            info.emplace_back("st_mtime",
                              std::to_string(static_cast<std::uint64_t>(seconds) * 1000000000ull +
                                             static_cast<std::uint64_t>(st.st_mtim.tv_nsec)));
        return afc_success;
    }

    int get_device_info(wyn_afc_pairs& info) override
    {
        // Without a capacity the device claims 64 GiB, 68719476736 bytes. Free space is the total
        // less all bytes ever written, held at 0 because the unsigned difference would wrap.
        const std::uint64_t total = device_.capacity ? device_.capacity : 64ull << 30;
        const std::uint64_t used = counters_->written.load();
        info.emplace_back("Model", "FakePhone1,1");
        info.emplace_back("FSTotalBytes", std::to_string(total));
        info.emplace_back("FSFreeBytes", std::to_string(used < total ? total - used : 0));
        info.emplace_back("FSBlockSize", "4096");
        return afc_success;
    }

    int make_directory(const std::string& path) override
    {
        // A name already taken counts as success even when it is a file, so a caller that cares
        // must look first.
        if (::mkdir(full(path).c_str(), 0755) != 0 && errno != EEXIST) return afc_code_of(errno);
        return afc_success;
    }

    int remove_path(const std::string& path) override
    {
        const std::string target = full(path);
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return afc_code_of(errno);
        // As lstat does not follow links, a link to a folder is unlinked and the folder stays.
        // rmdir takes empty folders only; a full one answers afc_dir_not_empty.
        const int result = S_ISDIR(st.st_mode) ? ::rmdir(target.c_str()) : ::unlink(target.c_str());
        return result == 0 ? afc_success : afc_code_of(errno);
    }

    int rename_path(const std::string& from, const std::string& to) override
    {
        struct stat st {};
        // Without this switch the POSIX rename below replaces an existing file in one step. With
        // it the caller has to remove the old entry and rename again.
        if (device_.rename_refuses_existing && ::lstat(full(to).c_str(), &st) == 0)
            return afc_object_exists;
        return std::rename(full(from).c_str(), full(to).c_str()) == 0 ? afc_success
                                                                       : afc_code_of(errno);
    }

    int file_open(const std::string& path, std::uint64_t mode, std::uint64_t& handle) override
    {
        // A mode not named below opens for reading. Read-write creates a missing file but keeps
        // existing content; only the truncating mode empties it.
        int flags = O_RDONLY;
        if (mode == c_afc_mode_read_write) flags = O_RDWR | O_CREAT;
        if (mode == c_afc_mode_write_truncate) flags = O_WRONLY | O_CREAT | O_TRUNC;
        const int fd = ::open(full(path).c_str(), flags | O_CLOEXEC, 0644);
        if (fd == -1) return afc_code_of(errno);
        // Handles count up from 1 and are not reused within a client, so 0 stays free to mean "not
        // open".
        handle = ++last_handle_;
        files_[handle] = fd;
        return afc_success;
    }

    int file_read(std::uint64_t handle, char* data, std::uint32_t length,
                  std::uint32_t& done) override
    {
        done = 0;
        // The count runs over all connections of the device and includes failing calls: with
        // fail_read_at 3 the third call fails and a retry, being the fourth, goes through.
        const auto count = ++counters_->reads;
        if (device_.fail_read_at && count == device_.fail_read_at) return afc_read_error;
        const int fd = fd_of(handle);
        if (fd == -1) return afc_unknown_error;
        const ssize_t n = ::read(fd, data, length);
        if (n < 0) return afc_code_of(errno);
        // A count of 0 together with success is the end of the file.
        done = static_cast<std::uint32_t>(n);
        return afc_success;
    }

    int file_write(std::uint64_t handle, const char* data, std::uint32_t length,
                   std::uint32_t& done) override
    {
        done = 0;
        // The call is counted and on_write runs before any failure is decided, so a test can
        // change the device's state from the callback and have this same call see it.
        const auto count = ++counters_->writes;
        if (device_.on_write) device_.on_write(count);
        if (device_.write_delay_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(device_.write_delay_ms));
        if (device_.fail_write_at && count == device_.fail_write_at) return afc_write_error;
        if (device_.refuse_write && device_.refuse_write()) return afc_write_error;
        const int fd = fd_of(handle);
        if (fd == -1) return afc_unknown_error;
        // Only what still fits is written: with a capacity of 1000 and 900 bytes used, a write of
        // 300 becomes one of 100, and the next call answers afc_no_space_left.
        if (device_.capacity) {
            const std::uint64_t used = counters_->written.load();
            if (used >= device_.capacity) return afc_no_space_left;
            length = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(length, device_.capacity - used));
        }
        // Writes at most half a mebibyte per call, so callers see short writes.
        length = std::min<std::uint32_t>(length, 512 * 1024);
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) return afc_code_of(errno);
        done = static_cast<std::uint32_t>(n);
        // Counts the bytes really taken. Deleting or truncating a file gives nothing back.
        counters_->written += done;
        return afc_success;
    }

    int file_seek(std::uint64_t handle, std::int64_t offset, int whence) override
    {
        // The whence values 0, 1 and 2 go to lseek as they come: start, current position, end.
        return ::lseek(fd_of(handle), offset, whence) == -1 ? afc_code_of(errno) : afc_success;
    }

    int file_tell(std::uint64_t handle, std::uint64_t& position) override
    {
        const off_t at = ::lseek(fd_of(handle), 0, SEEK_CUR);
        if (at == -1) return afc_code_of(errno);
        position = static_cast<std::uint64_t>(at);
        return afc_success;
    }

    int file_truncate(std::uint64_t handle, std::uint64_t size) override
    {
        return ::ftruncate(fd_of(handle), static_cast<off_t>(size)) == 0 ? afc_success
                                                                          : afc_code_of(errno);
    }

    int file_close(std::uint64_t handle) override
    {
        // Closing a handle twice finds no entry the second time and answers afc_unknown_error, so
        // a reused descriptor number is not closed by mistake.
        const auto found = files_.find(handle);
        if (found == files_.end()) return afc_unknown_error;
        ::close(found->second);
        files_.erase(found);
        return afc_success;
    }

private:
    std::string full(const std::string& path) const
    {
        // "a" and "/a" both become root + "/a"; an empty path becomes the root with a slash.
        return path.empty() || path[0] != '/' ? device_.root + "/" + path : device_.root + path;
    }
    int fd_of(std::uint64_t handle) const
    {
        const auto found = files_.find(handle);
        return found == files_.end() ? -1 : found->second;
    }

    wyn_fake_device device_;
    std::shared_ptr<wyn_fake_backend::counters> counters_;
    std::map<std::uint64_t, int> files_;
    std::uint64_t last_handle_ = 0;
};

}  // namespace

// Adds to the devices without posting events; a later subscribe announces them. A folder that
// cannot be opened adds none.
void wyn_fake_backend::add_folder_devices(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::lock_guard lock(mutex_);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        const std::string root = folder + "/" + name;
        // stat follows links here, so a link to a folder counts as a device; plain files are
        // passed over.
        if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        wyn_fake_device device;
        device.udid = "fake-" + name;
        device.name = name;
        device.root = root;
        devices_[device.udid] = device;
        counters_[device.udid] = std::make_shared<counters>();
    }
    ::closedir(dir);
}

// Attaching a known udid again replaces the device and starts new counters; clients opened earlier
// keep the old ones.
void wyn_fake_backend::attach(const wyn_fake_device& device)
{
    event_callback callback;
    {
        std::lock_guard lock(mutex_);
        devices_[device.udid] = device;
        counters_[device.udid] = std::make_shared<counters>();
        callback = callback_;
    }
    // The mutex is free by now, as it is not recursive and a callback that calls connect would
    // otherwise block on it. The device is stored first, so such a call finds it.
    if (callback) callback(device.udid, c_device_added);
}

void wyn_fake_backend::detach(const std::string& udid)
{
    event_callback callback;
    {
        std::lock_guard lock(mutex_);
        // The counters stay behind, and clients already handed out keep working on the folder
        // until they are destroyed.
        devices_.erase(udid);
        callback = callback_;
    }
    if (callback) callback(udid, c_device_removed);
}

void wyn_fake_backend::post(const std::string& udid, int message)
{
    event_callback callback;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
    }
    if (callback) callback(udid, message);
}

int wyn_fake_backend::subscribe(event_callback callback)
{
    // The udids are copied so that the callbacks can run without the mutex. A device attached
    // later is announced by attach itself, since callback_ is already set.
    std::vector<std::string> present;
    {
        std::lock_guard lock(mutex_);
        callback_ = callback;
        for (const auto& [udid, device] : devices_) present.push_back(udid);
    }
    // Devices already attached are announced at once, as the device daemon does.
    for (const auto& udid : present) callback(udid, c_device_added);
    return 0;
}

void wyn_fake_backend::unsubscribe()
{
    std::lock_guard lock(mutex_);
    callback_ = nullptr;
}

wyn_connect_result wyn_fake_backend::connect(const std::string& udid)
{
    wyn_connect_result result;
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(udid);
    if (found == devices_.end()) {
        result.failed_step = wyn_connect_step::connect;
        result.code = -3;  // no device
        return result;
    }
    const wyn_fake_device& device = found->second;
    // Set before the failure check, so a failing result carries it too.
    result.afc2_refused = device.refuse_afc2;
    if (device.fail_step != wyn_connect_step::none) {
        result.failed_step = device.fail_step;
        result.code = device.fail_code;
        return result;
    }
    // The client copies the device, so a later attach or detach does not change it under way.
    result.afc = std::make_unique<fake_afc_client>(device, counters_[udid]);
    result.device_name = device.name;
    return result;
}

// Handed out by reference so that a test can put its own backend in; the local static exists from
// the first call on.
std::shared_ptr<wyn_fake_backend>& fake_backend_slot()
{
    static std::shared_ptr<wyn_fake_backend> slot;
    return slot;
}

// An installed fake wins over the environment variable, and that over real devices. An empty
// variable counts as unset.
std::shared_ptr<wyn_device_backend> make_device_backend()
{
    if (auto& fake = fake_backend_slot()) return fake;
    if (const char* folder = std::getenv("JUP_IOS_FAKE_DIR"); folder && *folder) {
        auto fake = std::make_shared<wyn_fake_backend>();
        fake->add_folder_devices(folder);
        return fake;
    }
    return make_imobiledevice_backend();
}

}  // namespace wyn::ios
