// What a folder tree holds, to compare before and after a command: per relative path its
// kind, size, permission bits and a content hash (or a link's target). Links are never
// followed.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace jup_test {

using tree_snapshot = std::map<std::string, std::string>;

// Empty for a path that does not exist; the root itself is the entry "".
tree_snapshot snapshot_tree(const std::string& root);

// Runs `body` in a child process as the unprivileged user `nobody` and returns its exit
// code; -1 when the child could not drop its rights (the caller skips then).
int run_as_nobody(const std::function<int()>& body);

}  // namespace jup_test
