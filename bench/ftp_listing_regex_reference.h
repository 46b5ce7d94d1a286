// The listing parser this program had before its tokenizing one, kept for the benchmark only:
// one regular expression for Unix lines and one for DOS lines, matched line by line, with
// what it did for each match (mode, size, date, name). The benchmark times both on the same
// text. Never used on a server's text: it recurses per byte and ends the process on a long
// line.
#pragma once

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace jup_bench {

struct regex_listing_entry {
    std::string name;
    std::uint64_t size = 0;
    std::chrono::sys_seconds time{};
    std::uint32_t native = 0;
};

inline std::vector<regex_listing_entry> parse_listing_with_regex(const std::string& text,
                                                                 int current_year)
{
    // Static, so the expressions are compiled in the first call only and later calls measure
    // matching alone. Groups used here: 1 mode, 6 size, 7 to 10 month, day, hour and minute, 11 to
    // 13 month, day and year, 14 name.
    static const std::regex unix_line(
        R"(^(([\-ld])(?:[\-r][\-w][\-xsStT]){3})[+@.]?\s+(\d+)\s+(\S+)\s+(\S+)\s+(\d+)\s+)"
        R"((?:(\w{3})\s+(\d{1,2})\s+(\d{1,2}):(\d{2})|(\w{3})\s+(\d{1,2})\s+(\d{4}))\s+(.+)$)",
        std::regex::ECMAScript | std::regex::optimize);
    static const std::regex dos_line(
        R"(^(\d\d)-(\d\d)-(\d\d)\s+(\d\d):(\d\d)(AM|PM)\s+(?:(<DIR>)|(\d+))\s+(.+)$)",
        std::regex::ECMAScript | std::regex::optimize);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto month = [](const std::string& name) {
        for (unsigned i = 0; i < 12; ++i)
            if (name == months[i])
                return i + 1;
        // Month 0 is not a valid date, so an unknown month name makes `at` throw and the line is
        // skipped.
        return 0u;
    };
    const auto at = [](int y, unsigned mo, int d, int h, int mi) {
        using namespace std::chrono;
        const year_month_day date{year(y), std::chrono::month(mo), day(unsigned(d))};
        if (!date.ok() || h > 23 || mi > 59)
            throw std::out_of_range("date");
        return sys_seconds(sys_days(date)) + hours(h) + minutes(mi);
    };
    std::vector<regex_listing_entry> entries;
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Either character ends a line, so "\r\n" yields an extra empty line, which is skipped
        // below. Without a final terminator, `begin` becomes size + 1 and the loop ends.
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty())
            continue;
        std::smatch m;
        regex_listing_entry entry;
        // A number too large for its type or an impossible date throws; the catch drops that line
        // alone and parsing continues.
        try {
            if (std::regex_match(line, m, unix_line)) {
                // Group 1 has ten characters, the type and nine permissions, mapped to bits 9 down
                // to 0. "-rw-r--r--" sets bits 8, 7, 5 and 2, which is 0644; a "d" in front also
                // sets bit 9.
                for (std::size_t i = 0; i < 10; ++i)
                    if (m[1].str()[i] != '-')
                        entry.native |= 1u << (9 - i);
                entry.size = std::stoull(m[6].str());
                // A line with a clock time has no year, so the caller's year is used; a line with
                // a year gets midnight.
                entry.time = m[7].matched
                                 ? at(current_year, month(m[7].str()), std::stoi(m[8].str()),
                                      std::stoi(m[9].str()), std::stoi(m[10].str()))
                                 : at(std::stoi(m[13].str()), month(m[11].str()),
                                      std::stoi(m[12].str()), 0, 0);
                entry.name = m[14].str();
            } else if (std::regex_match(line, m, dos_line)) {
                if (!m[7].matched)
                    entry.size = std::stoull(m[8].str());
                const int year2 = std::stoi(m[3].str());
                // Two-digit years pivot at 50: 50 becomes 2050 and 51 becomes 1951. The remainder
                // by 12 turns 12 AM into hour 0 and 12 PM into 12, while 01 PM gives 13.
                entry.time = at(year2 <= 50 ? 2000 + year2 : 1900 + year2,
                                unsigned(std::stoi(m[1].str())), std::stoi(m[2].str()),
                                std::stoi(m[4].str()) % 12 + (m[6].str() == "PM" ? 12 : 0),
                                std::stoi(m[5].str()));
                entry.name = m[9].str();
            } else {
                continue;
            }
        } catch (const std::exception&) {
            continue;
        }
        if (entry.name != "." && entry.name != "..")
            entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace jup_bench
