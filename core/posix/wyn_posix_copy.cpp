// The local file system's part in a copy: new files made with their mode, the same entry seen
// through links, links and special files made again, and whole trees deleted.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "core/posix/wyn_posix_exception.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/posix/wyn_posix_stream.h"
#include "core/posix/wyn_posix_tree_delete.h"

namespace wyn::posix {

namespace {

// Fills out with what the path leads to, links followed. False for an empty or relative path or
// when stat fails, so is_same_entry then reports different entries unless the texts are equal.
bool local_identity(const std::string& path, struct stat& out)
{
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &out) == 0;
}

bool is_special_mode(mode_t mode)
{
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// Makes a link at target with the same text as the entry's, unresolved, so a relative link is then
// read from its new folder. True only when the link was made.
bool copy_link(const wyn_file& entry, const std::string& target, wyn_error_handler& handler)
{
    std::string contents(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(entry.path.c_str(), contents.data(), contents.size());
        if (length < 0) {
            offer_failure(handler, errno, place_open_file, entry.path, "read_link",
                          action_abort | action_skip | action_skip_all);
            return false;
        }
        // readlink does not report a cut-off text, so a full buffer may be incomplete: 256 bytes
        // returned leads to another read with 512.
        if (static_cast<std::size_t>(length) < contents.size()) {
            contents.resize(static_cast<std::size_t>(length));
            break;
        }
        contents.resize(contents.size() * 2);
    }
    for (;;) {
        if (::symlink(contents.c_str(), target.c_str()) == 0) return true;
        const auto answer =
            offer_failure(handler, errno, place_open_file, target, "make_link",
                          action_abort | action_retry | action_skip | action_skip_all);
        if (answer != action_retry) return false;
    }
}

bool copy_special(const wyn_file& entry, const std::string& target, wyn_error_handler& handler)
{
    constexpr unsigned c_answers = action_abort | action_skip | action_skip_all;
    struct stat source {};
    if (::lstat(entry.path.c_str(), &source) != 0) {
        offer_failure(handler, errno, place_open_file, entry.path, "stat_file", c_answers);
        return false;
    }
    if (S_ISSOCK(source.st_mode)) {
        const wyn_file_exception refused(status_error_not_implemented, place_open_file, entry.path,
                                         "copy: a socket cannot be copied", 0);
        // No system call failed here, so the refusal is built by hand instead of from errno; abort
        // throws it, and other answers give up this entry.
        if (handler.process_error(refused, c_answers) == action_abort) throw refused;
        return false;
    }
    // Only the nine permission bits are carried over: set-ID and sticky bits are dropped, and the
    // umask may clear more. Device nodes also take the source's device number.
    for (;;) {
        const int result =
            S_ISFIFO(source.st_mode)
                ? ::mkfifo(target.c_str(), source.st_mode & 0777)
                : ::mknod(target.c_str(), (source.st_mode & S_IFMT) | (source.st_mode & 0777),
                          source.st_rdev);
        if (result == 0) return true;
        const auto answer = offer_failure(handler, errno, place_open_file, target,
                                          "make_special_file", c_answers | action_retry);
        if (answer != action_retry) return false;
    }
}

}  // namespace

std::shared_ptr<wyn_stream> wyn_posix_filesystem::create_new_file(const std::string& path,
                                                                  const wyn_new_file_hints& hints,
                                                                  wyn_error_handler& handler)
{
    return std::make_shared<wyn_posix_stream>(path, disposition_create_new, handler, hints);
}

// Returns the permission bits that a new file in the folder gets exactly as requested; 0 promises
// none. A umask of 022 gives 0755, so write for group and others is not promised.
std::uint32_t wyn_posix_filesystem::exact_new_file_modes(const std::string& folder)
{
    // A default ACL gives a new file the bits it decides, not the ones it is made with.
    if (::getxattr(folder.c_str(), "system.posix_acl_default", nullptr, 0) >= 0) return 0;
    // These two errors mean that no default ACL is set or that attributes are unsupported; after
    // other errors its presence is unknown, so nothing is promised.
    if (errno != ENODATA && errno != ENOTSUP) return 0;
    return ~static_cast<std::uint32_t>(current_umask()) & 0777;
}

bool wyn_posix_filesystem::is_same_filesystem(const wyn_filesystem& other) const
{
    // The type decides, not the object: two separate instances count as the same file system.
    return dynamic_cast<const wyn_posix_filesystem*>(&other) != nullptr;
}

bool wyn_posix_filesystem::is_same_entry(const std::string& a, const std::string& b)
{
    // Equal texts match even if nothing exists there. Otherwise device and inode must both agree,
    // since inode numbers repeat across devices.
    if (a == b) return true;
    struct stat first {};
    struct stat second {};
    return local_identity(a, first) && local_identity(b, second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool wyn_posix_filesystem::copies_as_entry(const wyn_file& entry) const
{
    // Tested before the directory flag, so a link that also carries that flag is remade as a link.
    if (entry.flags & file_flag_link) return true;
    if (entry.flags & file_flag_directory) return false;
    return entry.get_file_type() == file_type_local && is_special_mode(entry.native_attributes);
}

bool wyn_posix_filesystem::copy_as_entry(const wyn_file& entry, const std::string& target,
                                         wyn_error_handler& handler)
{
    // Expects an entry that copies_as_entry accepts, since whatever is not a link goes to
    // copy_special.
    if (entry.flags & file_flag_link) return copy_link(entry, target, handler);
    return copy_special(entry, target, handler);
}

std::unique_ptr<wyn_tree_delete> wyn_posix_filesystem::create_tree_delete(
    wyn_error_handler& handler)
{
    return std::make_unique<wyn_posix_tree_deleter>(handler);
}

}  // namespace wyn::posix
