#include "core/posix/wyn_posix_stream.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>

#include "core/posix/wyn_posix_exception.h"
#include "wyn_path_api.h"

namespace wyn::posix {

namespace {

constexpr unsigned c_skip_answers = action_abort | action_skip | action_skip_all;
constexpr unsigned c_open_answers = c_skip_answers | action_retry;
constexpr unsigned c_exists_answers = c_skip_answers | action_overwrite | action_overwrite_all;
constexpr unsigned c_io_answers = action_abort | action_retry | action_skip;
constexpr unsigned c_seek_answers = action_abort | action_skip;

// The process's file-creation mask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t process_umask()
{
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key) {
            if (key == "Umask:") {
                std::string value;
                status >> value;
                return static_cast<mode_t>(std::stoul(value, nullptr, 8));
            }
            status.ignore(4096, '\n');
        }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

int access_flags(wyn_file_mode mode)
{
    return (mode == mode_write || mode == mode_read_write) ? O_RDWR : O_RDONLY;
}

// A name that no other writer picks: hidden, and marked as unfinished.
std::string temporary_name(const std::string& folder)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string name = ".jup-";
    auto value = generator();
    for (int i = 0; i < 12; ++i, value >>= 4) name.push_back(digits[value & 15]);
    name += ".part";
    return folder == "/" ? "/" + name : folder + "/" + name;
}

timespec to_timespec(wyn_time time)
{
    timespec spec{};
    spec.tv_sec = static_cast<time_t>(time.time_since_epoch().count());
    spec.tv_nsec = 0;
    return spec;
}

}  // namespace

wyn_posix_stream::wyn_posix_stream(std::string path, wyn_file_mode mode,
                                   wyn_create_disposition disposition, wyn_error_handler& handler)
    : path_(std::move(path)), handler_(handler)
{
    const bool writes = mode == mode_write || mode == mode_read_write;
    if (writes && disposition != disposition_open_existing)
        open_staged(mode, disposition);
    else
        open_in_place(mode, disposition);
}

wyn_posix_stream::~wyn_posix_stream()
{
    discard();
}

void wyn_posix_stream::discard()
{
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
}

// The answers an open failure offers: an existing target can be overwritten, an existing
// file opened again.
unsigned wyn_posix_stream::open_answers(int error, wyn_create_disposition disposition) const
{
    if (disposition == disposition_open_existing) return c_open_answers;
    return error == EEXIST ? c_exists_answers : c_skip_answers;
}

void wyn_posix_stream::open_in_place(wyn_file_mode mode, wyn_create_disposition requested)
{
    offer_and_retry(handler_, [&](bool overwrite) {
        const auto disposition = overwrite ? disposition_create_always : requested;
        int flags = access_flags(mode) | O_CLOEXEC;
        if (disposition == disposition_create_new)
            flags |= O_CREAT | O_EXCL;
        else if (disposition == disposition_create_always)
            flags |= O_CREAT | O_TRUNC;
        fd_ = disposition == disposition_open_existing ? ::open(path_.c_str(), flags)
                                                       : ::open(path_.c_str(), flags, 0644);
        if (fd_ != -1) return wyn_posix_attempt::done();
        const int error = errno;
        return failed_attempt(error, place_open_file, path_, "open_file",
                              open_answers(error, disposition));
    });
}

void wyn_posix_stream::open_staged(wyn_file_mode mode, wyn_create_disposition requested)
{
    const std::string folder = path_api::folder_of(path_);
    offer_and_retry(handler_, [&](bool overwrite) {
        const auto disposition = overwrite ? disposition_create_always : requested;
        struct stat target {};
        target_existed_ = ::lstat(path_.c_str(), &target) == 0;
        int error = 0;
        if (target_existed_ && disposition == disposition_create_new)
            error = EEXIST;
        else if (target_existed_ && S_ISDIR(target.st_mode))
            error = EISDIR;
        if (error == 0) {
            for (int attempt = 0; attempt < 16; ++attempt) {
                temp_path_ = temporary_name(folder);
                fd_ = ::open(temp_path_.c_str(),
                             access_flags(mode) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd_ != -1 || errno != EEXIST) break;
            }
            if (fd_ != -1) {
                replace_ = disposition == disposition_create_always;
                target_mode_ = S_ISREG(target.st_mode) ? (target.st_mode & 0777) : 0;
                return wyn_posix_attempt::done();
            }
            error = errno;
            temp_path_.clear();
        }
        return failed_attempt(error, place_open_file, path_, "open_file",
                              open_answers(error, disposition));
    });
}

