/*
 * Turns a folder tree into a sorted map of text descriptions, so two states compare with a plain
 * map comparison, and runs code under reduced rights. The walk records an entry before it
 * descends, and it looks at links themselves, which also keeps link cycles from trapping it. The
 * child process reports back through its exit code alone, with a few codes reserved.
 */
#include "support/tree_snapshot.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace jup_test {

namespace {

// FNV-1a over the whole file: enough to tell a changed byte.
std::string content_hash(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 1469598103934665603ull;
    std::vector<char> buffer(1 << 16);
    // The last read usually fills only part of the buffer and fails, so gcount keeps the loop
    // going for those bytes; the next read yields none and ends it.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
            hash *= 1099511628211ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void walk(const std::string& root, const std::string& relative, tree_snapshot& out)
{
    const std::string path = relative.empty() ? root : root + "/" + relative;
    struct stat status {};
    // An entry that cannot be examined is left out, which is why a missing root gives an empty
    // map.
    if (::lstat(path.c_str(), &status) != 0) return;
    std::ostringstream text;
    text << std::oct << (status.st_mode & 07777) << std::dec << " ";
    if (S_ISLNK(status.st_mode)) {
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        text << "link -> " << std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
    } else if (S_ISDIR(status.st_mode)) {
        text << "dir";
    } else {
        text << "file " << status.st_size << " " << content_hash(path);
    }
    out[relative] = text.str();
    // A folder that cannot be listed still keeps its own entry, such as "700 dir". Names are
    // collected first so that the handle is closed before the recursion, and deep trees do not
    // hold one descriptor per level.
    if (!S_ISDIR(status.st_mode)) return;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names) walk(root, relative.empty() ? name : relative + "/" + name, out);
}

}  // namespace

tree_snapshot snapshot_tree(const std::string& root)
{
    tree_snapshot out;
    walk(root, "", out);
    return out;
}

int run_as_nobody(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == -1) return -1;
    if (child == 0) {
        // Groups go before the user ID: once that is given up, the process may no longer change
        // its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(200);
        int code = 201;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return 202;
    // Code 200 means the rights were not dropped, so the body must not return it. An exception
    // gives 201, and death by a signal 202.
    return WEXITSTATUS(status) == 200 ? -1 : WEXITSTATUS(status);
}

}  // namespace jup_test
