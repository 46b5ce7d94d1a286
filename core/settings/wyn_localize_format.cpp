// Numbers, sizes, times and progress sentences. Every number is written independently of
// the process locale: the desktop sets the user's locale for the C library at start-up.
#include <charconv>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "core/settings/wyn_localize.h"
#include "wyn_path_api.h"

namespace wyn {

namespace {

// Units are powers of 1024, not of 1000.
constexpr std::uint64_t c_kb = 1024;
constexpr std::uint64_t c_mb = c_kb * 1024;
constexpr std::uint64_t c_gb = c_mb * 1024;
constexpr std::uint64_t c_tb = c_gb * 1024;

// The name of `path` without folder and extension.
std::string bare_name(const std::string& path)
{
    // Only the name is asked for; the null arguments stand for the parts that are not wanted.
    std::string name;
    path_api::split_path(path, nullptr, &name, nullptr, nullptr);
    return name;
}

}  // namespace

std::string smart_format_size(double value)
{
    // Decimals are kept only if they would show something after cutting off: 1.5 gives "1.50" and
    // 15.5 gives "15.5", but 2.001 gives "2", because both 200.1 and 2 * 100 truncate to 200. From
    // 100 up there are none.
    int decimals = 0;
    const double whole = std::trunc(value);
    if (value < 10) {
        if (std::trunc(value * 100) != whole * 100) decimals = 2;
    } else if (value < 100) {
        if (std::trunc(value * 10) != whole * 10) decimals = 1;
    }
    char buffer[64];
    // std::to_chars ignores the locale, where printf would take the decimal point from it. It
    // rounds to the digits asked for, so 150.6 becomes "151". The largest value format_size passes
    // is 2^64 / 2^40 = 16777216, far shorter than the buffer.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string wyn_localize::format_size(std::uint64_t bytes)
{
    const double x = static_cast<double>(bytes);
    // Tested from the largest unit down, and each limit is exclusive: exactly 1024 bytes stay
    // "1024" with the bytes text, while 1536 bytes become 1.5 and read "1.50" with the KB text.
    if (bytes > c_tb) return smart_format_size(x / c_tb) + " " + load_string("IDS_SIZE_POSTFIX_TB");
    if (bytes > c_gb) return smart_format_size(x / c_gb) + " " + load_string("IDS_SIZE_POSTFIX_GB");
    if (bytes > c_mb) return smart_format_size(x / c_mb) + " " + load_string("IDS_SIZE_POSTFIX_MB");
    if (bytes > c_kb) return smart_format_size(x / c_kb) + " " + load_string("IDS_SIZE_POSTFIX_KB");
    return std::to_string(bytes) + " " + load_string("IDS_SIZE_POSTFIX_BYTES");
}

std::string wyn_localize::format_size_strong(std::uint64_t bytes)
{
    return format_digit_grouping(bytes) + " " + load_string("IDS_SIZE_POSTFIX_BYTES");
}

std::string wyn_localize::format_time(wyn_time time)
{
    // A time that is not set gives empty text, and so does one that cannot be converted to local
    // time.
    if (is_not_a_date_time(time)) return {};
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    // localtime_r fills this local record, where localtime would share one between threads.
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    std::ostringstream out;
    // With the classic locale %x is month/day/two-digit year, whatever locale the process has set.
    out.imbue(std::locale::classic());
    out << std::put_time(&local, "%x %H:%M");
    return out.str();
}

std::string wyn_localize::format_time_interval(std::uint64_t seconds)
{
    // Exactly 3600 seconds are not above the limit and come out below as 60 minutes. 3601 seconds
    // give 1 hour with no minutes part, and 7260 seconds give 2 hours and 1 minute. Leftover
    // seconds are dropped.
    if (seconds > 3600) {
        const std::uint64_t hours = seconds / 3600;
        const std::uint64_t minutes = seconds % 3600 / 60;
        std::string text =
            std::to_string(hours) + " " + load_string(seconds >= 7200 ? "IDS_HOURS" : "IDS_HOUR");
        if (minutes >= 2)
            text += " " + std::to_string(minutes) + " " + load_string("IDS_MINUTES");
        else if (minutes == 1)
            text += " " + std::to_string(minutes) + " " + load_string("IDS_MINUTE");
        return text;
    }
    // Whole minutes, cut off: 101 to 119 seconds give 1 minute, 179 seconds give 2. The range from
    // 41 to 100 seconds is left to the "about a minute" text.
    if (seconds > 100)
        return std::to_string(seconds / 60) + " " +
               load_string(seconds >= 120 ? "IDS_MINUTES" : "IDS_MINUTE");
    if (seconds > 40) return load_string("IDS_ABOUT_MINUTE");
    if (seconds >= 2) return std::to_string(seconds) + " " + load_string("IDS_SECONDS");
    // Only 0 and 1 get here, and both take the singular.
    return std::to_string(seconds) + " " + load_string("IDS_SECOND");
}

std::string wyn_localize::format_speed(std::uint64_t bytes_per_second)
{
    return format_size(bytes_per_second) + "/" + load_string("IDS_SECOND");
}

std::string wyn_localize::format_file_operation(const std::string& operation,
                                                const std::string& path, unsigned long count,
                                                const std::string& target, bool to)
{
    std::string text = operation;
    // A single item is shown by its bare name in quotes, several by their number. `operation` is
    // used as passed, so it must already be translated.
    if (count < 2)
        text += " \"" + bare_name(path) + "\"";
    else
        text += " " + std::to_string(count) + " " + load_string("IDS_FILES");
    if (!target.empty()) {
        std::string name = bare_name(target);
        // A target without a name part is shown whole, so the quotes are not left empty.
        if (name.empty()) name = target;
        text += " " + load_string(to ? "IDS_TO" : "IDS_FROM") + " \"" + name + "\"";
    }
    return text;
}

std::string wyn_localize::format_details(wyn_time_estimater& estimater, bool)
{
    std::string text = format_size(estimater.done_bytes) + " " + load_string("IDS_OF") + " " +
                       format_size(estimater.total_bytes) + " " + load_string("IDS_IS_DONE");
    const std::uint64_t speed = estimater.get_speed();
    // The marker for an unknown value must be tested before formatting, or it would be printed as
    // a real number. An unknown speed is left out, while an unknown remaining time is replaced by
    // the estimating text.
    if (speed != wyn_time_estimater::c_not_determined) text += ", " + format_speed(speed);
    const std::uint64_t left = estimater.get_estimation();
    if (left == wyn_time_estimater::c_not_determined)
        text += ", " + load_string("IDS_ESTIMATING") + "...";
    else
        text += ", " + format_time_interval(left) + " " + load_string("IDS_REMAINS");
    return text;
}

std::string wyn_localize::format_digit_grouping(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A blank goes in where the number of digits still to come is a multiple of three. For
        // 1234567 that is before the 2 (six left) and before the 5 (three left), giving "1 234
        // 567". The test i > 0 keeps 123456 from starting with a blank.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return text;
}

std::string wyn_localize::format_percent(int value)
{
    // The value is not clamped: 150 gives "150%".
    return std::to_string(value) + "%";
}

std::string wyn_localize::format_dirs_files_count(std::uint64_t dirs, std::uint64_t files)
{
    return format_digit_grouping(dirs) + " " + load_string("IDS_DIRS") + ", " +
           format_digit_grouping(files) + " " + load_string("IDS_FILES");
}

}  // namespace wyn