void wyn_posix_stream::read(std::string& chunk, unsigned max)
{
    const unsigned size = (max == 0 || max >= c_default_chunk) ? c_default_chunk : max;
    int error = 0;
    const auto answer = offer_and_retry(handler_, [&](bool) {
        chunk.resize(size);
        for (;;) {
            const ssize_t count = fd_ == -1 ? -1 : ::read(fd_, chunk.data(), size);
            if (count >= 0) {
                chunk.resize(static_cast<std::size_t>(count));
                return wyn_posix_attempt::done();
            }
            error = fd_ == -1 ? EBADF : errno;
            if (error != EINTR) break;
        }
        chunk.clear();
        return failed_attempt(error, place_read, path_, "read_file", c_io_answers);
    });
    if (answer == action_none) return;
    failed_ = true;
    throw wyn_stream_failure(wyn_posix_file_exception(error, place_read, path_, "read_file"));
}

void wyn_posix_stream::write(const std::string& data)
{
    std::size_t done = 0;
    int error = 0;
    const auto answer = offer_and_retry(handler_, [&](bool) {
        while (done < data.size()) {
            const ssize_t count =
                fd_ == -1 ? -1 : ::write(fd_, data.data() + done, data.size() - done);
            if (count > 0) {
                done += static_cast<std::size_t>(count);
                continue;
            }
            error = fd_ == -1 ? EBADF : (count == 0 ? ENOSPC : errno);
            if (error == EINTR) continue;
            return failed_attempt(error, place_write, path_, "write_file", c_io_answers);
        }
        return wyn_posix_attempt::done();
    });
    if (answer == action_none) return;
    failed_ = true;
    throw wyn_stream_failure(wyn_posix_file_exception(error, place_write, path_, "write_file"));
}

std::uint32_t wyn_posix_stream::get_native_attr() const
{
    struct stat status {};
    if (::fstat(fd_, &status) == 0) return static_cast<std::uint16_t>(status.st_mode);
    offer_failure(handler_, errno, place_get_attributes, path_, "get_attr", action_abort);
    return 0;
}

void wyn_posix_stream::set_native_attributes(std::uint32_t native, wyn_time modification)
{
    if (::fchmod(fd_, static_cast<mode_t>(native & 0777)) != 0)
        offer_failure(handler_, errno, place_set_attributes, path_, "set_attr", action_abort);
    attributes_set_ = true;
    if (is_not_a_date_time(modification)) return;
    const timespec times[2] = {{0, UTIME_OMIT}, to_timespec(modification)};
    if (::futimens(fd_, times) != 0)
        offer_failure(handler_, errno, place_set_attributes, path_, "set_time", action_abort);
}

void wyn_posix_stream::seek(std::int64_t offset, wyn_seek_direction direction)
{
    if (::lseek(fd_, static_cast<off_t>(offset), static_cast<int>(direction)) == -1)
        offer_failure(handler_, errno, place_seek, path_, "seek_file", c_seek_answers);
}

std::int64_t wyn_posix_stream::tell()
{
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position != -1) return position;
    const auto answer =
        offer_failure(handler_, errno, place_seek, path_, "tell_file", c_seek_answers);
    return answer == action_skip ? 0 : -1;
}

void wyn_posix_stream::set_eof()
{
    const std::int64_t position = tell();
    if (position < 0) return;
    if (::ftruncate(fd_, static_cast<off_t>(position)) != 0)
        offer_failure(handler_, errno, place_truncate, path_, "truncate_file", c_seek_answers);
}

