// Listing directories and examining single entries of the local file system.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "core/posix/wyn_posix_exception.h"
#include "core/posix/wyn_posix_file.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/posix/wyn_posix_filesystem_p.h"
#include "wyn_faces.h"
#include "wyn_path_api.h"

namespace wyn::posix {

namespace {

constexpr unsigned c_list_answers = action_abort | action_retry | action_skip;
// Only what the panel shows: the kind, the mode bits, the size and the modification time.
constexpr unsigned c_statx_fields = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;
// Threads that examine a big folder's entries at most, this one included.
constexpr unsigned c_max_examiners = 4;

// Devices whose file system answered that it keeps no inode flags: asked once per listing.
using no_flags_devices = std::set<dev_t>;

struct dir_closer {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The immutable flag of a file system that does not report it through statx, by the inode
// flags ioctl. Only regular files and directories are opened: opening a device or a fifo
// can have effects of its own.
bool immutable_by_ioctl(int dir_fd, const char* name, const struct statx& status,
                        no_flags_devices* unsupported)
{
    if (!S_ISREG(status.stx_mode) && !S_ISDIR(status.stx_mode)) return false;
    const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
    if (unsupported && unsupported->count(device)) return false;
    const int fd =
        ::openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd == -1) return false;
    int flags = 0;
    const int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        if (unsupported && (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL))
            unsupported->insert(device);
        return false;
    }
    return (flags & FS_IMMUTABLE_FL) != 0;
}

wyn_time modification_time_of(const struct statx& status)
{
    if (status.stx_mtime.tv_sec > 0) return wyn_time(std::chrono::seconds(status.stx_mtime.tv_sec));
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::uint32_t flags_of(int dir_fd, const char* name, const std::string& full_path,
                       const struct statx& status, no_flags_devices* unsupported)
{
    std::uint32_t flags = 0;
    if (S_ISLNK(status.stx_mode)) {
        // A link is executable or a folder by what it points at, never by its own mode
        // (which always carries execute bits).
        flags |= file_flag_link;
        struct statx target {};
        if (::statx(dir_fd, name, AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MODE, &target) == 0) {
            if (S_ISDIR(target.stx_mode))
                flags |= file_flag_directory;
            else if (target.stx_mode & 0111)
                flags |= file_flag_executable;
        }
    } else if (S_ISDIR(status.stx_mode)) {
        flags |= file_flag_directory;
    } else if (status.stx_mode & 0111) {
        flags |= file_flag_executable;
    }
    const auto slash = full_path.rfind('/');
    const char first = slash == std::string::npos ? full_path[0] : full_path[slash + 1];
    if (first == '.') flags |= file_flag_hidden;
    bool immutable;
    if (status.stx_attributes_mask & STATX_ATTR_IMMUTABLE)
        immutable = status.stx_attributes & STATX_ATTR_IMMUTABLE;
    else
        immutable = immutable_by_ioctl(dir_fd, name, status, unsupported);
    if (immutable) flags |= file_flag_locked;
    return flags;
}

// The entry for `status`, already examined.
std::shared_ptr<wyn_file> make_entry(const std::shared_ptr<wyn_filesystem>& self, int dir_fd,
                                     const char* name, std::string full_path,
                                     const struct statx& status, no_flags_devices* unsupported)
{
    const std::uint32_t flags = flags_of(dir_fd, name, full_path, status, unsupported);
    return std::make_shared<wyn_posix_file>(self, std::move(full_path), status.stx_size,
                                            modification_time_of(status), flags,
                                            static_cast<std::uint16_t>(status.stx_mode));
}

int examine_once(int dir_fd, const char* name, struct statx& status)
{
    return ::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, c_statx_fields,
                   &status) == 0
               ? 0
               : errno;
}

// The entry `name` of the folder `dir_fd` (AT_FDCWD: `name` is the whole path), with the
// offer loop of an entry that cannot be examined. Empty when the handler gave it up.
std::shared_ptr<wyn_file> examine(const std::shared_ptr<wyn_filesystem>& self, int dir_fd,
                                  const char* name, std::string full_path,
                                  wyn_error_handler& handler, no_flags_devices* unsupported)
{
    std::shared_ptr<wyn_file> file;
    offer_and_retry(handler, [&](bool) {
        struct statx status {};
        const int error = examine_once(dir_fd, name, status);
        if (error != 0)
            return failed_attempt(error, place_read_directory, full_path, "open_directory/stat",
                                  c_list_answers);
        file = make_entry(self, dir_fd, name, std::move(full_path), status, unsupported);
        return wyn_posix_attempt::done();
    });
    return file;
}

// The names of one folder in the order the kernel gives them, in one buffer: each name ends
// with its NUL, so it can be handed to the system calls as it is.
struct name_list {
    std::string buffer;
    std::vector<std::uint32_t> starts;

