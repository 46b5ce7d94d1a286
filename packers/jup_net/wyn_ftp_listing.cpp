#include "packers/jup_net/wyn_ftp_listing.h"

#include <array>
#include <chrono>
#include <regex>
#include <stdexcept>
#include <string_view>

#include "wyn_log.h"

namespace wyn::net::ftp {

namespace {

// Type letter d, l or dash (c, b, p and s lines are skipped); s, S, t and T in an access
// position; an ACL or extended-attribute mark after the mode; owner and group any non-blank
// word ("www-data", "john.doe"); then the date in its time or year form and the name.
const std::regex& unix_line_expr()
{
    static const std::regex expr(
        R"(^(([\-ld])(?:[\-r][\-w][\-xsStT]){3})[+@.]?\s+(\d+)\s+(\S+)\s+(\S+)\s+(\d+)\s+)"
        R"((?:(\w{3})\s+(\d{1,2})\s+(\d{1,2}):(\d{2})|(\w{3})\s+(\d{1,2})\s+(\d{4}))\s+(.+)$)",
        std::regex::ECMAScript | std::regex::optimize);
    return expr;
}

const std::regex& dos_line_expr()
{
    static const std::regex expr(
        R"(^(\d\d)-(\d\d)-(\d\d)\s+(\d\d):(\d\d)(AM|PM)\s+(?:(<DIR>)|(\d+))\s+(.+)$)",
        std::regex::ECMAScript | std::regex::optimize);
    return expr;
}

int month_number(const std::string& name)
{
    static constexpr std::array<std::string_view, 12> names = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i) + 1;
    return 0;
}

wyn_time make_time(int year, int month, int day, int hour, int minute)
{
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                              std::chrono::day(day)};
    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1 || !date.ok() ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59)
        throw std::out_of_range("ftp: date out of range");
    return sys_days(date) + hours(hour) + minutes(minute);
}

int to_int(const std::ssub_match& match) { return std::stoi(match.str()); }

// Names that would address something other than an entry of the listed folder.
bool is_hostile_name(const std::string& name)
{
    return name.empty() || name == "." || name == ".." ||
           name.find('/') != std::string::npos || name.find('\0') != std::string::npos;
}

// A name for the log, a NUL byte written as a backslash and a zero.
std::string sanitized(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

bool parse_unix_line(const std::smatch& m, int current_year, wyn_ftp_listing_entry& entry)
{
    parse_attr(m[1].str(), entry.flags, entry.native);
    if (m[2].str() == "l")
        entry.flags |= file_flag_link;
    entry.size = std::stoull(m[6].str());
    if (m[7].matched)
        entry.time = parse_date(to_int(m[8]), m[7].str(), current_year, to_int(m[9]),
                                to_int(m[10]));
    else
        entry.time = parse_date(to_int(m[12]), m[11].str(), to_int(m[13]));
    entry.name = m[14].str();
    if (entry.flags & file_flag_link) {
        const auto arrow = entry.name.find(" -> ");
        if (arrow != std::string::npos)
            entry.name.erase(arrow);
    }
    return true;
}

bool parse_dos_line(const std::smatch& m, wyn_ftp_listing_entry& entry)
{
    if (m[7].matched) {
        entry.flags = file_flag_directory;
        entry.size = 0;
    } else {
        entry.size = std::stoull(m[8].str());
    }
    entry.time = parse_date(to_int(m[2]), to_int(m[1]), to_int(m[3]), to_int(m[4]),
                            to_int(m[5]), m[6].str() == "PM");
    entry.name = m[9].str();
    return true;
}

}  // namespace

void parse_attr(const std::string& mode, std::uint32_t& flags, std::uint32_t& native)
{
    if (mode.size() != 10)
        throw std::runtime_error("ftp: invalid attributes string size");
    static constexpr std::array<std::uint32_t, 10> bits = {0x200, 0400, 0200, 0100, 040,
                                                           020,   010,  04,   02,   01};
    flags = 0;
    native = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        // S and T say the execute bit is off (set-id or sticky alone).
        if (mode[i] != '-' && mode[i] != 'S' && mode[i] != 'T')
            native |= bits[i];
    }
    if (native & 0x200)
        flags |= file_flag_directory;
    else if (native & (0100 | 010 | 01))
        flags |= file_flag_executable;
    if (!(native & (0200 | 020 | 02)))
        flags |= file_flag_locked;
}

wyn_time parse_date(int day, int month, int year2, int hour, int minute, bool pm)
{
    const int year = year2 <= 50 ? 2000 + year2 : 1900 + year2;
    if (hour < 1 || hour > 12)
        throw std::out_of_range("ftp: hour out of range");
    const int hour24 = (hour % 12) + (pm ? 12 : 0);
    return make_time(year, month, day, hour24, minute);
}

wyn_time parse_date(int day, const std::string& month, int year, int hour, int minute)
{
    return make_time(year, month_number(month), day, hour, minute);
}

wyn_time parse_date(int day, const std::string& month, int year)
{
    return make_time(year, month_number(month), day, 0, 0);
}

std::vector<wyn_ftp_listing_entry> parse_listing(const std::string& text, int current_year)
{
    WYN_LOG(1) << "parse ftp folder content...";
    std::vector<wyn_ftp_listing_entry> entries;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty())
            continue;
        std::smatch match;
        wyn_ftp_listing_entry entry;
        try {
            bool parsed = false;
            if (std::regex_match(line, match, unix_line_expr()))
                parsed = parse_unix_line(match, current_year, entry);
            else if (std::regex_match(line, match, dos_line_expr()))
                parsed = parse_dos_line(match, entry);
            if (!parsed)
                continue;
        } catch (const std::exception&) {
            continue;
        }
        if (entry.name == "." || entry.name == "..")
            continue;
        if (is_hostile_name(entry.name)) {
            WYN_LOG(0) << "ftp: listing entry with an unusable name is skipped: \""
                       << sanitized(entry.name) << "\"";
            continue;
        }
        // As on every other file system: a dot name is hidden unless hidden files are shown.
        if (entry.name[0] == '.')
            entry.flags |= file_flag_hidden;
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace wyn::net::ftp
