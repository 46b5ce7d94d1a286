#include "core/posix/wyn_posix_tree_delete.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/posix/wyn_posix_exception.h"

namespace wyn::posix {

namespace {

constexpr unsigned c_delete_answers = action_abort | action_retry | action_skip;

struct child {
    std::string name;
    bool directory;  // as far as the listing tells
};

// At most this many directories of one walk are open at a time, however deep the tree.
constexpr std::size_t c_open_limit = 32;

// The names of an open directory, read whole before anything in it changes; the error
// number when they cannot be read.
int list_children(int fd, std::vector<child>& out)
{
    const int own = ::dup(fd);
    if (own == -1) return errno;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        const int error = errno;
        ::close(own);
        return error;
    }
    ::rewinddir(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        out.push_back({name, entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN});
    }
    const int error = errno;
    ::closedir(dir);
    return error;
}

void split(const std::string& path, std::string& parent, std::string& name)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : trimmed.substr(0, slash));
    name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    ~fd_guard()
    {
        if (fd_ != -1) ::close(fd_);
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int open_directory_at(int dir_fd, const std::string& name)
{
    return ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool same_directory(int fd, dev_t device, ino_t inode)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

}  // namespace

// One directory on the way down: its entries still to visit and, while there are not too
// many open, its descriptor.
struct wyn_posix_tree_deleter::level {
    std::string name;
    std::size_t path_length = 0;  // of the walk's path up to and including this name
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    std::vector<child> pending;
    std::uint64_t count = 1;
    bool all_gone = true;
};

wyn_posix_tree_deleter::wyn_posix_tree_deleter(wyn_error_handler& handler) : handler_(handler) {}

wyn_posix_tree_deleter::~wyn_posix_tree_deleter()
{
    close_levels();
}

void wyn_posix_tree_deleter::close_levels()
{
    for (auto& l : levels_)
        if (l.fd != -1) ::close(l.fd);
    levels_.clear();
    open_count_ = 0;
}

std::uint64_t wyn_posix_tree_deleter::count(const std::string& path)
{
    std::string parent, name;
    split(path, parent, name);
    fd_guard parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent_fd.get() == -1) return 1;
    return walk(parent_fd.get(), name, path, false).count;
}

bool wyn_posix_tree_deleter::remove(const std::string& path,
                                    const std::function<void(const std::string&)>& before_delete)
{
    before_delete_ = &before_delete;
    std::string parent, name;
    split(path, parent, name);
    // "x/.." names the folder above x, "x/." x itself: never what the user selected.
    if (name.empty() || name == "." || name == "..") return false;
    // The folder the user chose is taken as it is; below it nothing is followed.
    for (;;) {
        fd_guard parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent_fd.get() != -1) {
            struct stat status {};
            if (::fstatat(parent_fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(status.st_mode))
                return unlink_at(parent_fd.get(), name, path, 0);
            return walk(parent_fd.get(), name, path, true).gone;
        }
        const auto answer =
            offer_failure(handler_, errno, place_delete, path, "delete_file", c_delete_answers);
        if (answer != action_retry) return false;
    }
}

// Opens the directory `name` below `dir_fd` as a new level (`entered`). Otherwise, when
// deleting, removes what is there instead (a file or link put in its place); the result
// tells whether the name is gone.
bool wyn_posix_tree_deleter::enter(int dir_fd, const std::string& name, bool deleting,
                                   bool& entered)
{
    entered = false;
    for (;;) {
        const int opened = open_directory_at(dir_fd, name);
        if (opened != -1) {
            level l;
            l.name = name;
            struct stat status {};
            ::fstat(opened, &status);
            l.device = status.st_dev;
            l.inode = status.st_ino;
            l.fd = opened;
            l.path_length = path_.size();
            ++open_count_;
            const int error = list_children(opened, l.pending);
            levels_.push_back(std::move(l));
            bound_open_levels();
            entered = true;
            if (error != 0 && deleting) {
                // Something in it was not seen: it stays, and the user hears the real cause.
                levels_.back().all_gone = false;
                const auto answer = offer_failure(handler_, error, place_delete, path_,
                                                  "delete_file", c_delete_answers);
                if (answer == action_retry) {
                    levels_.back().pending.clear();
                    levels_.back().all_gone = true;
                    list_children(levels_.back().fd, levels_.back().pending);
                }
            }
            return true;
        }
        const int error = errno;
        if (!deleting) return false;
        // Not a directory after all (or a link put in its place): remove the entry itself.
        if (error == ENOTDIR || error == ELOOP) return unlink_at(dir_fd, name, path_, 0);
        if (error == ENOENT) return true;
        const auto answer =
            offer_failure(handler_, error, place_delete, path_, "delete_file", c_delete_answers);
        if (answer != action_retry) return false;
    }
}

