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

// The names of an open directory, read whole before anything in it changes.
bool list_children(int fd, std::vector<child>& out)
{
    const int own = ::dup(fd);
    if (own == -1) return false;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        out.push_back({name, entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN});
    }
    ::closedir(dir);
    return true;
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

}  // namespace

std::uint64_t wyn_posix_tree_deleter::count(const std::string& path)
{
    std::string parent, name;
    split(path, parent, name);
    fd_guard parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent_fd.get() == -1) return 1;
    return count_at(parent_fd.get(), name, false);
}

std::uint64_t wyn_posix_tree_deleter::count_at(int dir_fd, const std::string& name,
                                               bool known_directory)
{
    fd_guard fd(open_directory_at(dir_fd, name));
    if (fd.get() == -1) return 1;
    (void)known_directory;
    std::vector<child> children;
    list_children(fd.get(), children);
    std::uint64_t total = 1;
    for (const auto& c : children) total += c.directory ? count_at(fd.get(), c.name, true) : 1;
    return total;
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
        if (parent_fd.get() != -1) return remove_at(parent_fd.get(), name, path, false);
        const auto answer =
            offer_failure(handler_, errno, place_delete, path, "delete_file", c_delete_answers);
        if (answer != action_retry) return false;
    }
}

bool wyn_posix_tree_deleter::remove_at(int dir_fd, const std::string& name, const std::string& path,
                                       bool known_directory)
{
    if (!known_directory) {
        struct stat status {};
        if (::fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(status.st_mode))
            return unlink_at(dir_fd, name, path, 0);
    }
    int opened = -1;
    for (;;) {
        opened = open_directory_at(dir_fd, name);
        if (opened != -1) break;
        const int error = errno;
        // Not a directory after all (or a link put in its place): remove the entry itself.
        if (error == ENOTDIR || error == ELOOP) return unlink_at(dir_fd, name, path, 0);
        if (error == ENOENT) return true;
        const auto answer =
            offer_failure(handler_, error, place_delete, path, "delete_file", c_delete_answers);
        if (answer != action_retry) return false;
    }
    fd_guard fd(opened);
    std::vector<child> children;
    list_children(fd.get(), children);
    bool all_gone = true;
    const std::string prefix = path.back() == '/' ? path : path + "/";
    for (const auto& c : children) {
        const std::string child_path = prefix + c.name;
        const bool gone = c.directory ? remove_at(fd.get(), c.name, child_path, false)
                                      : unlink_at(fd.get(), c.name, child_path, 0);
        all_gone = all_gone && gone;
    }
    // What stayed below keeps the directory; the user was asked about it already.
    if (!all_gone) return false;
    return unlink_at(dir_fd, name, path, AT_REMOVEDIR);
}

bool wyn_posix_tree_deleter::unlink_at(int dir_fd, const std::string& name, const std::string& path,
                                       int flags)
{
    if (before_delete_ && *before_delete_) (*before_delete_)(path);
    for (;;) {
        if (::unlinkat(dir_fd, name.c_str(), flags) == 0) return true;
        const int error = errno;
        if (error == ENOENT) return true;
        if (error == EISDIR && flags == 0) return remove_at(dir_fd, name, path, true);
        const auto answer =
            offer_failure(handler_, error, place_delete, path, "delete_file", c_delete_answers);
        if (answer != action_retry) return false;
    }
}

}  // namespace wyn::posix
