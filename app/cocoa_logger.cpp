/*
 * Appends log text to a file that is opened and closed again for each write, so no descriptor is
 * held in between. The constructor settles the path and sets the last run's file aside before the
 * first write can happen.
 */
#include "app/cocoa_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "wyn_path_api.h"

namespace {

// mkdir -p with mode 0700 for every folder it creates; failures are left to the first write.
void make_folders(const std::string& folder)
{
    // Starting at 1 skips the empty prefix before a leading slash: "/a/b" yields "/a" at 2 and
    // "/a/b" at 4, the end.
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/')
            continue;
        const std::string part = folder.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

}  // namespace

cocoa_logger::cocoa_logger(const std::string& folder)
{
    make_folders(folder);
    path_ = wyn::path_api::append_path(folder, "jup.log", "");
    const std::string previous = wyn::path_api::append_path(folder, "jup.0", "");
    std::remove(previous.c_str());
    std::rename(path_.c_str(), previous.c_str());
}

void cocoa_logger::write(const std::string& text)
{
    const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    close(fd);
}

std::string cocoa_logger::default_folder()
{
    return wyn::path_api::append_path(wyn::path_api::get_jup_state_dir(), "logs", "");
}
