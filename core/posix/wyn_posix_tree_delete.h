// Deleting a local tree without ever following a symbolic link.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "wyn_exception.h"

namespace wyn::posix {

// Works below directories opened without following links, by name relative to them
// (openat, unlinkat), so a link inside the tree is removed as a link, its target stays, and
// a directory swapped for a link while the walk runs is not entered. Failures are offered to
// the handler (place 12 "delete_file": abort, retry, skip); a skipped entry keeps every
// directory above it, without further questions.
class wyn_posix_tree_deleter {
public:
    explicit wyn_posix_tree_deleter(wyn_error_handler& handler) : handler_(handler) {}

    // The number of entries `remove(path)` would delete (the path itself included).
    std::uint64_t count(const std::string& path);
    // Deletes `path` and, for a directory, everything below it, children first.
    // `before_delete` is called with each path just before it is deleted (it may throw to
    // stop the walk). True when `path` is gone.
    bool remove(const std::string& path,
                const std::function<void(const std::string&)>& before_delete);

private:
    bool remove_at(int dir_fd, const std::string& name, const std::string& path,
                   bool known_directory);
    bool unlink_at(int dir_fd, const std::string& name, const std::string& path, int flags);
    std::uint64_t count_at(int dir_fd, const std::string& name, bool known_directory);

    wyn_error_handler& handler_;
    const std::function<void(const std::string&)>* before_delete_ = nullptr;
};

}  // namespace wyn::posix
