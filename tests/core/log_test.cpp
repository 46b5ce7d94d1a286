// The log: line format, fan-out to every logger, thresholds, and the log file.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "app/cocoa_logger.h"
#include "support/test_support.h"
#include "wyn_log.h"

namespace {

using jup_test::read_file;
using jup_test::temp_dir;
using jup_test::test_log;

// The stamp is "dd/mm/yy hh:mm:ss" and two spaces.
constexpr std::size_t c_stamp_size = 19;

TEST(log_line, stamp_has_day_month_two_digit_year_and_two_spaces)
{
    // The expected text holds for one time zone only, so the process is put into UTC, and tzset
    // makes the C library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm when{};
    // The fields of std::tm count years from 1900 and months from 0, so 11 is December. Hour 9 and
    // minute 4 have one digit to show that the stamp pads them with a zero.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 16;
    when.tm_hour = 9;
    when.tm_min = 4;
    when.tm_sec = 37;
    const std::time_t t = timegm(&when);

    EXPECT_EQ(wyn::wyn_log_entry::format_stamp(t), "16/12/26 09:04:37  ");
}

// A log object of the test's own, published while it lives; the program-wide one comes back.
class own_log {
public:
    // instance_ptr returns a reference to the global pointer, so assigning to it redirects WYN_LOG
    // to this object. Two of these must end in the reverse order of their creation, or the wrong
    // log is put back.
    own_log() : previous_(wyn::wyn_log::instance_ptr()) { wyn::wyn_log::instance_ptr() = &log_; }
    // Runs before log_ is destroyed, so the global pointer never refers to a dead object.
    ~own_log() { wyn::wyn_log::instance_ptr() = previous_; }
    wyn::wyn_log& log() { return log_; }

private:
    wyn::wyn_log* previous_;
    wyn::wyn_log log_;
};

TEST(log_line, reaches_every_logger_with_stamp_and_newline)
{
    own_log own;
    auto first = std::make_shared<jup_test::capture_logger>();
    auto second = std::make_shared<jup_test::capture_logger>();
    own.log().add_logger(first);
    own.log().add_logger(second);

    // The clock may tick between the message and the check, so the time is taken on both sides and
    // either stamp is accepted.
    const std::time_t before = std::time(nullptr);
    WYN_LOG(0) << "value " << 42;
    const std::time_t after = std::time(nullptr);

    ASSERT_EQ(first->lines().size(), 1u);
    EXPECT_EQ(second->lines(), first->lines());
    const std::string line = first->lines().front();
    // "value 42" and its line feed are 9 characters, so the line has 19 + 9 = 28.
    ASSERT_EQ(line.size(), c_stamp_size + 9);
    EXPECT_EQ(line.substr(c_stamp_size), "value 42\n");
    const std::string stamp = line.substr(0, c_stamp_size);
    EXPECT_TRUE(stamp == wyn::wyn_log_entry::format_stamp(before) ||
                stamp == wyn::wyn_log_entry::format_stamp(after))
        << stamp;
}

TEST(log_line, level_three_writes_thresholds_below_three_only)
{
    auto& log = test_log();
    // The cases below hold for this level only: a message is written when its threshold is less
    // than the level, so 2 passes and 3 does not.
    ASSERT_EQ(wyn::wyn_log::instance_ptr()->level(), 3);
    struct level_case {
        int threshold;
        bool written;
    };
    for (const auto& c : {level_case{0, true}, level_case{1, true}, level_case{2, true},
                          level_case{3, false}, level_case{4, false}}) {
        SCOPED_TRACE(c.threshold);
        log.clear();
        bool evaluated = false;
        // Used as an operand of the message, this records whether the stream expression was
        // evaluated at all.
        auto mark = [&evaluated] {
            evaluated = true;
            return "message";
        };
        WYN_LOG(c.threshold) << mark();
        EXPECT_EQ(log.lines().size(), c.written ? 1u : 0u);
        // A message below the level costs nothing: its operands are not even built.
        EXPECT_EQ(evaluated, c.written);
    }
}

TEST(log_line, without_log_object_nothing_is_written_and_nothing_breaks)
{
    auto& log = test_log();
    log.clear();
    wyn::wyn_log* saved = wyn::wyn_log::instance_ptr();
    // The macro and the entry class are both tried, because the entry can be used without the
    // macro and must then cope with the null pointer itself.
    wyn::wyn_log::instance_ptr() = nullptr;
    WYN_LOG(0) << "lost";
    wyn::wyn_log_entry().stream() << "lost too";
    // Put back before the check, so that later tests find the program-wide log again.
    wyn::wyn_log::instance_ptr() = saved;
    EXPECT_TRUE(log.lines().empty());
}

// ------------------------------------------------------------------------------------------
// The log file

std::vector<std::string> names_in(const std::string& folder)
{
    // A directory iterator gives names in no fixed order, hence the sort; it throws when the
    // folder does not exist.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

unsigned mode_of(const std::string& path)
{
    struct stat st{};
    // A path that cannot be examined gives 0, which differs from the modes the tests expect, so a
    // missing file fails the comparison.
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

TEST(log_file, keeps_exactly_one_previous_run)
{
    temp_dir dir;
    const std::string folder = dir / "logs";
    for (const char* run : {"run 1\n", "run 2\n", "run 3\n"}) {
        // The logger ends with each pass, as it would with a run of the program. The third start
        // replaces jup.0, which held run 1, with run 2.
        cocoa_logger logger(folder);
        logger.write(run);
        logger.write("end\n");
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"jup.0", "jup.log"}));
    EXPECT_EQ(read_file(folder + "/jup.log"), "run 3\nend\n");
    EXPECT_EQ(read_file(folder + "/jup.0"), "run 2\nend\n");
}

TEST(log_file, new_run_starts_without_file_until_first_line)
{
    temp_dir dir;
    const std::string folder = dir / "logs";
    { cocoa_logger(folder).write("old\n"); }
    // Construction alone moves the old jup.log to jup.0. The new file is made by the first write,
    // and none happens here.
    cocoa_logger logger(folder);
    EXPECT_EQ(logger.path(), folder + "/jup.log");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"jup.0"}));
}

