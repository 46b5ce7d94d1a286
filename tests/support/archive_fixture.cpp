/*
 * Runs shell commands, makes repeatable test data and reads streams and listings back for the
 * archive tests. archive_env routes through a registry built on the real local file system; add
 * must be called before list, which reads through the archive file system stored there.
 */
#include "support/archive_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <random>

#include "core/cmdline/wyn_shell_words.h"
#include "wyn_log.h"

namespace jup_test {

int run_shell(const std::string& dir, const std::string& command)
{
    // The braces make the redirection cover the whole of a compound command. If cd fails, the
    // command does not run and the exit code is not zero.
    const std::string full = "cd " + wyn::shell_quote(dir) + " && { " + command + " ; } >/dev/null 2>&1";
    const int status = std::system(full.c_str());
    // A shell ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shell_output(const std::string& dir, const std::string& command)
{
    const std::string full = "cd " + wyn::shell_quote(dir) + " && " + command + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(full.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    // Keeps the low 8 bits of each 32-bit draw; the standard fixes the generator's sequence for a
    // given seed.
    for (auto& c : out) c = static_cast<char>(generator());
    return out;
}

std::string read_stream(const std::shared_ptr<wyn::wyn_stream>& stream, unsigned chunk)
{
    std::string out, part;
    for (;;) {
        stream->read(part, chunk);
        if (part.empty()) return out;
        out += part;
    }
}

archive_env::archive_env()
    : local(std::make_shared<wyn::posix::wyn_posix_filesystem>()),
      registry(std::make_unique<test_registry>(local))
{
    test_log();
}

void archive_env::add(std::shared_ptr<wyn::wyn_filesystem> fs)
{
    archives = fs;
    registry->filesystem_man.add_filesystem(std::move(fs));
}

std::vector<std::string> archive_env::list(const std::string& path)
{
    wyn::wyn_file_list files;
    archives->read_directory(path, files, wyn::call_sync, wyn::throw_error_handler, nullptr);
    std::vector<std::string> names;
    // Keeps what follows the last slash: "a.zip/docs/x" gives "x".
    for (const auto& file : files) names.push_back(file->path.substr(file->path.rfind('/') + 1));
    return names;
}

}  // namespace jup_test
