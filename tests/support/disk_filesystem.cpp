/*
 * Serves the real disk to tests through POSIX calls, with failures that a test can script.
 * make_directory and rename_file take a queued failure before they touch the disk; real errors are
 * turned from errno into a status. Both kinds go through offer, which asks the handler and records
 * its answer. mutex_ guards the queues, the recorded answers and the read counts.
 */
#include "support/disk_filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace jup_test {

namespace {

// For operations that change the disk; listing a folder and opening a file offer only abort and
// skip.
constexpr unsigned c_failure_answers =
    wyn::action_abort | wyn::action_retry | wyn::action_skip | wyn::action_skip_all;

// ENOTDIR counts as an invalid path too: it is what "a/b/c" gives when "a/b" is a file.
wyn::wyn_status status_of(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return wyn::status_error_access_denied;
    case EEXIST:
        return wyn::status_error_path_is_exist;
    case ENOENT:
    case ENOTDIR:
        return wyn::status_error_invalid_path;
    case EXDEV:
        return wyn::status_error_different_filesystems;
    default:
        return wyn::status_error_internal;
    }
}

// Uses lstat, so a link whose target is missing still gets an entry. Returns null, without a
// question, when the path itself cannot be examined.
std::shared_ptr<wyn::wyn_file> make_entry(std::shared_ptr<wyn::wyn_filesystem> filesystem,
                                          const std::string& path, bool hide_links)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return {};
    std::uint32_t flags = 0;
    if (S_ISLNK(status.st_mode)) {
        // Hiding links drops only this flag; a link to a folder still gets the directory flag
        // below and then looks like a plain folder.
        if (!hide_links)
            flags |= wyn::file_flag_link;
        // Follows the link just to learn whether it leads to a folder. For a dangling link stat
        // fails and the directory flag stays off.
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            flags |= wyn::file_flag_directory;
    } else if (S_ISDIR(status.st_mode)) {
        flags |= wyn::file_flag_directory;
    }
    // Size, time and mode come from lstat, so for a link they are its own: a link to "/tmp/a" has
    // size 6.
    return std::make_shared<disk_file>(std::move(filesystem), path,
                                       static_cast<std::uint64_t>(status.st_size),
                                       wyn::wyn_time(std::chrono::seconds(status.st_mtime)),
                                       flags, status.st_mode);
}

// Owns the descriptor and closes it when destroyed. It only reads forward: writing, seeking and
// setting attributes do nothing, and tell stays at 0.
class disk_read_stream : public wyn::wyn_stream {
public:
    explicit disk_read_stream(int fd) : fd_(fd) {}
    ~disk_read_stream() override { ::close(fd_); }

    bool is_valid() override { return true; }
    void read(std::string& chunk, unsigned max) override
    {
        // Zero means no wish, and larger requests are capped: 0 and 70000 both give 65536, 100
        // gives 100.
        chunk.resize(max == 0 || max > 65536 ? 65536 : max);
        const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
        // Cuts the buffer to what arrived; an empty chunk is the caller's sign to stop.
        chunk.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    void write(const std::string&) override {}
    std::uint32_t get_native_attr() const override { return 0; }
    void set_native_attributes(std::uint32_t, wyn::wyn_time) override {}
    void seek(std::int64_t, wyn::wyn_seek_direction) override {}
    std::int64_t tell() override { return 0; }
    void set_eof() override {}

private:
    int fd_;
};

}  // namespace

wyn::wyn_error_action disk_filesystem::offer(wyn::wyn_error_handler& handler,
                                             const wyn::wyn_file_exception& e, unsigned allowed)
{
    // The handler runs before the lock is taken, so it may call back into this file system.
    // Callers must not hold mutex_ either, as it is locked below.
    const wyn::wyn_error_action answer = handler.process_error(e, allowed);
    std::lock_guard lock(mutex_);
    offered_answers.push_back(answer);
    return answer;
}

void disk_filesystem::read_directory(const std::string& path, wyn::wyn_file_list& out,
                                     wyn::wyn_call_type, wyn::wyn_error_handler& handler,
                                     wyn::wyn_shell_face*)
{
    {
        std::lock_guard lock(mutex_);
        // Counted before the folder is opened, so failed attempts count as well.
        ++reads_[path];
    }
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        // The answer is recorded but does not change the course: out stays as it was and nothing
        // is thrown here.
        offer(handler,
              wyn::wyn_file_exception(status_of(errno), wyn::place_read_directory, path,
                                      "read_directory", static_cast<unsigned>(errno)),
              wyn::action_abort | wyn::action_skip);
        return;
    }
    // The parent entry is built by hand so that it comes first, whatever order readdir uses.
    out.push_back(std::make_shared<disk_file>(shared_from_this(), path + "/..", 0,
                                              wyn::c_not_a_date_time,
                                              wyn::file_flag_directory | wyn::file_flag_parent,
                                              0));
    while (dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        // Without this the listing would hold a second parent entry and the folder itself.
        if (name == "." || name == "..")
            continue;
        // An item deleted between readdir and lstat gives null and is left out.
        if (auto entry = make_entry(shared_from_this(), path + "/" + name, hide_links))
            out.push_back(std::move(entry));
    }
    ::closedir(dir);
}

