#include "core/posix/wyn_posix_stream.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>

#include "core/posix/wyn_posix_exception.h"
#include "core/posix/wyn_run_marks.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::posix {

namespace {

constexpr unsigned c_skip_answers = action_abort | action_skip | action_skip_all;
constexpr unsigned c_open_answers = c_skip_answers | action_retry;
constexpr unsigned c_exists_answers = c_skip_answers | action_overwrite | action_overwrite_all;
constexpr unsigned c_io_answers = action_abort | action_retry | action_skip;
constexpr unsigned c_seek_answers = action_abort | action_skip;
// A call interrupted this many times in a row is offered as a failure rather than spun on.
constexpr int c_interrupt_limit = 64;

int access_flags(wyn_file_mode mode)
{
    return (mode == mode_write || mode == mode_read_write) ? O_RDWR : O_RDONLY;
}

timespec to_timespec(wyn_time time)
{
    timespec spec{};
    spec.tv_sec = static_cast<time_t>(time.time_since_epoch().count());
    spec.tv_nsec = 0;
    return spec;
}

}  // namespace

mode_t process_umask()
{
    static const mode_t mask = current_umask();
    return mask;
}

// Read from the kernel's report: umask() would change it, for a moment, for every thread.
mode_t current_umask()
{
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
}

std::string temporary_name(const std::string& folder)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    // The run's mark lets a later run remove what this one leaves if it is killed.
    std::string name = ".jup-" + run_mark() + "-";
    auto value = generator();
    for (int i = 0; i < 8; ++i, value >>= 4) name.push_back(digits[value & 15]);
    name += ".part";
    return folder == "/" ? "/" + name : folder + "/" + name;
}

wyn_posix_stream::wyn_posix_stream(std::string path, wyn_file_mode mode,
                                   wyn_create_disposition disposition, wyn_error_handler& handler)
    : path_(std::move(path)), handler_(handler)
{
    const bool writes = mode == mode_write || mode == mode_read_write;
    if (mode == mode_attributes)
        open_attributes_only();
    else if (writes && disposition != disposition_open_existing)
        open_staged(mode, disposition, new_file_hints());
    else
        open_in_place(mode, disposition);
}

wyn_posix_stream::wyn_posix_stream(std::string path, wyn_create_disposition disposition,
                                   wyn_error_handler& handler, const new_file_hints& hints)
    : path_(std::move(path)), handler_(handler), durable_(hints.durable)
{
    open_staged(mode_write, disposition, hints);
}

