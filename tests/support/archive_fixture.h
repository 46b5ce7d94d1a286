// Archives made by the tests with the standard tools, and a registry over the real local file
// system with the archive file system beside it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/posix/wyn_posix_filesystem.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace jup_test {

// Runs `command` with /bin/sh in `dir`; its exit code. Output goes to the test's log.
int run_shell(const std::string& dir, const std::string& command);
// The standard output of `command` run in `dir`.
std::string shell_output(const std::string& dir, const std::string& command);
// `size` bytes that do not compress, the same for the same seed.
std::string random_bytes(std::size_t size, unsigned seed);

// Reads a stream to its end.
std::string read_stream(const std::shared_ptr<wyn::wyn_stream>& stream, unsigned chunk = 0);

// A registry whose local file system is the real one, and a temporary folder.
class archive_env {
public:
    archive_env();

    std::string path(const std::string& relative) const { return dir / relative; }
    // Adds an archive file system (the plug-in's, or one made by the test) to the routing.
    void add(std::shared_ptr<wyn::wyn_filesystem> fs);
    // The names of a listing, ".." first as listed.
    std::vector<std::string> list(const std::string& path);

    temp_dir dir;
    std::shared_ptr<wyn::posix::wyn_posix_filesystem> local;
    std::unique_ptr<test_registry> registry;
    std::shared_ptr<wyn::wyn_filesystem> archives;
};

}  // namespace jup_test
