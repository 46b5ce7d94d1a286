/*
 * Carries out the changing operations of the local file system and answers questions about its
 * entries. Creating, deleting and renaming each pass one try as a lambda to offer_and_retry; the
 * try reports success or a failed attempt with the answers that make sense for it, and its bool
 * says whether overwriting was agreed to. The checks before and after a system call compare device
 * and inode, because different paths can lead to one file. The current directory and the installed
 * services are shared between threads and are touched only under mutex_.
 */
#include "core/posix/wyn_posix_filesystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/posix/wyn_posix_exception.h"
#include "core/posix/wyn_posix_file.h"
#include "core/posix/wyn_posix_filesystem_p.h"
#include "core/posix/wyn_posix_stream.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::posix {

namespace {

constexpr unsigned c_skip_answers = action_abort | action_retry | action_skip;
// Skip is missing here: going on with the directory that exists is what the overwrite answer
// means.
constexpr unsigned c_mkdir_exists_answers =
    action_abort | action_retry | action_overwrite | action_overwrite_all;
constexpr unsigned c_rename_answers =
    action_abort | action_retry | action_skip | action_overwrite | action_overwrite_all;

// Follows links, so a link to a directory counts. A failing stat overwrites errno, so a caller
// must save its own error first.
bool is_directory(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Inode numbers are unique only within one device, so both fields must match.
bool same_inode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether both paths name one directory entry: the same name in the same folder.
bool same_entry(const std::string& a, const std::string& b)
{
    // Folders are compared by inode and not by spelling, so "/a/f" and "/l/f" are one entry when
    // "/l" is a link to "/a".
    struct stat dir_a {}, dir_b{};
    return path_api::filename_of(a) == path_api::filename_of(b) &&
           ::stat(path_api::folder_of(a).c_str(), &dir_a) == 0 &&
           ::stat(path_api::folder_of(b).c_str(), &dir_b) == 0 && same_inode(dir_a, dir_b);
}

// Renames without ever replacing `to`; 0 or an error number (EEXIST when `to` exists).
int rename_no_replace(const std::string& from, const std::string& to)
{
    // The kernel tests for the target and renames in one step, so no other process can create `to`
    // in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL also comes from moving a folder into itself; if `to` does not exist, the plain rename
    // below then reports it again.
    if (errno != EINVAL) return errno;
    // The file system has no such rename: look first, the best that is left.
    struct stat existing {};
    // lstat and not stat, so that a link whose target is gone still counts as existing.
    if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The key is one permission bit of the mode; the fallback is shown when no translation is found
// for text_id.
struct attribute_row {
    unsigned key;
    const char* text_id;
    const char* fallback;
};

// The header's get_attributes_count() returns 9 for these rows, so the two must change together.
constexpr attribute_row c_attribute_rows[] = {
    {0400, "IDS_UNIX_READ_FOR_OWNER", "Read for owner"},
    {0200, "IDS_UNIX_WRITE_FOR_OWNER", "Write for owner"},
    {0100, "IDS_UNIX_EXEC_FOR_OWNER", "Execute for owner"},
    {0040, "IDS_UNIX_READ_FOR_GROUP", "Read for group"},
    {0020, "IDS_UNIX_WRITE_FOR_GROUP", "Write for group"},
    {0010, "IDS_UNIX_EXEC_FOR_GROUP", "Execute for group"},
    {0004, "IDS_UNIX_READ_FOR_OTHER", "Read for others"},
    {0002, "IDS_UNIX_WRITE_FOR_OTHER", "Write for others"},
    {0001, "IDS_UNIX_EXEC_FOR_OTHER", "Execute for others"},
};

}  // namespace

namespace detail {

bool read_link(const std::string& path, std::string& target)
{
    // readlink adds no NUL and cuts a long target off without an error, so a completely filled
    // buffer may hold only part of it. A target of exactly 256 bytes fills the first buffer, and
    // is accepted on the second pass, where 256 is less than 512.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        // `target` is written only on success, so it keeps its old value here.
        if (length <= 0) return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            target = std::move(buffer);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace detail

wyn_posix_filesystem::wyn_posix_filesystem() = default;

void wyn_posix_filesystem::make_directory(const std::string& path, wyn_error_handler& handler)
{
    WYN_LOG(3) << "posix_fs: make directory" << print::print_path(path);
    offer_and_retry(handler, [&](bool accept_existing) {
        if (::mkdir(path.c_str(), 0755) == 0) return wyn_posix_attempt::done();
        // Saved at once, because the stat in is_directory may change errno.
        const int error = errno;
        // An existing directory may be accepted; a file of that name never stands for one.
        const bool existing_directory = error == EEXIST && is_directory(path);
        if (existing_directory && accept_existing) return wyn_posix_attempt::done();
        // After an overwrite answer mkdir runs again and fails with EEXIST again; the test above
        // then takes that for success, provided the directory is still there.
        const unsigned allowed = existing_directory ? c_mkdir_exists_answers : c_skip_answers;
        return failed_attempt(error, place_make_directory, path, "make_directory", allowed);
    });
}

std::string wyn_posix_filesystem::get_current_dir(const std::string& path,
                                                  wyn_error_handler& handler)
{
    if (!path.empty()) return path;
    {
        // The lock ends with this block, so the handler below is never called while it is held and
        // may itself use this object.
        std::lock_guard lock(mutex_);
        if (!current_dir_.empty()) return current_dir_;
    }
    // With a null buffer and size 0 glibc allocates the result with malloc, hence std::free as the
    // deleter.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) {
        offer_failure(handler, errno, place_get_current_dir, path, "get_cur_dir", action_abort);
        // `path` is empty at this point, so the caller gets an empty string.
        return path;
    }
    return cwd.get();
}

void wyn_posix_filesystem::set_current_dir(const std::string& path, wyn_error_handler& handler)
{
    struct stat status {};
    int error = 0;
    // The tests run from general to specific and the first failure decides the error. For a
    // directory, X_OK means permission to pass through it.
    if (::stat(path.c_str(), &status) != 0)
        error = errno;
    else if (!S_ISDIR(status.st_mode))
        error = ENOTDIR;
    else if (::access(path.c_str(), X_OK) != 0)
        error = errno;
    // A refused path leaves the remembered directory as it was.
    if (error != 0) {
        offer_failure(handler, error, place_set_current_dir, path, "set_cur_dir", action_abort);
        return;
    }
    std::lock_guard lock(mutex_);
    current_dir_ = path;
}

void wyn_posix_filesystem::delete_file(const std::string& path, wyn_error_handler& handler)
{
    WYN_LOG(3) << "posix_fs: delete file" << print::print_path(path);
    offer_and_retry(handler, [&](bool) {
        // remove() unlinks a file or a link itself and also takes an empty directory; one with
        // entries fails with ENOTEMPTY, which becomes status_error_dir_not_empty.
        if (::remove(path.c_str()) == 0) return wyn_posix_attempt::done();
        return failed_attempt(errno, place_delete, path, "delete_file", c_skip_answers);
    });
}

void wyn_posix_filesystem::rename_file(const std::string& from, const std::string& to,
                                       wyn_error_handler& handler)
{
    WYN_LOG(3) << "posix_fs: rename file " << print::print_path(from) << " -> "
               << print::print_path(to);
    // Only a new spelling of the same file (one inode under both names, as on a volume that
    // ignores case) may go without the existence test.
    struct stat source {
    }, target{};
    // Renaming "Readme" to "README" finds one inode under both names on a volume that ignores
    // case, so no question is asked. Where case matters and "README" does not exist, the second
    // lstat fails and the rename takes the no-replace way. Equal paths are excluded, so they meet
    // the existence test too.
    const bool case_only = from != to && path_api::equal_ignoring_case(from, to) &&
                           ::lstat(from.c_str(), &source) == 0 &&
                           ::lstat(to.c_str(), &target) == 0 && same_inode(source, target);
    offer_and_retry(handler, [&](bool overwrite) {
        // After a replacing rename that really moved the file, the old name is gone, so the first
        // lstat in the hard link test fails and nothing is unlinked.
        const bool replace = case_only || overwrite;
        int error = 0;
        if (!replace) {
            error = rename_no_replace(from, to);
        } else if (::rename(from.c_str(), to.c_str()) != 0) {
            error = errno;
        } else if (!case_only && ::lstat(from.c_str(), &source) == 0 &&
                   ::lstat(to.c_str(), &target) == 0 && same_inode(source, target) &&
                   !same_entry(from, to)) {
            // Two hard links of one file: rename() leaves both; the overwrite the user chose
            // means the old name goes. One name reached two ways (the same path, a link to
            // its folder) is not two links, and stays.
            if (::unlink(from.c_str()) != 0) error = errno;
        }
        if (error == 0) return wyn_posix_attempt::done();
        // After an overwrite answer the same question can't be answered with it again: the
        // second failure is reported, not taken for success.
        const unsigned allowed = replace ? c_skip_answers : c_rename_answers;
        // The failure names `from`, even when the cause lies with `to`.
        return failed_attempt(error, place_rename, from, "rename_file", allowed);
    });
}

// Failures are not offered to the handler: anything that is not a readable link just gives false.
bool wyn_posix_filesystem::parse_link(const std::string& path, std::string& target,
                                      wyn_error_handler&)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    return detail::read_link(path, target);
}

bool wyn_posix_filesystem::is_path_accepted(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::shared_ptr<wyn_stream> wyn_posix_filesystem::create_stream(const std::string& path,
                                                                wyn_file_mode mode,
                                                                wyn_create_disposition disposition,
                                                                wyn_error_handler& handler)
{
    return std::make_shared<wyn_posix_stream>(path, mode, disposition, handler);
}

std::shared_ptr<wyn_stream> wyn_posix_filesystem::open_listed_file(const std::string& path,
                                                                   wyn_error_handler& handler)
{
    return std::make_shared<wyn_posix_stream>(path, wyn_posix_stream::listed_plain_file{},
                                              handler);
}

std::string wyn_posix_filesystem::entry_identity(const std::string& path)
{
    struct stat status {};
    // stat follows links, so a link and its target get the same key. An entry that can't be
    // examined is known by its path alone.
    if (::stat(path.c_str(), &status) != 0) return path;
    // A path never holds a NUL byte, so no path equals this key.
    std::string key(1, '\0');
    key += std::to_string(status.st_dev);
    // The separator keeps the pairs apart: device 1 with inode 23 and device 12 with inode 3 would
    // otherwise both read "123".
    key += ':';
    key += std::to_string(status.st_ino);
    return key;
}

bool wyn_posix_filesystem::has_contents(const wyn_file& entry)
{
    if (entry.flags & file_flag_directory) return false;
    // A listed entry carries its type; a link is judged by what it leads to.
    const auto type = static_cast<mode_t>(entry.native_attributes & S_IFMT);
    // A type of 0 means the entry carries none, so it goes on to the stat below, as links do.
    if (type != 0 && !(entry.flags & file_flag_link)) return S_ISREG(type);
    struct stat status {};
    // A broken link fails here and so has no contents.
    return ::stat(entry.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string wyn_posix_filesystem::print_attributes(std::uint32_t native)
{
    return print_posix_attributes(native);
}

std::uint32_t wyn_posix_filesystem::convert_attributes(std::uint32_t file_flags)
{
    std::uint32_t mode = (file_flags & file_flag_locked) ? 0444 : 0644;
    // An executable file gets 0644 | 0111 = 0755, a locked one 0444 | 0111 = 0555. With a umask of
    // 077 the first ends as 0700.
    if (file_flags & file_flag_executable) mode |= 0111;
    // A file from another file system is a new file here: no more than the umask allows.
    return mode & ~static_cast<std::uint32_t>(process_umask());
}

bool wyn_posix_filesystem::get_attribute_property(unsigned key, wyn_attribute_property& out)
{
    for (const auto& row : c_attribute_rows) {
        // The key must equal one single bit; a combination such as 0600 finds no row and leaves
        // `out` untouched.
        if (row.key == key) {
            out.caption = detail::localized(row.text_id, row.fallback);
            out.flag = true;
            return true;
        }
    }
    return false;
}

void wyn_posix_filesystem::set_volume_ejector(std::shared_ptr<wyn_volume_ejector> ejector)
{
    std::lock_guard lock(mutex_);
    // If this was the last reference to the old ejector, it is destroyed under the lock, so its
    // destructor must not call back into this object.
    ejector_ = std::move(ejector);
}

void wyn_posix_filesystem::set_file_kind_provider(std::shared_ptr<wyn_file_kind_provider> provider)
{
    std::lock_guard lock(mutex_);
    kind_provider_ = std::move(provider);
}

std::shared_ptr<wyn_volume_ejector> wyn_posix_filesystem::ejector() const
{
    // Returns a shared copy, so the caller can go on using the ejector without the lock even if
    // another one is installed meanwhile.
    std::lock_guard lock(mutex_);
    return ejector_;
}

std::shared_ptr<wyn_file_kind_provider> wyn_posix_filesystem::kind_provider() const
{
    std::lock_guard lock(mutex_);
    return kind_provider_;
}

}  // namespace wyn::posix