void disk_filesystem::make_directory(const std::string& path, wyn::wyn_error_handler& handler)
{
    // Each attempt uses up one scripted failure. With two queued and retry answered twice, the
    // third pass reaches the real mkdir.
    for (;;) {
        std::unique_ptr<wyn::wyn_file_exception> failure;
        {
            std::lock_guard lock(mutex_);
            if (!make_directory_failures.empty()) {
                failure = std::make_unique<wyn::wyn_file_exception>(
                    make_directory_failures.front());
                make_directory_failures.pop_front();
            }
        }
        if (!failure) {
            if (::mkdir(path.c_str(), 0755) == 0)
                return;
            // Saved at once, because the allocation that follows may change errno.
            const int error = errno;
            failure = std::make_unique<wyn::wyn_file_exception>(
                status_of(error), wyn::place_make_directory, path, "make_directory",
                static_cast<unsigned>(error));
        }
        // Asked after the block above has released mutex_, which offer takes itself.
        const wyn::wyn_error_action answer = offer(handler, *failure, c_failure_answers);
        if (answer == wyn::action_abort)
            throw wyn::wyn_file_exception(*failure);
        // Skip and skip_all return normally, with the directory not made.
        if (answer != wyn::action_retry)
            return;
    }
}

void disk_filesystem::delete_file(const std::string& path, wyn::wyn_error_handler& handler)
{
    // std::remove deletes a file or an empty folder; a folder with content is reported as a
    // failure.
    if (std::remove(path.c_str()) == 0)
        return;
    const wyn::wyn_file_exception failure(status_of(errno), wyn::place_delete, path,
                                          "delete_file", static_cast<unsigned>(errno));
    if (offer(handler, failure, c_failure_answers) == wyn::action_abort)
        throw failure;
}

void disk_filesystem::rename_file(const std::string& from, const std::string& to,
                                  wyn::wyn_error_handler& handler)
{
    std::unique_ptr<wyn::wyn_file_exception> failure;
    {
        std::lock_guard lock(mutex_);
        if (!rename_failures.empty()) {
            failure = std::make_unique<wyn::wyn_file_exception>(rename_failures.front());
            rename_failures.pop_front();
        }
    }
    // A scripted failure leaves the disk untouched. A real rename across file systems fails with
    // EXDEV, which becomes status_error_different_filesystems.
    if (!failure) {
        if (std::rename(from.c_str(), to.c_str()) == 0)
            return;
        failure = std::make_unique<wyn::wyn_file_exception>(
            status_of(errno), wyn::place_rename, from, "rename_file",
            static_cast<unsigned>(errno));
    }
    if (offer(handler, *failure, c_failure_answers) == wyn::action_abort)
        throw wyn::wyn_file_exception(*failure);
}

// Says no for every path, links included, and leaves the output string alone.
bool disk_filesystem::parse_link(const std::string&, std::string&, wyn::wyn_error_handler&)
{
    return false;
}

std::shared_ptr<wyn::wyn_stream> disk_filesystem::create_stream(
    const std::string& path, wyn::wyn_file_mode, wyn::wyn_create_disposition,
    wyn::wyn_error_handler& handler)
{
    // The mode and disposition are ignored: the file is opened for reading only and is not created
    // when missing. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        offer(handler,
              wyn::wyn_file_exception(status_of(errno), wyn::place_open_file, path, "open",
                                      static_cast<unsigned>(errno)),
              wyn::action_abort | wyn::action_skip);
        return {};
    }
    // From here the stream owns the descriptor.
    return std::make_shared<disk_read_stream>(fd);
}

std::shared_ptr<wyn::wyn_file> disk_filesystem::create_file_by_path(const std::string& path,
                                                                    wyn::wyn_error_handler&)
{
    return make_entry(shared_from_this(), path, hide_links);
}

std::map<std::string, int> disk_filesystem::reads() const
{
    // The map is copied under the lock, so a test can look through it while other threads go on
    // reading.
    std::lock_guard lock(mutex_);
    return reads_;
}

}  // namespace jup_test
