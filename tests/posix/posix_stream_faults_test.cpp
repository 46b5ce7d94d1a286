// Local streams under failures of the system calls themselves: which side a failure is put
// on, calls interrupted for ever, temporary files that cannot be removed.
//
// This program interposes copy_file_range, read and write: the core library calls them
// through its link table, so the definitions below take their place. An unarmed fault passes
// every call through.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "core/posix/wyn_posix_stream.h"
#include "posix/posix_test_support.h"
#include "support/test_support.h"

namespace {

// The calls that fail while armed: on the descriptor `fd` (-1: any), with `error`, `count`
// times (-1: for ever).
struct injected_fault {
    std::atomic<int> fd{-2};
    std::atomic<int> error{0};
    std::atomic<int> count{0};
    std::atomic<int> hits{0};

    bool fires(int on)
    {
        const int armed = fd.load();
        if (armed == -2 || (armed != -1 && armed != on) || count.load() == 0) return false;
        if (count.load() > 0) --count;
        ++hits;
        errno = error.load();
        return true;
    }
    void arm(int on, int err, int times)
    {
        hits = 0;
        error = err;
        count = times;
        fd = on;
    }
    void disarm() { fd = -2; }
};

injected_fault copy_fault, read_fault, write_fault;

template <class F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t copy_file_range(int in, loff_t* in_off, int out, loff_t* out_off, size_t len,
                                   unsigned flags)
{
    static const auto next =
        real<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range");
    if (copy_fault.fires(out)) return -1;
    return next(in, in_off, out, out_off, len, flags);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    static const auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    if (read_fault.fires(fd)) return -1;
    return next(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (write_fault.fires(fd)) return -1;
    return next(fd, buffer, count);
}

namespace {

using namespace wyn;
using jup_test::recording_handler;
using posix::wyn_posix_stream;

using jup_test::open_stream;

// The descriptor a stream's file has open: the newest one open on `path`.
int descriptor_of(const std::string& path)
{
    struct stat wanted {};
    if (::stat(path.c_str(), &wanted) != 0) return -1;
    for (int fd = 1023; fd > 2; --fd) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_dev == wanted.st_dev &&
            status.st_ino == wanted.st_ino)
            return fd;
    }
    return -1;
}

class stream_faults : public ::testing::Test {
protected:
    void TearDown() override
    {
        copy_fault.disarm();
        read_fault.disarm();
        write_fault.disarm();
    }
    jup_test::temp_dir dir;
};

// EIO from the kernel copy says nothing of its side; reading and writing tell it.
TEST_F(stream_faults, a_failure_is_put_on_the_side_that_failed)
{
    struct fault_case {
        const char* name;
        injected_fault* syscall;
        bool on_target;
        wyn_error_place place;
        bool names_target;
    };
    const fault_case cases[] = {
        {"the target's write", &write_fault, true, place_write, true},
        {"the source's read", &read_fault, false, place_read, false},
    };
    jup_test::write_file(dir / "source", std::string(300000, 's'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recording_handler skip{action_skip};
        auto source = open_stream(dir / "source", mode_read, disposition_open_existing, skip);
        auto copy = open_stream(dir / "copy", mode_write, disposition_create_always, skip);
        const int target_fd = descriptor_of(copy->temp_path());
        const int source_fd = descriptor_of(dir / "source");
        ASSERT_NE(target_fd, -1);
        copy_fault.arm(target_fd, EIO, -1);
        c.syscall->arm(c.on_target ? target_fd : source_fd, EIO, -1);
        EXPECT_THROW(copy->copy_from(*source, [](std::uint64_t) {}),
                     wyn::wyn_stream_failure);
        copy_fault.disarm();
        c.syscall->disarm();
        ASSERT_EQ(skip.questions.size(), 1u);
        EXPECT_EQ(skip.questions[0].place, c.place);
        EXPECT_EQ(skip.questions[0].status, status_error_hardware_fault);
        EXPECT_EQ(skip.questions[0].path, c.names_target ? dir / "copy" : dir / "source");
        EXPECT_FALSE(copy->commit());
    }
    EXPECT_FALSE(::access((dir / "copy").c_str(), F_OK) == 0);
}

// A call interrupted on every try ends in a question, and a cancel is seen while it is tried.
TEST_F(stream_faults, interrupted_calls_are_bounded_and_see_a_cancel)
{
    jup_test::write_file(dir / "source", std::string(100000, 'i'));
    recording_handler skip{action_skip};
    auto source = open_stream(dir / "source", mode_read, disposition_open_existing, skip);
    auto copy = open_stream(dir / "copy", mode_write, disposition_create_always, skip);
    copy_fault.arm(-1, EINTR, -1);
    read_fault.arm(descriptor_of(dir / "source"), EINTR, -1);
    EXPECT_THROW(copy->copy_from(*source, [](std::uint64_t) {}), wyn::wyn_stream_failure);
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].place, place_read);
    read_fault.disarm();

    struct cancelled {};
    auto again = open_stream(dir / "copy", mode_write, disposition_create_always, skip);
    EXPECT_THROW(again->copy_from(*source, [](std::uint64_t) { throw cancelled{}; }), cancelled);
    EXPECT_EQ(skip.questions.size(), 1u);
}

// A temporary file that cannot be removed is named in the log and offered once.
TEST_F(stream_faults, a_leftover_temporary_file_is_named)
{
    ::chown(dir.path().c_str(), 65534, 65534);
    jup_test::test_log().clear();
    const auto result = jup_test::run_as_nobody([&] {
        recording_handler handler{action_skip};
        std::string temporary;
        {
            auto copy = open_stream(dir / "copy", mode_write, disposition_create_new, handler);
            if (!copy || !copy->is_valid()) return 2;
            copy->write("partial");
            temporary = copy->temp_path();
            ::chmod(dir.path().c_str(), 0555);
        }
        ::chmod(dir.path().c_str(), 0755);
        if (handler.questions.size() != 1) return 3;
        if (handler.questions[0].place != place_delete || handler.questions[0].path != temporary)
            return 4;
        if (handler.questions[0].allowed != action_skip) return 5;
        const std::string line = "copy: a temporary file is left behind: \"" + temporary + "\"";
        return jup_test::test_log().contains(line) ? 0 : 6;
    });
    if (!result) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(*result, 0);
}

}  // namespace
