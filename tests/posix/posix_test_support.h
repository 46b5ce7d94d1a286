// Helpers of the local file-system tests: the local file system and a way to run a check as
// an unprivileged user.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/posix/wyn_posix_exception.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "support/recording_handler.h"

namespace jup_test {

inline std::shared_ptr<wyn::posix::wyn_posix_filesystem> make_local_fs()
{
    return std::make_shared<wyn::posix::wyn_posix_filesystem>();
}

// Runs `check` in a child process (with its own rights) and returns its result, for checks
// that change process-wide state (limits, mount namespaces).
inline std::optional<int> run_in_child(const std::function<int()>& check)
{
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == -1) return std::nullopt;
    if (child == 0) {
        ::close(channel[0]);
        unsigned char result = 255;
        try {
            result = static_cast<unsigned char>(check());
        } catch (...) {
            result = 254;
        }
        if (::write(channel[1], &result, 1) != 1) ::_exit(2);
        ::_exit(0);
    }
    ::close(channel[1]);
    unsigned char result = 0;
    const bool got = ::read(channel[0], &result, 1) == 1;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got) return std::nullopt;
    return result;
}

// Runs `check` in a child process as the user nobody (65534, no extra groups) and returns
// its result; empty when the rights could not be dropped.
inline std::optional<int> run_as_nobody(const std::function<int()>& check)
{
    constexpr int c_not_dropped = 253;
    const auto result = run_in_child([&] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0))
            return c_not_dropped;
        return check();
    });
    if (result == c_not_dropped) return std::nullopt;
    return result;
}

}  // namespace jup_test