// Keeps the number of open levels bounded: the highest ones are closed first and opened
// again (checked to be the same directory) when the walk comes back to them.
void wyn_posix_tree_deleter::bound_open_levels()
{
    for (auto& l : levels_) {
        if (open_count_ <= c_open_limit) return;
        if (l.fd == -1 || &l == &levels_.back()) continue;
        ::close(l.fd);
        l.fd = -1;
        --open_count_;
    }
}

// The descriptor of the level at `index`, opened again through ".." of the level below it
// when it was closed. -1 (with errno) when it is no longer the directory it was.
int wyn_posix_tree_deleter::level_fd(std::size_t index)
{
    level& l = levels_[index];
    if (l.fd != -1) return l.fd;
    const int below = levels_[index + 1].fd;
    const int opened = below == -1 ? -1 : open_directory_at(below, "..");
    if (opened == -1) return -1;
    if (!same_directory(opened, l.device, l.inode)) {
        ::close(opened);
        errno = ESTALE;
        return -1;
    }
    l.fd = opened;
    ++open_count_;
    return opened;
}

wyn_posix_tree_deleter::walk_result wyn_posix_tree_deleter::walk(int base_fd,
                                                                 const std::string& name,
                                                                 const std::string& path,
                                                                 bool deleting)
{
    close_levels();
    path_ = path;
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    bool entered = false;
    const bool first = enter(base_fd, name, deleting, entered);
    if (!entered) return {first, 1};
    std::uint64_t total = 0;
    bool gone = false;
    while (!levels_.empty()) {
        level& top = levels_.back();
        if (!top.pending.empty()) {
            const child next = std::move(top.pending.back());
            top.pending.pop_back();
            path_.resize(top.path_length);
            path_ += '/';
            path_ += next.name;
            if (!deleting) {
                ++top.count;
                if (next.directory) {
                    bool child_entered = false;
                    enter(top.fd, next.name, false, child_entered);
                    if (child_entered) --levels_[levels_.size() - 2].count;
                }
                continue;
            }
            bool child_entered = false;
            const bool removed = next.directory ? enter(top.fd, next.name, true, child_entered)
                                                : unlink_at(top.fd, next.name, path_, 0);
            if (!child_entered && !removed) levels_.back().all_gone = false;
            continue;
        }
        // Every entry visited: leave the directory, and remove it when it is empty.
        level done = std::move(levels_.back());
        levels_.pop_back();
        path_.resize(done.path_length);
        total += done.count;
        bool removed = false;
        if (levels_.empty()) {
            if (deleting && done.all_gone)
                removed = unlink_at(base_fd, done.name, path_, AT_REMOVEDIR);
        } else {
            levels_.push_back(std::move(done));
            const int parent_fd = level_fd(levels_.size() - 2);
            const int error = errno;
            done = std::move(levels_.back());
            levels_.pop_back();
            if (parent_fd == -1 && deleting) {
                offer_failure(handler_, error, place_delete, path_, "delete_file",
                              action_abort | action_skip);
                close_levels();
                if (done.fd != -1) ::close(done.fd);
                return {false, total};
            }
            if (deleting && done.all_gone)
                removed = unlink_at(parent_fd, done.name, path_, AT_REMOVEDIR);
            if (deleting && !removed) levels_.back().all_gone = false;
        }
        if (done.fd != -1) {
            ::close(done.fd);
            --open_count_;
        }
        if (levels_.empty()) gone = removed;
    }
    return {gone, total};
}

bool wyn_posix_tree_deleter::unlink_at(int dir_fd, const std::string& name, const std::string& path,
                                       int flags)
{
    if (before_delete_ && *before_delete_) (*before_delete_)(path);
    for (;;) {
        if (::unlinkat(dir_fd, name.c_str(), flags) == 0) return true;
        const int error = errno;
        if (error == ENOENT) return true;
        const auto answer =
            offer_failure(handler_, error, place_delete, path, "delete_file", c_delete_answers);
        if (answer != action_retry) return false;
    }
}

}  // namespace wyn::posix