    std::size_t size() const { return starts.size(); }
    const char* operator[](std::size_t i) const { return buffer.data() + starts[i]; }
    void add(const char* name)
    {
        starts.push_back(static_cast<std::uint32_t>(buffer.size()));
        buffer.append(name, std::strlen(name) + 1);
    }
};

// Examines the entries of a big folder on a few threads: each entry that could be examined
// gets its file, the others stay empty (their questions are for the caller's thread).
// Entries are taken in blocks, so a slow part of the folder does not hold the others up.
void examine_in_parallel(const std::shared_ptr<wyn_filesystem>& self, int dir_fd,
                         const std::string& path, const name_list& names, unsigned threads,
                         std::vector<std::shared_ptr<wyn_file>>& files)
{
    constexpr std::size_t c_block = 256;
    files.resize(names.size());
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            no_flags_devices unsupported;
            for (;;) {
                const std::size_t first = next.fetch_add(c_block);
                if (first >= names.size()) return;
                const std::size_t end = std::min(names.size(), first + c_block);
                for (std::size_t i = first; i < end; ++i) {
                    const char* name = names[i];
                    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                        continue;
                    struct statx status {};
                    if (examine_once(dir_fd, name, status) == 0)
                        files[i] = make_entry(self, dir_fd, name, path_api::join_path(path, name),
                                              status, &unsupported);
                }
            }
        } catch (...) {
            std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next = names.size();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    try {
        for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those that started, and this one, do the work.
    }
    work();
    for (auto& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

unsigned examiner_threads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, c_max_examiners);
}

}  // namespace

namespace detail {

void read_directory(const std::shared_ptr<wyn_filesystem>& self, const std::string& path,
                    wyn_file_list& out, wyn_error_handler& handler, wyn_shell_face* shell,
                    std::size_t parallel_from)
{
    const bool is_root = path == "/";
    std::unique_ptr<DIR, dir_closer> dir;
    offer_and_retry(handler, [&](bool) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd != -1) {
            dir.reset(::fdopendir(fd));
            if (dir) return wyn_posix_attempt::done();
            const int error = errno;
            ::close(fd);
            errno = error;
        }
        return failed_attempt(errno, place_read_directory, path, "open_directory",
                              c_list_answers);
    });
    if (!dir) return;
    const int dir_fd = ::dirfd(dir.get());
    name_list names;
    for (;;) {
        const dirent* entry = nullptr;
        offer_and_retry(handler, [&](bool) {
            errno = 0;
            entry = ::readdir(dir.get());
            if (entry || errno == 0) return wyn_posix_attempt::done();
            return failed_attempt(errno, place_read_directory, path, "read_directory",
                                  action_abort | action_retry);
        });
        if (!entry) break;
        if (std::strcmp(entry->d_name, ".") != 0) names.add(entry->d_name);
    }

    // A big folder is examined on a few threads first; what failed there is examined again
    // below, where its question can be asked. The entries come out alike either way.
    std::vector<std::shared_ptr<wyn_file>> examined;
    const unsigned threads = examiner_threads();
    if (names.size() >= parallel_from && threads > 1)
        examine_in_parallel(self, dir_fd, path, names, threads, examined);

    const auto name_offset = static_cast<std::int32_t>(path.size());
    no_flags_devices unsupported;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i];
        std::shared_ptr<wyn_file> file;
        if (std::strcmp(name, "..") == 0) {
            if (is_root) continue;
            file = std::make_shared<wyn_posix_file>(self, c_parent_directory_name, 0,
                                                    c_not_a_date_time,
                                                    file_flag_directory | file_flag_parent, 0);
        } else {
            if (i < examined.size() && examined[i])
                file = std::move(examined[i]);
            else
                file = examine(self, dir_fd, name, path_api::join_path(path, name), handler,
                               &unsupported);
            if (!file) continue;
            file->name_offset = name_offset;
        }
        if (shell && !shell->pre_add_file(file)) continue;
        out.push_back(std::move(file));
    }
}

}  // namespace detail

