// Deleting a local tree without ever following a symbolic link.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wyn_exception.h"
#include "wyn_file.h"

namespace wyn::posix {

// Works below directories opened without following links, by name relative to them
// (openat, unlinkat), so a link inside the tree is removed as a link, its target stays, and
// a directory swapped for a link while the walk runs is not entered. Failures are offered to
// the handler (place 12 "delete_file": abort, retry, skip); a skipped entry keeps every
// directory above it, without further questions.
class wyn_posix_tree_deleter : public wyn_tree_delete {
public:
    explicit wyn_posix_tree_deleter(wyn_error_handler& handler);
    ~wyn_posix_tree_deleter() override;
    wyn_posix_tree_deleter(const wyn_posix_tree_deleter&) = delete;
    wyn_posix_tree_deleter& operator=(const wyn_posix_tree_deleter&) = delete;

    // The number of entries `remove(path)` would delete (the path itself included).
    std::uint64_t count(const std::string& path) override;
    // Deletes `path` and, for a directory, everything below it, children first.
    // `before_delete` is called with each path just before it is deleted (it may throw to
    // stop the walk). True when `path` is gone. The walk has no recursion and keeps a bounded
    // number of directories open, so any depth is deleted, in memory that grows with the
    // depth and the width of the tree, never faster.
    bool remove(const std::string& path,
                const std::function<void(const std::string&)>& before_delete) override;

private:
    struct level;
    struct walk_result {
        bool gone;
        std::uint64_t count;
    };
    walk_result walk(int base_fd, const std::string& name, const std::string& path, bool deleting);
    bool enter(int dir_fd, const std::string& name, bool deleting, bool& entered);
    void bound_open_levels();
    int level_fd(std::size_t index);
    void close_levels();
    bool unlink_at(int dir_fd, const std::string& name, const std::string& path, int flags);

    wyn_error_handler& handler_;
    const std::function<void(const std::string&)>* before_delete_ = nullptr;
    std::vector<level> levels_;
    std::size_t open_count_ = 0;
    // The path of the entry the walk is at.
    std::string path_;
};

}  // namespace wyn::posix
