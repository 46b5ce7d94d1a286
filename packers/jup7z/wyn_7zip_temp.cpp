/*
 * Keeps each entry's first bytes in memory and the overflow in a spill file, and hands out streams
 * over them. Creating a stream registers a fresh buffer under the entry's path; opening an
 * existing path puts another stream on the same buffer. Streams count themselves in users, and
 * on_idle drops the buffers nobody counts on. Buffers are shared, so one erased from the map lives
 * on until its last stream goes. The store's lock guards the map and the name counter, each
 * buffer's own lock its bytes, size and attributes.
 */
#include "packers/jup7z/wyn_7zip_temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/posix/wyn_run_marks.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::path_api {

std::string get_temp_dir()
{
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return dir;
    return "/tmp";
}

}  // namespace wyn::path_api

namespace wyn::zip {

namespace {
constexpr unsigned c_default_chunk = 65536;
}  // namespace

wyn_7zip_temp_buffer::wyn_7zip_temp_buffer(std::string spill_path, wyn_error_handler& handler)
    : handler_(handler), spill_path_(std::move(spill_path))
{
}

wyn_7zip_temp_buffer::~wyn_7zip_temp_buffer()
{
    // A descriptor exists only once a write has gone past the memory block; without one there is
    // no file to remove.
    if (spill_fd_ != -1) {
        ::close(spill_fd_);
        ::unlink(spill_path_.c_str());
    }
}

// Throws whatever the handler answers, so callers need no exit path after it. It runs with the
// buffer's lock held: the handler must not call back into this buffer, as the mutex is not
// recursive.
void wyn_7zip_temp_buffer::spill_failure(int error, const char* operation)
{
    const wyn_file_exception e(status_error_write_data_fault, place_write, spill_path_,
                               operation, static_cast<unsigned>(error));
    handler_.process_error(e, action_abort);
    throw e;
}

void wyn_7zip_temp_buffer::read_at(std::uint64_t offset, std::string& chunk, unsigned max)
{
    const std::uint64_t want = max == 0 ? c_default_chunk : max;
    std::lock_guard lock(mutex_);
    chunk.clear();
    if (offset >= size_) return;
    // Cannot wrap around, since offsets at or past the end have already returned.
    std::uint64_t count = std::min(want, size_ - offset);
    if (offset < c_memory_size) {
        // With offset 0xFFFF0 and 100 bytes wanted, 16 are left in the block, so 16 are returned
        // and the caller's next read starts at spill position 0.
        count = std::min(count, c_memory_size - offset);
        chunk.assign(memory_, offset, count);
        return;
    }
    if (spill_fd_ == -1) return;
    chunk.resize(count);
    std::size_t done = 0;
    while (done < count) {
        // The position is passed explicitly, so streams sharing the descriptor do not disturb one
        // another. Spill position 0 is entry offset c_memory_size.
        const ssize_t n = ::pread(spill_fd_, chunk.data() + done, count - done,
                                  static_cast<off_t>(offset - c_memory_size + done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The file may end before the recorded size; the chunk is then trimmed to what was read.
        if (n == 0) break;
        const int error = errno;
        chunk.clear();
        const wyn_file_exception e(status_error_read_data_fault, place_read, spill_path_,
                                   "temp_fs/read", static_cast<unsigned>(error));
        handler_.process_error(e, action_abort);
        throw e;
    }
    chunk.resize(done);
}

void wyn_7zip_temp_buffer::write_at(std::uint64_t offset, const std::string& data)
{
    std::lock_guard lock(mutex_);
    std::size_t taken = 0;
    if (offset < c_memory_size && !data.empty()) {
        // The whole block is allocated and zeroed at the first write into it, so a write that
        // starts further in leaves zeros before it and replace always finds its position inside
        // the string.
        if (memory_.empty()) memory_.assign(c_memory_size, '\0');
        taken = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), c_memory_size - offset));
        memory_.replace(offset, taken, data, 0, taken);
        size_ = std::max(size_, offset + taken);
    }
    // Covers data that fitted in memory and also empty data, which neither grows the entry nor
    // creates a spill file.
    if (taken == data.size()) return;
    if (spill_fd_ == -1) {
        // The folder is ours alone; a name found there anyway is removed, never followed.
        if (::unlink(spill_path_.c_str()) != 0 && errno != ENOENT)
            spill_failure(errno, "temp_fs/create_spill");
        // O_EXCL makes the open fail if the name is taken again after the unlink, and O_CLOEXEC
        // keeps the descriptor out of programs started with exec.
        spill_fd_ = ::open(spill_path_.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (spill_fd_ == -1) spill_failure(errno, "temp_fs/create_spill");
    }
    // A write of 100 bytes at 0xFFFF0 puts 16 in memory; start is then 0x100000 and the other 84
    // go to spill position 0.
    const std::uint64_t start = offset + taken;
    std::size_t done = taken;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(spill_fd_, data.data() + done, data.size() - done,
                                   static_cast<off_t>(start - c_memory_size + (done - taken)));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so it is reported as a full disk.
        spill_failure(n == 0 ? ENOSPC : errno, "temp_fs/write_spill");
    }
    // The maximum, because rewriting bytes in the middle must not shorten the entry. The spilled
    // part counts only after all of it is written.
    size_ = std::max<std::uint64_t>(size_, offset + data.size());
}

