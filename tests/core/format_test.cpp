// Value formatting and time estimation. The strings file of these tests translates every key
// to the key itself, so the expected texts show which key went where.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <string>
#include <vector>

#include "core/settings/wyn_localize.h"
#include "support/fake_services.h"
#include "support/test_support.h"
#include "wyn_time_estimater.h"

namespace {

// The constants are 64-bit because TB is 2 to the power of 40, which a 32-bit product could not
// hold.
constexpr std::uint64_t KB = 1024;
constexpr std::uint64_t MB = KB * 1024;
constexpr std::uint64_t GB = MB * 1024;
constexpr std::uint64_t TB = GB * 1024;

// The constructor of format_test writes the strings file from this table and c_statuses alone. A
// key that a new expected text needs has to be in one of the two, or the file has no line for it.
const char* const c_keys[] = {
    "IDS_SIZE_POSTFIX_BYTES",
    "IDS_SIZE_POSTFIX_KB",
    "IDS_SIZE_POSTFIX_MB",
    "IDS_SIZE_POSTFIX_GB",
    "IDS_SIZE_POSTFIX_TB",
    "IDS_SECOND",
    "IDS_SECONDS",
    "IDS_ABOUT_MINUTE",
    "IDS_MINUTE",
    "IDS_MINUTES",
    "IDS_HOUR",
    "IDS_HOURS",
    "IDS_DIRS",
    "IDS_FILE",
    "IDS_FILES",
    "IDS_TO",
    "IDS_FROM",
    "IDS_OF",
    "IDS_IS_DONE",
    "IDS_ESTIMATING",
    "IDS_REMAINS",
    "IDS_COPY_TEXT",
    "IDS_MOVE_TEXT",
    "IDS_PACK_TEXT",
    "IDS_COPY_FILES_CAPTION",
    "IDS_MOVE_FILES_CAPTION",
    "IDS_PACK_FILES_CAPTION",
    "IDS_MSG_DELETE_FILES",
    "IDS_MSG_ARE_SURE",
    "IDS_TEXT_VERSION",
    "IDS_TEXT_BUILD_NUMBER",
    "IDS_ERROR_UNKNOWN_STATUS",
    "IDS_ERROR_ACTION_ABORT",
    "IDS_ERROR_ACTION_RETRY",
    "IDS_ERROR_ACTION_IGNORE",
    "IDS_ERROR_ACTION_SKIP",
    "IDS_ERROR_ACTION_SKIP_ALL",
    "IDS_ERROR_ACTION_OVERWRITE",
    "IDS_ERROR_ACTION_OVERWRITE_ALL",
    "IDS_ERROR_ACTION_IGNORE_RO",
    "IDS_ERROR_ACTION_IGNORE_RO_ALL",
    "IDS_ERROR_ACTION_CONNECT",
    "IDS_ERROR_ACTION_UNKNOWN",
};

// One row serves twice: its key goes into the strings file, and later it is the text expected for
// its status.
struct status_case {
    wyn::wyn_status status;
    const char* key;
};

// Keys don't always mirror the status name: status_error_device_not_ready maps to
// IDS_ERROR_TARGET_NOT_READY and status_error_cant_connect to
// IDS_ERROR_CANT_CONNECT_REMOTE_SERVER. Take the key for a new row from the localizer, not from
// the enumerator.
const status_case c_statuses[] = {
    {wyn::status_success, "IDS_STATUS_SUCCESS"},
    {wyn::status_break_by_user, "IDS_STATUS_BREAK_BY_USER"},
    {wyn::status_need_password, "IDS_STATUS_NEED_PASSWORD"},
    {wyn::status_not_connected, "IDS_STATUS_NOT_CONNECTED"},
    {wyn::status_error_access_denied, "IDS_ERROR_ACCESS_DENIED"},
    {wyn::status_error_invalid_path, "IDS_ERROR_INVALID_PATH"},
    {wyn::status_error_path_is_exist, "IDS_ERROR_PATH_EXIST"},
    {wyn::status_error_internal, "IDS_ERROR_INTERNAL"},
    {wyn::status_error_not_implemented, "IDS_ERROR_NOT_IMPLEMENTED"},
    {wyn::status_error_device_full, "IDS_ERROR_DEVICE_FULL"},
    {wyn::status_error_read_only, "IDS_ERROR_READ_ONLY"},
    {wyn::status_error_hardware_fault, "IDS_ERROR_HARDWARE_FAULT"},
    {wyn::status_error_sharing_violation, "IDS_ERROR_SHARING_VIOLATION"},
    {wyn::status_error_busy, "IDS_ERROR_BUSY"},
    {wyn::status_error_dir_not_empty, "IDS_ERROR_DIR_NOT_EMPTY"},
    {wyn::status_error_device_not_ready, "IDS_ERROR_TARGET_NOT_READY"},
    {wyn::status_error_source_equal_destination, "IDS_ERROR_SOURCE_EQUAL_DESTINATION"},
    {wyn::status_error_no_proc, "IDS_ERROR_NO_PROC"},
    {wyn::status_error_unsupported_compression, "IDS_ERROR_UNSUPPORTED_COMPRESSION"},
    {wyn::status_error_crc_mismatch, "IDS_ERROR_CRC_MISMATCH"},
    {wyn::status_error_read_data_fault, "IDS_ERROR_GENERIC_READ_FAULT"},
    {wyn::status_error_write_data_fault, "IDS_ERROR_GENERIC_WRITE_FAULT"},
    {wyn::status_error_not_found, "IDS_ERROR_NOT_FOUND"},
    {wyn::status_error_filesystem_has_no_attributes, "IDS_ERROR_FILESYSTEM_HAS_NO_ATTRIBUTES"},
    {wyn::status_error_different_filesystems, "IDS_ERROR_DIFFERENT_FILESYSTEMS"},
    {wyn::status_error_cant_connect, "IDS_ERROR_CANT_CONNECT_REMOTE_SERVER"},
    {wyn::status_error_remote_server_error, "IDS_ERROR_REMOTE_SERVER_ERROR"},
    {wyn::status_error_cant_download, "IDS_ERROR_CANT_DOWNLOAD"},
};

// Each test gets a new directory, strings file and localizer. The members are built before the
// constructor body runs, so loc receives the directory while strings.en is not there yet; strings
// can only be found if they are read later than loc's construction.
class format_test : public ::testing::Test {
protected:
    format_test()
    {
        std::string text;
        // Each line has the form IDS_TO = "IDS_TO", so a looked-up string shows its own key.
        for (const char* key : c_keys) text += std::string(key) + " = \"" + key + "\"\n";
        for (const auto& c : c_statuses) text += std::string(c.key) + " = \"" + c.key + "\"\n";
        jup_test::write_file(dir / "strings.en", text);
    }