wyn_posix_stream::wyn_posix_stream(std::string path, listed_plain_file,
                                   wyn_error_handler& handler)
    : path_(std::move(path)), handler_(handler)
{
    offer_and_retry(handler_, [&](bool) {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        // A link now, where the listing saw a plain file: not read.
        if (fd_ != -1 || errno == ELOOP) return wyn_posix_attempt::done();
        return failed_attempt(errno, place_open_file, path_, "open_file", c_open_answers);
    });
    if (fd_ == -1) return;
    if (::fstat(fd_, &opened_status_) != 0 || !S_ISREG(opened_status_.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    have_opened_status_ = true;
    // A length of 0 says nothing for some kernel files, which hold text all the same.
    unread_ = opened_status_.st_size > 0 ? opened_status_.st_size : -1;
}

wyn_posix_stream::~wyn_posix_stream()
{
    discard();
}

void wyn_posix_stream::discard()
{
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) remove_temporary();
    temp_path_.clear();
}

void wyn_posix_stream::remove_temporary()
{
    if (::unlink(temp_path_.c_str()) == 0 || errno == ENOENT) return;
    if (::unlink(temp_path_.c_str()) == 0 || errno == ENOENT) return;
    const int error = errno;
    WYN_LOG(1) << "copy: a temporary file is left behind: " << print::print_path(temp_path_);
    // Said once, with nothing to choose; a handler that throws here must not end the process
    // (this runs from the destructor too).
    try {
        offer_failure(handler_, error, place_delete, temp_path_, "remove_temporary_file",
                      action_skip);
    } catch (...) {
    }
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
    if (requested == disposition_open_existing && refuse_special_file()) return;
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

void wyn_posix_stream::open_attributes_only()
{
    offer_and_retry(handler_, [&](bool) {
        fd_ = ::open(path_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ != -1) {
            struct stat status {};
            is_link_ = ::fstat(fd_, &status) == 0 && S_ISLNK(status.st_mode);
            attributes_only_ = true;
            return wyn_posix_attempt::done();
        }
        return failed_attempt(errno, place_open_file, path_, "open_file", c_open_answers);
    });
}

void wyn_posix_stream::set_attributes_by_path(std::uint32_t native, wyn_time modification)
{
    // A symbolic link has no mode of its own on Linux; it gets its time only.
    if (!is_link_ &&
        ::fchmodat(AT_FDCWD, path_.c_str(), static_cast<mode_t>(native & 0777),
                   AT_SYMLINK_NOFOLLOW) != 0)
        offer_failure(handler_, errno, place_set_attributes, path_, "set_attr", action_abort);
    attributes_set_ = true;
    if (is_not_a_date_time(modification)) return;
    const timespec times[2] = {{0, UTIME_OMIT}, to_timespec(modification)};
    if (::utimensat(AT_FDCWD, path_.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        offer_failure(handler_, errno, place_set_attributes, path_, "set_time", action_abort);
}

// A pipe waits for a writer for ever and a device may never end (or mean something else
// by being opened): neither is opened for its data.
bool wyn_posix_stream::refuse_special_file()
{
    struct stat& status = opened_status_;
    if (::stat(path_.c_str(), &status) != 0) return false;
    have_opened_status_ = S_ISREG(status.st_mode);
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return false;
    const char* kind = S_ISFIFO(status.st_mode)   ? "open_file: a named pipe is not read as a file"
                       : S_ISSOCK(status.st_mode) ? "open_file: a socket is not read as a file"
                                                  : "open_file: a device is not read as a file";
    const wyn_file_exception refused(status_error_not_implemented, place_open_file, path_, kind, 0);
    if (handler_.process_error(refused, c_skip_answers) == action_abort) throw refused;
    return true;
}

void wyn_posix_stream::open_staged(wyn_file_mode mode, wyn_create_disposition requested,
                                   const new_file_hints& hints)
{
    const std::string folder = path_api::folder_of(path_);
    const mode_t create_mode = hints.mode >= 0 ? static_cast<mode_t>(hints.mode & 0777) : 0600;
    offer_and_retry(handler_, [&](bool overwrite) {
        const auto disposition = overwrite ? disposition_create_always : requested;
        struct stat target {};
        // Looked at again when asked to overwrite: what appeared is what gets replaced.
        target_existed_ =
            (overwrite || !hints.fresh_folder) && ::lstat(path_.c_str(), &target) == 0;
        int error = 0;
        if (target_existed_ && disposition == disposition_create_new)
            error = EEXIST;
        else if (target_existed_ && S_ISDIR(target.st_mode))
            error = EISDIR;
        if (error == 0) {
            remove_ended_staged_files(folder);
            for (int attempt = 0; attempt < 16; ++attempt) {
                temp_path_ = temporary_name(folder);
                fd_ = ::open(temp_path_.c_str(),
                             access_flags(mode) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             create_mode);
                if (fd_ != -1 || errno != EEXIST) break;
            }
            if (fd_ != -1) {
                created_mode_ = hints.mode >= 0 ? static_cast<int>(create_mode) : -1;
                replace_ = disposition == disposition_create_always;
                target_mode_ = S_ISREG(target.st_mode) ? (target.st_mode & 0777) : 0;
                if (replace_ && S_ISREG(target.st_mode)) {
                    target_uid_ = target.st_uid;
                    target_gid_ = target.st_gid;
                }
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
    unsigned size = (max == 0 || max >= c_default_chunk) ? c_default_chunk : max;
    if (unread_ >= 0 && unread_ < size) size = static_cast<unsigned>(unread_);
    if (size == 0) {
        chunk.clear();
        return;
    }
    // Read into a buffer of the thread's own: the chunk gets only the bytes that came, and
    // no 64 KiB are cleared for a small file.
    thread_local char buffer[c_default_chunk];
    int error = 0;
    const auto answer = offer_and_retry(handler_, [&](bool) {
        // An interruption is tried again, a bounded number of times in a row, before it is
        // offered as a failure.
        for (int interrupted = 0;;) {
            const ssize_t count = fd_ == -1 ? -1 : ::read(fd_, buffer, size);
            if (count >= 0) {
                if (unread_ > 0) unread_ = count < unread_ ? unread_ - count : 0;
                chunk.assign(buffer, static_cast<std::size_t>(count));
                return wyn_posix_attempt::done();
            }
            error = fd_ == -1 ? EBADF : errno;
            if (error != EINTR || ++interrupted >= c_interrupt_limit) break;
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
        // As in `read`: interruptions are tried again a bounded number of times.
        int interrupted = 0;
        while (done < data.size()) {
            const ssize_t count =
                fd_ == -1 ? -1 : ::write(fd_, data.data() + done, data.size() - done);
            if (count > 0) {
                done += static_cast<std::size_t>(count);
                continue;
            }
            error = fd_ == -1 ? EBADF : (count == 0 ? ENOSPC : errno);
            if (error == EINTR && ++interrupted < c_interrupt_limit) continue;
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
    if (attributes_only_) {
        set_attributes_by_path(native, modification);
        return;
    }
    // Made with these bits already: nothing to change.
    if (created_mode_ != static_cast<int>(native & 0777) &&
        ::fchmod(fd_, static_cast<mode_t>(native & 0777)) != 0)
        offer_failure(handler_, errno, place_set_attributes, path_, "set_attr", action_abort);
    attributes_set_ = true;
    if (is_not_a_date_time(modification)) return;
    timespec modified = to_timespec(modification);
    // The source's own time, when this is it, keeps its fraction of a second.
    if (source_time_.tv_sec == modified.tv_sec) modified = source_time_;
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    if (::futimens(fd_, times) != 0)
        offer_failure(handler_, errno, place_set_attributes, path_, "set_time", action_abort);
}

void wyn_posix_stream::seek(std::int64_t offset, wyn_seek_direction direction)
{
    unread_ = -1;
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

bool wyn_posix_stream::copy_from(wyn_stream& other,
                                 const std::function<void(std::uint64_t)>& on_copied)
{
    auto* local = dynamic_cast<wyn_posix_stream*>(&other);
    if (!local) return false;
    wyn_posix_stream& source = *local;
    try {
        // The source was looked at just before it was opened; a source opened otherwise is
        // asked now.
        struct stat status = source.opened_status_;
        if (source.fd_ != -1 && (source.have_opened_status_ || ::fstat(source.fd_, &status) == 0)) {
            source_time_ = status.st_mtim;
            // Fewer blocks than the size needs: a file with holes, whose data alone is copied.
            if (S_ISREG(status.st_mode) && status.st_blocks * 512 < status.st_size &&
                copy_data_segments(source, status.st_size, on_copied))
                return true;
        }
        copy_range(source, c_to_end, on_copied);
    } catch (...) {
        // Whichever side failed, or a cancel: what was written is not a copy.
        failed_ = true;
        throw;
    }
    return true;
}

bool wyn_posix_stream::copy_data_segments(wyn_posix_stream& source, off_t end,
                                          const std::function<void(std::uint64_t)>& on_copied)
{
    off_t position = ::lseek(source.fd_, 0, SEEK_CUR);
    const off_t start = position;
    if (position == -1 || fd_ == -1) return false;
    while (position < end) {
        off_t data = ::lseek(source.fd_, position, SEEK_DATA);
        if (data == -1) {
            if (errno != ENXIO) {
                // The file system cannot tell holes: copy every byte, from where we began.
                if (position != start) break;
                ::lseek(source.fd_, start, SEEK_SET);
                return false;
            }
            data = end;
        }
        data = std::min(data, end);
        if (data > position) on_copied(static_cast<std::uint64_t>(data - position));
        position = data;
        if (position >= end) break;
        off_t hole = ::lseek(source.fd_, position, SEEK_HOLE);
        if (hole == -1 || hole > end) hole = end;
        if (::lseek(source.fd_, position, SEEK_SET) == -1 || ::lseek(fd_, position, SEEK_SET) == -1)
            break;
        copy_range(source, static_cast<std::uint64_t>(hole - position), on_copied);
        position = hole;
    }
    // What follows the last data is a hole too; a file that grew meanwhile goes on from there.
    ::lseek(source.fd_, position, SEEK_SET);
    ::lseek(fd_, position, SEEK_SET);
    if (::ftruncate(fd_, position) != 0)
        offer_failure(handler_, errno, place_truncate, path_, "truncate_file", c_seek_answers);
    copy_range(source, c_to_end, on_copied);
    return true;
}

void wyn_posix_stream::copy_range(wyn_posix_stream& source, std::uint64_t limit,
                                  const std::function<void(std::uint64_t)>& on_copied)
{
    // Large steps keep the system calls few; progress still moves several times a second.
    constexpr std::uint64_t c_step = 8 << 20;
    bool kernel_copy = true;
    bool copied_any = false;
    int interrupted = 0;
    std::string chunk;
    while (limit > 0) {
        if (!kernel_copy) {
            // The fallback names the side that fails: read for the source, write for us.
            source.read(chunk,
                        static_cast<unsigned>(std::min<std::uint64_t>(limit, c_default_chunk)));
            if (chunk.empty()) return;
            write(chunk);
            limit -= chunk.size();
            on_copied(chunk.size());
            continue;
        }
        const ssize_t count =
            (fd_ == -1 || source.fd_ == -1)
                ? -1
                : ::copy_file_range(source.fd_, nullptr, fd_, nullptr,
                                    static_cast<std::size_t>(std::min(limit, c_step)), 0);
        if (count > 0) {
            copied_any = true;
            interrupted = 0;
            limit -= static_cast<std::uint64_t>(count);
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
        if (error == EINTR && ++interrupted < c_interrupt_limit) {
            on_copied(0);  // where a cancel is seen
            continue;
        }
        const bool on_write = error == ENOSPC || error == EDQUOT || error == EFBIG ||
                              error == EROFS || error == EBADF;
        if (!on_write) {
            // Either side may have failed (EIO, say), or the kernel cannot copy between the
            // two files; nothing was copied by the failed call, so reading and writing go on
            // from the same positions and tell which side it was.
            kernel_copy = false;
            continue;
        }
        interrupted = 0;
        const auto answer =
            offer_failure(handler_, error, place_write, path_, "write_file", c_io_answers);
        if (answer == action_retry) {
            on_copied(0);
            continue;
        }
        failed_ = true;
        throw wyn_stream_failure(wyn_posix_file_exception(error, place_write, path_, "write_file"));
    }
}

bool wyn_posix_stream::commit()
{
    if (!is_staged()) return is_valid();
    if (failed_ || fd_ == -1) {
        discard();
        return false;
    }
    // Before the mode: a change of owner clears the set-id bits. Not allowed (another
    // user's file), the replacement stays ours.
    if (target_uid_ != static_cast<uid_t>(-1) && ::fchown(fd_, target_uid_, target_gid_) != 0)
        ::fchown(fd_, static_cast<uid_t>(-1), target_gid_);
    if (!attributes_set_) {
        const mode_t mode = target_mode_ ? target_mode_ : (0644 & ~process_umask());
        ::fchmod(fd_, mode);
    }
    // Replacing a file the user had: its new contents must be on the disk before the old
    // ones stop being reachable.
    // So must a moved file before its source goes.
    int error = 0;
    if ((target_existed_ || durable_) && ::fsync(fd_) != 0) error = errno;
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
    if (durable_) return sync_folder();
    return true;
}

// The new name is on the disk only once its folder is.
bool wyn_posix_stream::sync_folder()
{
    const std::string folder = path_api::folder_of(path_);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd == -1 ? errno : 0;
    if (fd != -1) {
        if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
        ::close(fd);
    }
    if (error == 0) return true;
    offer_failure(handler_, error, place_write, folder, "sync_folder", action_abort | action_skip);
    return false;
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
                    remove_temporary();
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