void wyn_7zip_temp_buffer::set_size(std::uint64_t size)
{
    std::lock_guard lock(mutex_);
    size_ = size;
}

std::uint64_t wyn_7zip_temp_buffer::size() const
{
    std::lock_guard lock(mutex_);
    return size_;
}

std::uint32_t wyn_7zip_temp_buffer::get_native_attr() const
{
    std::lock_guard lock(mutex_);
    return native_attributes_;
}

wyn_time wyn_7zip_temp_buffer::get_mtime() const
{
    std::lock_guard lock(mutex_);
    return mtime_;
}

void wyn_7zip_temp_buffer::set_native_attributes(std::uint32_t attributes, wyn_time time)
{
    std::lock_guard lock(mutex_);
    native_attributes_ = attributes;
    mtime_ = time;
}

wyn_7zip_temp_stream::wyn_7zip_temp_stream(std::shared_ptr<wyn_7zip_temp_buffer> buffer)
    : buffer_(std::move(buffer))
{
    ++buffer_->users;
}

wyn_7zip_temp_stream::~wyn_7zip_temp_stream()
{
    --buffer_->users;
}

void wyn_7zip_temp_stream::read(std::string& chunk, unsigned max)
{
    buffer_->read_at(position_, chunk, max);
    // Advances by what arrived, not by max, so a read cut short at the end of the memory block
    // resumes at the right byte.
    position_ += chunk.size();
}

void wyn_7zip_temp_stream::write(const std::string& data)
{
    buffer_->write_at(position_, data);
    // Reached only if the write did not throw; after a failure the position is unchanged.
    position_ += data.size();
}

std::uint32_t wyn_7zip_temp_stream::get_native_attr() const
{
    return buffer_->get_native_attr();
}

void wyn_7zip_temp_stream::set_native_attributes(std::uint32_t native, wyn_time modification)
{
    buffer_->set_native_attributes(native, modification);
}

void wyn_7zip_temp_stream::seek(std::int64_t offset, wyn_seek_direction direction)
{
    std::int64_t base = 0;
    switch (direction) {
    case seek_begin: base = 0; break;
    case seek_current: base = static_cast<std::int64_t>(position_); break;
    case seek_end: base = static_cast<std::int64_t>(buffer_->size()); break;
    default: return;
    }
    const std::int64_t target = base + offset;
    // Checked before the cast, which would turn a negative target into a huge offset. From
    // position 10, moving by -4 gives 6, while -11 throws and leaves 10. Targets past the end are
    // accepted.
    if (target < 0)
        throw wyn_file_exception(status_error_invalid_path, place_seek, "", "temp_fs/seek", EINVAL);
    position_ = static_cast<std::uint64_t>(target);
}

std::int64_t wyn_7zip_temp_stream::tell()
{
    return static_cast<std::int64_t>(position_);
}

void wyn_7zip_temp_stream::set_eof()
{
    buffer_->set_size(position_);
}

wyn_7zip_temp::wyn_7zip_temp(std::shared_ptr<wyn_filesystem> host_fs) : host_fs_(std::move(host_fs))
{
    const std::string parent = path_api::get_temp_dir();
    // What runs that were killed left behind goes first.
    posix::remove_ended_private_folders(parent, "temp_jup-");
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards. The prefix must match the one given to the cleanup above, or leftovers would not
    // be found.
    std::string pattern = path_api::append_path(parent, "temp_jup-XXXXXX", "");
    if (::mkdtemp(pattern.data())) {
        ::chmod(pattern.c_str(), 0700);
        posix::mark_private_folder(pattern);
        temp_dir_ = pattern;
    } else {
        // temp_dir_ stays empty here, which tells the destructor that there is no folder to
        // remove.
        WYN_LOG(0) << "warning: temporary folder not made: " << print::print_path(pattern)
                   << ", errno = " << errno;
    }
    WYN_LOG(2) << "create temp directory: " << temp_dir_;
}