TEST(log_file, creates_missing_parents_private_and_file_private)
{
    temp_dir dir;
    // With this mask the usual modes would come out as 0755 and 0644, so 0700 and 0600 below must
    // come from the logger. The mask belongs to the whole process and is restored before the
    // checks.
    const mode_t old_mask = umask(022);
    const std::string folder = dir / "state/jup/logs";
    cocoa_logger logger(folder);
    logger.write("line\n");
    umask(old_mask);

    for (const char* made : {"state", "state/jup", "state/jup/logs"})
        EXPECT_EQ(mode_of(dir / made), 0700u) << made;
    EXPECT_EQ(mode_of(folder + "/jup.log"), 0600u);
    EXPECT_EQ(read_file(folder + "/jup.log"), "line\n");
}

TEST(log_file, reaches_the_file_through_the_log_object)
{
    temp_dir dir;
    own_log own;
    auto file = std::make_shared<cocoa_logger>(dir / "logs");
    own.log().add_logger(file);
    WYN_LOG(1) << "jUP is initialized";
    // The logger is still alive here, so the line must have reached the file without waiting for
    // it to close.
    const std::string text = read_file(file->path());
    // The message has 18 characters and a line feed, so 19 again, by coincidence the length of the
    // stamp.
    ASSERT_EQ(text.size(), c_stamp_size + 19);
    EXPECT_EQ(text.substr(c_stamp_size), "jUP is initialized\n");
}

// Runs `body` in a child process as user nobody; the child's exit code comes back, 77 when
// the child could not become nobody.
int as_nobody(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The groups go first and the user last: once the user is no longer root, the process may
        // not change its groups.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0)
            _exit(77);
        // _exit leaves at once, without the exit handlers and buffered output inherited from the
        // test program.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal becomes 128 plus its number, for example 137 for signal 9, so a crash is
    // taken neither for success nor for the skip code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(log_file, unwritable_folder_loses_lines_silently)
{
    temp_dir dir;
    // Readable by everybody, writable by its owner (root) only.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir / "logs";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    jup_test::write_file(folder + "/jup.log", "root's\n");
    ASSERT_EQ(chmod((folder + "/jup.log").c_str(), 0644), 0);

    // A failed expectation in the child would not reach the parent, so the child only returns a
    // code and the parent examines the folder afterwards.
    const int result = as_nobody([&] {
        if (getuid() == 0)
            return 77;
        // Neither the rotation nor the line nor a folder below can be written.
        cocoa_logger existing(folder);
        existing.write("lost\n");
        cocoa_logger below(folder + "/deeper/logs");
        below.write("lost\n");
        return 0;
    });
    if (result == 77)
        GTEST_SKIP() << "cannot run as user nobody here";
    EXPECT_EQ(result, 0);
    // No jup.0 appeared, so the rotation changed nothing, and the old content below is intact.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"jup.log"}));
    EXPECT_EQ(read_file(folder + "/jup.log"), "root's\n");
}

}  // namespace