void wyn_posix_stream::copy_from(wyn_posix_stream& source,
                                 const std::function<void(std::uint64_t)>& on_copied)
{
    // Large steps keep the system calls few; progress still moves several times a second.
    constexpr std::size_t c_step = 8 << 20;
    bool kernel_copy = true;
    bool copied_any = false;
    std::string chunk;
    for (;;) {
        if (!kernel_copy) {
            source.read(chunk, 0);
            if (chunk.empty()) return;
            write(chunk);
            on_copied(chunk.size());
            continue;
        }
        const ssize_t count = (fd_ == -1 || source.fd_ == -1)
                                  ? -1
                                  : ::copy_file_range(source.fd_, nullptr, fd_, nullptr, c_step, 0);
        if (count > 0) {
            copied_any = true;
            on_copied(static_cast<std::uint64_t>(count));
            continue;
        }
        if (count == 0) {
            // Some files (procfs, some network file systems) say nothing to the kernel copy
            // and still have contents: an empty first answer is checked by reading.
            if (copied_any) return;
            kernel_copy = false;
            continue;
        }
        const int error = (fd_ == -1 || source.fd_ == -1) ? EBADF : errno;
        if (error == EINTR) continue;
        if (error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
            error == ETXTBSY) {
            // Nothing was copied by the failed call: go on from the same positions.
            kernel_copy = false;
            continue;
        }
        const bool on_write = error == ENOSPC || error == EDQUOT || error == EFBIG ||
                              error == EROFS || error == EBADF;
        const wyn_error_place place = on_write ? place_write : place_read;
        const char* operation = on_write ? "write_file" : "read_file";
        const std::string& path = on_write ? path_ : source.path_;
        const auto answer = offer_failure(handler_, error, place, path, operation, c_io_answers);
        if (answer == action_retry) continue;
        failed_ = true;
        throw wyn_stream_failure(wyn_posix_file_exception(error, place, path, operation));
    }
}

bool wyn_posix_stream::commit()
{
    if (!is_staged()) return is_valid();
    if (failed_ || fd_ == -1) {
        discard();
        return false;
    }
    if (!attributes_set_) {
        const mode_t mode = target_mode_ ? target_mode_ : (0644 & ~process_umask());
        ::fchmod(fd_, mode);
    }
    // Replacing a file the user had: its new contents must be on the disk before the old
    // ones stop being reachable.
    int error = 0;
    if (target_existed_ && ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error != 0) {
        failed_ = true;
        discard();
        offer_failure(handler_, error, place_write, path_, "write_file",
                      action_abort | action_skip);
        return false;
    }
    if (!rename_into_place()) {
        discard();
        return false;
    }
    temp_path_.clear();
    return true;
}

// Without replace, a target that exists now is asked about (overwrite replaces it).
bool wyn_posix_stream::rename_into_place()
{
    const auto answer = offer_and_retry(handler_, [&](bool overwrite) {
        if (overwrite) replace_ = true;
        int result;
        if (replace_) {
            result = ::rename(temp_path_.c_str(), path_.c_str());
        } else {
            result = ::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, path_.c_str(),
                                 RENAME_NOREPLACE);
            if (result != 0 && errno == EINVAL) {
                // The file system cannot rename without replacing: a link fails on an
                // existing name just the same.
                result = ::link(temp_path_.c_str(), path_.c_str());
                if (result == 0) {
                    ::unlink(temp_path_.c_str());
                } else if (errno == EPERM || errno == EOPNOTSUPP) {
                    // Nor links: look before renaming (a small window, the best left).
                    struct stat existing {};
                    if (::lstat(path_.c_str(), &existing) == 0)
                        errno = EEXIST;
                    else
                        result = ::rename(temp_path_.c_str(), path_.c_str());
                }
            }
        }
        if (result == 0) return wyn_posix_attempt::done();
        const int error = errno;
        const unsigned allowed = (error == EEXIST && !replace_)
                                     ? (c_io_answers | action_overwrite | action_overwrite_all)
                                     : c_io_answers;
        return failed_attempt(error, place_open_file, path_, "commit_file", allowed);
    });
    return answer == action_none;
}

}  // namespace wyn::posix