wyn_7zip_temp::~wyn_7zip_temp()
{
    {
        // Buffers go before the folder, so those without a live stream close and unlink their
        // spill files first.
        std::lock_guard lock(mutex_);
        buffers_.clear();
    }
    if (temp_dir_.empty()) return;
    WYN_LOG(2) << "cleanup temp directory: " << temp_dir_;
    // The overload with an error code reports failures there instead of throwing a filesystem
    // error out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(temp_dir_, error);
}

std::string wyn_7zip_temp::create_temp_path(const std::string& ext)
{
    std::uint32_t number;
    {
        std::lock_guard lock(mutex_);
        number = ++counter_;
    }
    char digits[16];
    // Three digits are a minimum, not a limit: 10 gives jupt00a and 4096 gives jupt1000.
    std::snprintf(digits, sizeof digits, "%03x", number);
    const std::string name = "jupt" + std::string(digits) + "." + (ext.empty() ? "tmp" : ext);
    const std::string path = path_api::append_path(temp_dir_, name, "");
    WYN_LOG(2) << "temp path: " << path;
    ::unlink(path.c_str());
    return path;
}

bool wyn_7zip_temp::check_path_exist(const std::string& path)
{
    std::lock_guard lock(mutex_);
    return buffers_.count(path) != 0;
}

void wyn_7zip_temp::delete_file(const std::string& path, wyn_error_handler&)
{
    std::lock_guard lock(mutex_);
    if (buffers_.erase(path)) WYN_LOG(2) << "temp_fs: erase buffer " << print::print_path(path);
}

std::shared_ptr<wyn_stream> wyn_7zip_temp::create_stream(const std::string& path, wyn_file_mode,
                                                         wyn_create_disposition disposition,
                                                         wyn_error_handler& handler)
{
    if (disposition == disposition_create_new || disposition == disposition_create_always) {
        // The spill path is drawn before the lock below is taken, since create_temp_path locks the
        // same mutex and would deadlock inside it.
        auto buffer = std::make_shared<wyn_7zip_temp_buffer>(create_temp_path(""), handler);
        {
            std::lock_guard lock(mutex_);
            // Replaces a buffer already under this path; streams open on the old one keep its
            // data.
            buffers_[path] = buffer;
        }
        return std::make_shared<wyn_7zip_temp_stream>(std::move(buffer));
    }
    if (disposition != disposition_open_existing) return {};
    std::shared_ptr<wyn_7zip_temp_buffer> buffer;
    {
        std::lock_guard lock(mutex_);
        // Copying the pointer under the lock keeps the buffer alive even if another thread erases
        // the entry right after.
        if (auto found = buffers_.find(path); found != buffers_.end()) buffer = found->second;
    }
    if (buffer) return std::make_shared<wyn_7zip_temp_stream>(std::move(buffer));
    const wyn_file_exception e(status_error_invalid_path, place_create, path,
                               "temp_fs/create_Stream", 0);
    // Any answer but abort ends in an empty stream pointer, which callers must check.
    if (handler.process_error(e, action_abort | action_ignore) == action_abort) throw e;
    return {};
}

std::shared_ptr<wyn_file> wyn_7zip_temp::create_file_by_path(const std::string& path,
                                                             wyn_error_handler& handler)
{
    std::shared_ptr<wyn_7zip_temp_buffer> buffer;
    {
        std::lock_guard lock(mutex_);
        if (auto found = buffers_.find(path); found != buffers_.end()) buffer = found->second;
    }
    if (!buffer) {
        handler.process_error(wyn_file_exception(status_error_not_found, place_create, path,
                                                 "create_file_by_path", 0),
                              action_abort | action_skip);
        return {};
    }
    // shared_from_this requires the store itself to be owned by a shared_ptr. Size and time are as
    // of this call; later writes do not update them.
    return std::make_shared<wyn_file>(shared_from_this(), path, buffer->size(), buffer->get_mtime(),
                                      0, 0);
}

std::uint32_t wyn_7zip_temp::get_flags() const
{
    return host_fs_ ? host_fs_->get_flags() : 0;
}

void wyn_7zip_temp::on_idle()
{
    std::lock_guard lock(mutex_);
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        if (it->second->users == 0) {
            WYN_LOG(2) << "temp_fs: release unused buffer " << print::print_path(it->first);
            // erase returns the next element; incrementing the erased iterator would be undefined.
            it = buffers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace wyn::zip