    // Declaration order matters: loc takes its path from dir, so dir has to come first, and on
    // destruction loc goes before the directory and the registry.
    jup_test::test_registry registry;
    jup_test::temp_dir dir;
    wyn::wyn_localize loc{dir.path()};
};

// One input and its expected text. It is a template because the tables feed 64-bit sizes, doubles,
// and signed and unsigned 32-bit codes.
template <typename T>
struct value_case {
    T value;
    std::string expected;
};

// A limit still belongs to the smaller unit: 1024 stays in bytes and 1025 is the first value in
// KB. 1025 / 1024 is 1.001, whose tiny fraction is dropped, while 1126 / 1024 is 1.0996 and gives
// 1.10. TB is the last unit, so UINT64_MAX divided by 2 to the power of 40 rounds to 16777216 TB.
TEST_F(format_test, sizes_switch_units_above_each_power_of_1024)
{
    const std::vector<value_case<std::uint64_t>> cases = {
        {0, "0 IDS_SIZE_POSTFIX_BYTES"},
        {1024, "1024 IDS_SIZE_POSTFIX_BYTES"},
        {1025, "1 IDS_SIZE_POSTFIX_KB"},
        {1126, "1.10 IDS_SIZE_POSTFIX_KB"},
        {1536, "1.50 IDS_SIZE_POSTFIX_KB"},
        // Two decimals are chosen below 10 and rounding then reaches 10.
        {10 * KB - 1, "10.00 IDS_SIZE_POSTFIX_KB"},
        {10 * KB, "10 IDS_SIZE_POSTFIX_KB"},
        {99 * KB + 512, "99.5 IDS_SIZE_POSTFIX_KB"},
        {150 * KB + 700, "151 IDS_SIZE_POSTFIX_KB"},
        {MB, "1024 IDS_SIZE_POSTFIX_KB"},
        {MB + 1, "1 IDS_SIZE_POSTFIX_MB"},
        {15 * MB + MB / 2, "15.5 IDS_SIZE_POSTFIX_MB"},
        {GB, "1024 IDS_SIZE_POSTFIX_MB"},
        {GB + 1, "1 IDS_SIZE_POSTFIX_GB"},
        {150 * GB, "150 IDS_SIZE_POSTFIX_GB"},
        {TB, "1024 IDS_SIZE_POSTFIX_GB"},
        {TB + 1, "1 IDS_SIZE_POSTFIX_TB"},
        {2 * TB + TB / 4, "2.25 IDS_SIZE_POSTFIX_TB"},
        {UINT64_MAX, "16777216 IDS_SIZE_POSTFIX_TB"},
    };
    // The raw number is streamed because the expected text alone would not tell which row of the
    // table failed.
    for (const auto& c : cases) EXPECT_EQ(loc.format_size(c.value), c.expected) << c.value;

    // A speed is the size text followed by a slash and the singular second, so the unit limits
    // above hold for it too.
    EXPECT_EQ(loc.format_speed(0), "0 IDS_SIZE_POSTFIX_BYTES/IDS_SECOND");
    EXPECT_EQ(loc.format_speed(1536), "1.50 IDS_SIZE_POSTFIX_KB/IDS_SECOND");
}

// Values below 10 get two decimals, below 100 one, and from 100 on none. The choice is made before
// rounding, so 9.999 becomes 10.00 and 99.99 becomes 100.0. A very small fraction is left out
// altogether: 1.005 gives 1 and 10.05 gives 10.
TEST_F(format_test, number_part_of_sizes)
{
    const std::vector<value_case<double>> cases = {
        {0, "0"},         {1, "1"},     {1.005, "1"},   {9.5, "9.50"},
        {9.999, "10.00"}, {10, "10"},   {10.05, "10"},  {10.26, "10.3"},
        {99.99, "100.0"}, {100, "100"}, {100.7, "101"}, {1023.4, "1023"},
    };
    for (const auto& c : cases) EXPECT_EQ(wyn::smart_format_size(c.value), c.expected) << c.value;
}

// Groups are counted from the right, so the first one may be shorter and no blank may lead the
// text, as 100000 shows. Zeros inside a group must stay: UINT64_MAX contains the group 073.
TEST_F(format_test, digit_groups_of_three_with_blanks)
{
    const std::vector<value_case<std::uint64_t>> cases = {
        {0, "0"},
        {999, "999"},
        {1000, "1 000"},
        {100000, "100 000"},
        {1234567, "1 234 567"},
        {UINT64_MAX, "18 446 744 073 709 551 615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loc.format_digit_grouping(c.value), c.expected) << c.value;

    // The strong form keeps the exact byte count and never changes the unit: 1234567 is written
    // out, where format_size would round it to 1.18 MB.
    EXPECT_EQ(loc.format_size_strong(0), "0 IDS_SIZE_POSTFIX_BYTES");
    EXPECT_EQ(loc.format_size_strong(1234567), "1 234 567 IDS_SIZE_POSTFIX_BYTES");
    EXPECT_EQ(loc.format_dirs_files_count(0, 0), "0 IDS_DIRS, 0 IDS_FILES");
    // This text uses the plural even for one file, unlike get_copy_text, which has a singular
    // form.
    EXPECT_EQ(loc.format_dirs_files_count(1234, 1), "1 234 IDS_DIRS, 1 IDS_FILES");
}

TEST_F(format_test, percent_is_signed)
{
    EXPECT_EQ(loc.format_percent(0), "0%");
    EXPECT_EQ(loc.format_percent(100), "100%");
    EXPECT_EQ(loc.format_percent(-5), "-5%");
    // INT_MIN has no positive counterpart in int, so code that wrote a minus sign and then negated
    // the value would overflow here.
    EXPECT_EQ(loc.format_percent(INT_MIN), "-2147483648%");
}

// Up to 40 seconds are counted singly, 41 to 100 read as about a minute, and 101 to 3600 become
// whole minutes, so 119 / 60 gives 1. Above 3600 hours appear, with minutes only when they are not
// zero: 3601 is just one hour. Hours don't turn into days: 90061 is 25 hours with 61 seconds left,
// hence 1 minute.
TEST_F(format_test, time_intervals)
{
    const std::vector<value_case<std::uint64_t>> cases = {
        {0, "0 IDS_SECOND"},
        {1, "1 IDS_SECOND"},
        {2, "2 IDS_SECONDS"},
        {40, "40 IDS_SECONDS"},
        {41, "IDS_ABOUT_MINUTE"},
        {100, "IDS_ABOUT_MINUTE"},
        {101, "1 IDS_MINUTE"},
        {119, "1 IDS_MINUTE"},
        {120, "2 IDS_MINUTES"},
        {3600, "60 IDS_MINUTES"},
        {3601, "1 IDS_HOUR"},
        {3661, "1 IDS_HOUR 1 IDS_MINUTE"},
        {3720, "1 IDS_HOUR 2 IDS_MINUTES"},
        {7199, "1 IDS_HOUR 59 IDS_MINUTES"},
        {7200, "2 IDS_HOURS"},
        {90061, "25 IDS_HOURS 1 IDS_MINUTE"},
    };
    for (const auto& c : cases) EXPECT_EQ(loc.format_time_interval(c.value), c.expected) << c.value;
}

TEST_F(format_test, error_descriptions_of_every_status)
{
    for (const auto& c : c_statuses)
        EXPECT_EQ(loc.get_error_description(c.status), c.key) << c.status;
    // A status without a text of its own shows its code in hexadecimal, padded to at least four
    // digits: 1030 is 0406, while 65536 needs five and is not cut. A negative code appears as its
    // 32-bit pattern, so -1 gives ffffffff.
    const std::vector<value_case<std::int32_t>> unknown = {
        {4, "IDS_ERROR_UNKNOWN_STATUS0004"},      {1024, "IDS_ERROR_UNKNOWN_STATUS0400"},
        {1030, "IDS_ERROR_UNKNOWN_STATUS0406"},   {65536, "IDS_ERROR_UNKNOWN_STATUS10000"},
        {-1, "IDS_ERROR_UNKNOWN_STATUSffffffff"},
    };
    for (const auto& c : unknown)
        EXPECT_EQ(loc.get_error_description(static_cast<wyn::wyn_status>(c.value)), c.expected);
}

TEST_F(format_test, error_button_captions)
{
    // The values are plain integers so that the table can also hold a combination of two actions
    // and a number outside the enumeration. A caption belongs to exactly one action, so abort and
    // retry together are unknown rather than either of them.
    const std::vector<value_case<std::uint32_t>> cases = {
        {wyn::action_abort, "IDS_ERROR_ACTION_ABORT"},
        {wyn::action_retry, "IDS_ERROR_ACTION_RETRY"},
        {wyn::action_ignore, "IDS_ERROR_ACTION_IGNORE"},
        {wyn::action_skip, "IDS_ERROR_ACTION_SKIP"},
        {wyn::action_skip_all, "IDS_ERROR_ACTION_SKIP_ALL"},
        {wyn::action_overwrite, "IDS_ERROR_ACTION_OVERWRITE"},
        {wyn::action_overwrite_all, "IDS_ERROR_ACTION_OVERWRITE_ALL"},
        {wyn::action_ignore_ro, "IDS_ERROR_ACTION_IGNORE_RO"},
        {wyn::action_ignore_ro_all, "IDS_ERROR_ACTION_IGNORE_RO_ALL"},
        {wyn::action_connect, "IDS_ERROR_ACTION_CONNECT"},
        {wyn::action_none, "IDS_ERROR_ACTION_UNKNOWN"},
        {wyn::action_abort | wyn::action_retry, "IDS_ERROR_ACTION_UNKNOWN"},
        {1024, "IDS_ERROR_ACTION_UNKNOWN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loc.get_error_button_caption(static_cast<wyn::wyn_error_action>(c.value)),
                  c.expected)
            << c.value;
}

TEST_F(format_test, copy_captions_and_texts)
{
    using wyn::wyn_action;
    EXPECT_EQ(loc.get_copy_caption(wyn_action::copy_files), "IDS_COPY_FILES_CAPTION");
    EXPECT_EQ(loc.get_copy_caption(wyn_action::move_files), "IDS_MOVE_FILES_CAPTION");
    EXPECT_EQ(loc.get_copy_caption(wyn_action::pack_files), "IDS_PACK_FILES_CAPTION");
    // An action without a caption gives question marks instead of an empty title.
    EXPECT_EQ(loc.get_copy_caption(wyn_action::delete_files), "???");

    // With a count of 0 or 1 the number is left out and the singular is used; from 2 on the number
    // and the plural follow. Nothing is put between the action text and what comes after it, so a
    // blank there has to come from the translation.
    EXPECT_EQ(loc.get_copy_text(wyn_action::move_files, 1), "IDS_MOVE_TEXTIDS_FILE");
    EXPECT_EQ(loc.get_copy_text(wyn_action::pack_files, 0), "IDS_PACK_TEXTIDS_FILE");
    EXPECT_EQ(loc.get_copy_text(wyn_action::copy_files, 2), "IDS_COPY_TEXT2 IDS_FILES");
    EXPECT_EQ(loc.get_copy_text(wyn_action::copy_files, 7), "IDS_COPY_TEXT7 IDS_FILES");
    // An unknown action replaces only its own part of the text; the count is still appended.
    EXPECT_EQ(loc.get_copy_text(wyn_action::reload, 3), "???3 IDS_FILES");

    // The list of paths goes in unchanged, line break included, set off by an empty line on either
    // side.
    EXPECT_EQ(loc.get_delete_text("/a/b,\n/a/c"),
              "IDS_MSG_DELETE_FILES\n\n/a/b,\n/a/c\n\nIDS_MSG_ARE_SURE");
}

TEST_F(format_test, build_number_comes_from_the_system_service)
{
    // The first two numbers form the version and the third is the build number; the fourth is not
    // shown.
    registry.system.version = {2, 5, 123, 0};
    EXPECT_EQ(loc.get_build_no(), "IDS_TEXT_VERSION2.5 IDS_TEXT_BUILD_NUMBER123");
    // The version fields still hold 2, 5 and 123, so the zeros prove that the flag decides. The
    // changed answer also shows that the service is asked on each call.
    registry.system.version_known = false;
    EXPECT_EQ(loc.get_build_no(), "IDS_TEXT_VERSION0.0 IDS_TEXT_BUILD_NUMBER0");
}

TEST_F(format_test, file_operation_sentences)
{
    struct case_t {
        std::string path;
        unsigned long count;
        std::string target;
        bool to;
        std::string expected;
    };
    // Names lose their folder and last extension only: archive.tar.gz becomes archive.tar, and the
    // dot in box.d does not count. The leading dot of .profile starts no extension. A count of 0
    // or 1 names the file, a larger one replaces the name, and an empty target drops the whole
    // clause about it.
    const std::vector<case_t> cases = {
        {"/home/u/report.txt", 1, "/home/u/dir", true, "Op \"report\" IDS_TO \"dir\""},
        {"/home/u/report.txt", 0, "", true, "Op \"report\""},
        {"/home/u/archive.tar.gz", 1, "/srv/box.d/x.zip", false,
         "Op \"archive.tar\" IDS_FROM \"x\""},
        {"/home/u/.profile", 1, "", false, "Op \".profile\""},
        {"/home/u/report.txt", 5, "/home/u/dir", true, "Op 5 IDS_FILES IDS_TO \"dir\""},
        // A target without a name of its own is shown whole.
        {"/a/b", 2, "/", true, "Op 2 IDS_FILES IDS_TO \"/\""},
        {"/a/b", 1, "/t/dir/", false, "Op \"b\" IDS_FROM \"/t/dir/\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loc.format_file_operation("Op", c.path, c.count, c.target, c.to), c.expected)
            << c.path << " " << c.count << " " << c.target;
}

using clock_t_ = wyn::wyn_time_estimater::clock;

// Returns an estimater that has seen one start and one update. Both times are passed in, so the
// tests need no waiting and give the same result on every run. The elapsed time may be negative.
wyn::wyn_time_estimater estimater(std::uint64_t total, std::uint64_t done,
                                  std::chrono::milliseconds elapsed)
{
    wyn::wyn_time_estimater e;
    const clock_t_::time_point start{std::chrono::seconds(1'700'000'000)};
    // The start has to come first because it resets the done bytes to zero, as time_estimation
    // checks at its end.
    e.start(total, start);
    e.update(done, start + elapsed);
    return e;
}

TEST_F(format_test, time_estimation)
{
    using namespace std::chrono_literals;
    // The marker is distinct from zero, which is a real answer here: a speed of 0 means stalled,
    // and 0 seconds left means finished.
    constexpr auto none = wyn::wyn_time_estimater::c_not_determined;
    struct case_t {
        const char* name;
        wyn::wyn_time_estimater e;
        std::uint64_t speed;
        std::uint64_t left;
    };
    // Speed is done bytes per whole elapsed second and needs at least five of them: 5000 bytes in
    // 5999 ms count as 5 s and give 1000. The rest divided by the speed is the time left, (10000 -
    // 5000) / 1000 = 5. With speed 0 that division is impossible, and with more done than the
    // total the unsigned difference would wrap, so both have rows.
    const std::vector<case_t> cases = {
        {"just started", estimater(1000, 0, 0ms), none, none},
        {"below five whole seconds", estimater(1000, 500, 4999ms), none, none},
        {"five seconds", estimater(10000, 5000, 5s), 1000, 5},
        {"elapsed truncated to seconds", estimater(10000, 5000, 5999ms), 1000, 5},
        {"nothing done yet", estimater(10000, 0, 10s), 0, none},
        {"all done", estimater(10000, 10000, 10s), 1000, 0},
        {"done past total is nothing left", estimater(10000, 20000, 10s), 2000, 0},
        {"clock set back", estimater(10000, 5000, -60s), none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e.get_speed(), c.speed) << c.name;
        EXPECT_EQ(c.e.get_estimation(), c.left) << c.name;
    }

    wyn::wyn_time_estimater fresh;
    // This update comes before any start, so the following start has something to discard.
    fresh.update(7);
    fresh.start(42);
    EXPECT_EQ(fresh.total_bytes, 42u);
    EXPECT_EQ(fresh.done_bytes, 0u);
    EXPECT_EQ(fresh.start_time, fresh.last_time);
}

TEST_F(format_test, progress_details)
{
    using namespace std::chrono_literals;
    // Four seconds are below the five that a speed needs, so the speed is left out and only the
    // estimating text follows.
    auto early = estimater(10 * KB, 1536, 4s);
    EXPECT_EQ(loc.format_details(early, true),
              "1.50 IDS_SIZE_POSTFIX_KB IDS_OF 10 IDS_SIZE_POSTFIX_KB IDS_IS_DONE, "
              "IDS_ESTIMATING...");
    // 5120 bytes in 5 s make 1024 per second, which format_size still shows in bytes, and the
    // other 5120 bytes take 5 s more.
    auto running = estimater(10 * KB, 5 * KB, 5s);
    EXPECT_EQ(loc.format_details(running, false),
              "5 IDS_SIZE_POSTFIX_KB IDS_OF 10 IDS_SIZE_POSTFIX_KB IDS_IS_DONE, "
              "1024 IDS_SIZE_POSTFIX_BYTES/IDS_SECOND, 5 IDS_SECONDS IDS_REMAINS");
    // Here the speed is known to be zero and is shown, while the time left stays undetermined.
    auto stalled = estimater(10 * KB, 0, 30s);
    EXPECT_EQ(loc.format_details(stalled, true),
              "0 IDS_SIZE_POSTFIX_BYTES IDS_OF 10 IDS_SIZE_POSTFIX_KB IDS_IS_DONE, "
              "0 IDS_SIZE_POSTFIX_BYTES/IDS_SECOND, IDS_ESTIMATING...");
    // 20480 bytes in 10 s make 2048 per second, shown as 2 KB. The done part may exceed the total;
    // the time left is then 0 and not a wrapped number.
    auto grown = estimater(10 * KB, 20 * KB, 10s);
    EXPECT_EQ(loc.format_details(grown, true),
              "20 IDS_SIZE_POSTFIX_KB IDS_OF 10 IDS_SIZE_POSTFIX_KB IDS_IS_DONE, "
              "2 IDS_SIZE_POSTFIX_KB/IDS_SECOND, 0 IDS_SECOND IDS_REMAINS");
}

// Sets TZ for one test and restores it.
class scoped_tz {
public:
    explicit scoped_tz(const char* tz)
    {
        // The old value is copied before setenv runs, since the pointer from getenv may no longer
        // be valid after that call.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // The C library keeps its own time zone state, and tzset makes it read the changed
        // variable.
        tzset();
    }
    ~scoped_tz()
    {
        // An empty old_ stands for a TZ that was not set, so the variable is removed again instead
        // of being set to nothing.
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

// A locale that writes numbers the way many users' locales do.
struct comma_numpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character holds the group size as its numeric value, three, not the digit 3. With this
    // locale a stream would write 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(format_test, local_times_and_numbers_ignore_the_process_locale)
{
    using namespace std::chrono;
    // The 59 seconds show that the minutes are cut and not rounded: 22:30:59 must still read
    // 22:30.
    const wyn::wyn_time t = sys_days{2024y / March / 5} + 22h + 30min + 59s;
    {
        // Nine hours east of UTC: the local date is the next day.
        scoped_tz tz("JST-9");
        EXPECT_EQ(loc.format_time(t), "03/06/24 07:30");
    }
    {
        // POSIX counts zones westwards, so EST5 is five hours behind UTC, and 22:30 becomes 17:30
        // on the same day.
        scoped_tz tz("EST5");
        EXPECT_EQ(loc.format_time(t), "03/05/24 17:30");
        EXPECT_EQ(loc.format_time(wyn::c_not_a_date_time), "");
    }

    // The new locale owns the facet and deletes it. The global locale applies to the whole process
    // and is taken over by streams created from now on, which would turn 1.50 into 1,50 and 1234%
    // into 1.234%.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new comma_numpunct));
    scoped_tz tz("UTC0");
    EXPECT_EQ(loc.format_size(1536), "1.50 IDS_SIZE_POSTFIX_KB");
    EXPECT_EQ(loc.format_digit_grouping(1234567), "1 234 567");
    EXPECT_EQ(loc.format_percent(1234), "1234%");
    EXPECT_EQ(loc.format_time(t), "03/05/24 22:30");
    // Later tests would otherwise run with the comma locale. The checks above are EXPECT and not
    // ASSERT, because a failing ASSERT would leave the function before this line.
    std::locale::global(previous);
}

}  // namespace