void wyn_posix_filesystem::read_directory(const std::string& path, wyn_file_list& out,
                                          wyn_call_type, wyn_error_handler& handler,
                                          wyn_shell_face* shell)
{
    detail::read_directory(shared_from_this(), path, out, handler, shell,
                           detail::c_parallel_listing_from);
}

namespace {

// The kind of a mode's file type.
wyn_name_kind kind_of_mode(mode_t mode)
{
    if (S_ISDIR(mode)) return name_kind_directory;
    if (S_ISLNK(mode)) return name_kind_link;
    if (S_ISREG(mode)) return name_kind_file;
    return name_kind_special;
}

// The kind the directory itself tells; false when it does not know (DT_UNKNOWN, as some file
// systems answer), and the entry must be examined.
bool kind_of_type(unsigned char type, wyn_name_kind& kind)
{
    switch (type) {
    case DT_DIR: kind = name_kind_directory; return true;
    case DT_LNK: kind = name_kind_link; return true;
    case DT_REG: kind = name_kind_file; return true;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK: kind = name_kind_special; return true;
    default: return false;
    }
}

struct fd_closer {
    int fd;
    ~fd_closer()
    {
        if (fd != -1) ::close(fd);
    }
};

}  // namespace

void wyn_posix_filesystem::list_names(const std::string& path, std::vector<wyn_listed_name>& out,
                                      wyn_error_handler& handler)
{
    out.clear();
    fd_closer dir{-1};
    offer_and_retry(handler, [&](bool) {
        dir.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir.fd != -1) return wyn_posix_attempt::done();
        return failed_attempt(errno, place_read_directory, path, "open_directory",
                              c_list_answers);
    });
    if (dir.fd == -1) return;
    // One buffer per thread, large enough for a few thousand names per call.
    constexpr std::size_t c_buffer_size = 64 * 1024;
    thread_local std::unique_ptr<char[]> buffer(new char[c_buffer_size]);
    for (;;) {
        long count = 0;
        offer_and_retry(handler, [&](bool) {
            count = ::syscall(SYS_getdents64, dir.fd, buffer.get(), c_buffer_size);
            if (count >= 0) return wyn_posix_attempt::done();
            return failed_attempt(errno, place_read_directory, path, "read_directory",
                                  action_abort | action_retry);
        });
        if (count <= 0) break;
        for (long at = 0; at < count;) {
            // glibc's record has the kernel's layout: it hands these out from readdir64.
            const auto* record = reinterpret_cast<const dirent64*>(buffer.get() + at);
            at += record->d_reclen;
            const char* name = record->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            wyn_name_kind kind = name_kind_file;
            if (!kind_of_type(record->d_type, kind)) {
                bool examined = false;
                offer_and_retry(handler, [&](bool) {
                    struct stat status {};
                    if (::fstatat(dir.fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                        return failed_attempt(errno, place_read_directory,
                                              path_api::join_path(path, name),
                                              "open_directory/stat", c_list_answers);
                    kind = kind_of_mode(status.st_mode);
                    examined = true;
                    return wyn_posix_attempt::done();
                });
                if (!examined) continue;
            }
            out.push_back({name, kind, nullptr});
        }
    }
}

std::shared_ptr<wyn_file> wyn_posix_filesystem::create_file_by_path(const std::string& path,
                                                                    wyn_error_handler& handler)
{
    return examine(shared_from_this(), AT_FDCWD, path.c_str(), path, handler, nullptr);
}

}  // namespace wyn::posix
