#include "packers/jup_net/wyn_ftp_listing.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net::ftp {

namespace {

using namespace std::chrono;

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equals_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool all_digits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!is_digit(c))
            return false;
    return true;
}

// A number of at most `max_digits` digits and nothing else.
std::optional<int> small_number(std::string_view s, std::size_t max_digits)
{
    if (s.size() > max_digits || !all_digits(s))
        return std::nullopt;
    int value = 0;
    for (char c : s)
        value = value * 10 + (c - '0');
    return value;
}

// A size of up to 20 digits; nothing for one beyond 64 bits.
std::optional<std::uint64_t> size_number(std::string_view s)
{
    if (!all_digits(s))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A DOS size, with or without separators of thousands ("1,234,567", "1.234").
std::optional<std::uint64_t> grouped_size(std::string_view s)
{
    if (s.find_first_of(",.'") == std::string_view::npos)
        return size_number(s);
    std::string digits;
    std::size_t group = 0;
    bool first = true;
    for (char c : s) {
        if (is_digit(c)) {
            digits += c;
            ++group;
            continue;
        }
        if ((c != ',' && c != '.' && c != '\'') || group == 0 || group > 3 ||
            (!first && group != 3))
            return std::nullopt;
        first = false;
        group = 0;
    }
    if (group != 3)
        return std::nullopt;
    return size_number(digits);
}

// Month names as servers send them: English in any case, full or in three letters, and the
// abbreviations of a few other languages (a trailing dot allowed).
int month_by_name(std::string_view name)
{
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    // Sizes, counts and owner ids are what most fields are: no name starts with a digit.
    if (name.size() < 3 || name.size() > 9 || is_digit(name[0]))
        return 0;
    static constexpr std::array<std::pair<std::string_view, int>, 50> names = {{
        {"jan", 1},      {"feb", 2},       {"mar", 3},       {"apr", 4},
        {"may", 5},      {"jun", 6},       {"jul", 7},       {"aug", 8},
        {"sep", 9},      {"oct", 10},      {"nov", 11},      {"dec", 12},
        {"january", 1},  {"february", 2},  {"march", 3},     {"april", 4},
        {"june", 6},     {"july", 7},      {"august", 8},    {"september", 9},
        {"october", 10}, {"november", 11}, {"december", 12}, {"sept", 9},
        // German, Dutch, French, Spanish, Italian, Portuguese.
        {"m\xc3\xa4r", 3}, {"mrz", 3},     {"mai", 5},       {"okt", 10},
        {"dez", 12},     {"mei", 5},       {"janv", 1},      {"f\xc3\xa9vr", 2},
        {"fevr", 2},     {"mars", 3},      {"avr", 4},       {"juin", 6},
        {"juil", 7},     {"ao\xc3\xbbt", 8}, {"d\xc3\xa9" "c", 12}, {"ene", 1},
        {"abr", 4},      {"ago", 8},       {"dic", 12},      {"gen", 1},
        {"mag", 5},      {"giu", 6},       {"lug", 7},       {"set", 9},
        {"ott", 10},     {"fev", 2},
    }};
    for (const auto& [known, number] : names)
        if (equals_nocase(name, known))
            return number;
    return 0;
}

// "3月" (Chinese, Japanese) and "3월" (Korean) number their months; so do their days.
std::optional<int> numbered(std::string_view s, std::string_view suffix_a,
                            std::string_view suffix_b, std::size_t max_digits)
{
    for (const std::string_view suffix : {suffix_a, suffix_b})
        if (s.size() > suffix.size() && s.substr(s.size() - suffix.size()) == suffix)
            return small_number(s.substr(0, s.size() - suffix.size()), max_digits);
    return std::nullopt;
}

int month_of(std::string_view s)
{
    if (auto number = numbered(s, "\xe6\x9c\x88", "\xec\x9b\x94", 2))
        return *number;
    return month_by_name(s);
}

std::optional<int> day_of(std::string_view s)
{
    if (auto number = numbered(s, "\xe6\x97\xa5", "\xec\x9d\xbc", 2))
        return number;
    if (!s.empty() && s.back() == '.')
        s.remove_suffix(1);
    return small_number(s, 2);
}

struct time_of_day {
    int hour = 0;
    int minute = 0;
};

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fraction"; the seconds are not kept.
std::optional<time_of_day> time_of(std::string_view s)
{
    const auto colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2)
        return std::nullopt;
    const auto hour = small_number(s.substr(0, colon), 2);
    std::string_view rest = s.substr(colon + 1);
    if (rest.size() > 2 && rest[2] == ':') {
        const auto dot = rest.find('.', 3);
        const auto seconds = rest.substr(3, dot == std::string_view::npos ? rest.npos : dot - 3);
        if (!small_number(seconds, 2) || (dot != rest.npos && !all_digits(rest.substr(dot + 1))))
            return std::nullopt;
        rest = rest.substr(0, 2);
    }
    const auto minute = rest.size() == 2 ? small_number(rest, 2) : std::nullopt;
    if (!hour || !minute)
        return std::nullopt;
    return time_of_day{*hour, *minute};
}

int full_year(int year, std::size_t digits)
{
    if (digits == 2)
        return year < 50 ? 2000 + year : 1900 + year;
    return year;
}

wyn_time make_time(int y, int mo, int d, int h, int mi)
{
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                              day(static_cast<unsigned>(d))};
    if (y < 1400 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || !date.ok() || h < 0 ||
        h > 23 || mi < 0 || mi > 59)
        throw std::out_of_range("ftp: date out of range");
    return sys_days(date) + hours(h) + minutes(mi);
}

// A date in one field: "YYYY-MM-DD", "MM-DD-YY", "MM-DD-YYYY", "MM/DD/YY", "DD.MM.YYYY",
// "YYYY.MM.DD"; a two-digit year as in DOS lines.
struct numeric_date {
    int year = 0, month = 0, day = 0;
};

std::optional<numeric_date> numeric_date_of(std::string_view s)
{
    const auto first = s.find_first_of("-/.");
    if (first == std::string_view::npos)
        return std::nullopt;
    const char separator = s[first];
    const auto second = s.find(separator, first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const std::string_view a = s.substr(0, first), b = s.substr(first + 1, second - first - 1),
                           c = s.substr(second + 1);
    if (!all_digits(a) || !all_digits(b) || !all_digits(c) || b.size() > 2)
        return std::nullopt;
    numeric_date date;
    if (a.size() == 4 && c.size() <= 2) {
        date = {*small_number(a, 4), *small_number(b, 2), *small_number(c, 2)};
    } else if (a.size() <= 2 && (c.size() == 2 || c.size() == 4)) {
        const int year = full_year(*small_number(c, 4), c.size());
        if (separator == '.')
            date = {year, *small_number(b, 2), *small_number(a, 2)};
        else
            date = {year, *small_number(a, 2), *small_number(b, 2)};
    } else {
        return std::nullopt;
    }
    return date;
}

// The first fields of one line, as offsets into it. A Unix line needs at most the mode, the
// link count, an owner and a group (each possibly holding blanks), the size and three date
// fields before its name: the fields after these are never looked at.
class line_fields {
public:
    static constexpr std::size_t c_max = 24;

    explicit line_fields(std::string_view line) : line_(line)
    {
        std::size_t pos = 0;
        while (count_ < c_max) {
            while (pos < line.size() && is_blank(line[pos]))
                ++pos;
            if (pos == line.size())
                break;
            const std::size_t begin = pos;
            while (pos < line.size() && !is_blank(line[pos]))
                ++pos;
            fields_[count_++] = {begin, pos};
        }
    }
    std::size_t size() const { return count_; }
    std::string_view operator[](std::size_t i) const
    {
        return i < count_ ? line_.substr(fields_[i].first, fields_[i].second - fields_[i].first)
                          : std::string_view();
    }
    // The text after field `i` and the one blank that ends it; nothing when none is left.
    std::string_view rest_after(std::size_t i) const
    {
        const std::size_t end = fields_[i].second;
        return end + 1 < line_.size() ? line_.substr(end + 1) : std::string_view();
    }
    // The text after field `i` and every blank that follows it.
    std::string_view rest_after_blanks(std::size_t i) const
    {
        std::size_t pos = fields_[i].second;
        while (pos < line_.size() && is_blank(line_[pos]))
            ++pos;
        return line_.substr(pos);
    }

private:
    std::string_view line_;
    std::array<std::pair<std::size_t, std::size_t>, c_max> fields_{};
    std::size_t count_ = 0;
};

bool is_mode_string(std::string_view s)
{
    // An ACL or extended-attribute mark may follow the ten characters.
    if (s.size() == 11 && (s[10] == '+' || s[10] == '@' || s[10] == '.'))
        s.remove_suffix(1);
    if (s.size() != 10 || std::string_view("-dlbcps").find(s[0]) == std::string_view::npos)
        return false;
    for (std::size_t i = 1; i < 10; ++i) {
        const char c = s[i];
        switch ((i - 1) % 3) {
        case 0:
            if (c != 'r' && c != '-')
                return false;
            break;
        case 1:
            if (c != 'w' && c != '-')
                return false;
            break;
        default:
            if (std::string_view("-xsStT").find(c) == std::string_view::npos)
                return false;
        }
    }
    return true;
}

// The time of a Unix line without a year: the most recent such date at most a day ahead.
wyn_time recent_date(int month, int day, time_of_day t, wyn_time now)
{
    const int this_year = static_cast<int>(year_month_day(floor<days>(now)).year());
    // Back to the last leap year for 29 February.
    for (int y = this_year + 1; y >= this_year - 8; --y) {
        const year_month_day date{year(y), std::chrono::month(static_cast<unsigned>(month)),
                                  std::chrono::day(static_cast<unsigned>(day))};
        if (!date.ok())
            continue;
        const wyn_time at = make_time(y, month, day, t.hour, t.minute);
        if (at <= now + hours(24))
            return at;
    }
    throw std::out_of_range("ftp: date out of range");
}

// The date of a Unix line that starts at field `i`: how many fields it takes, 0 for none.
std::size_t unix_date(const line_fields& f, std::size_t i, wyn_time now, wyn_time& out)
{
    if (const int month = month_of(f[i])) {
        const auto day = day_of(f[i + 1]);
        if (!day || i + 2 >= f.size())
            return 0;
        if (const auto t = time_of(f[i + 2])) {
            if (month > 12 || *day < 1 || *day > 31 || t->hour > 23 || t->minute > 59)
                throw std::out_of_range("ftp: date out of range");
            out = recent_date(month, *day, *t, now);
            return 3;
        }
        const auto y = f[i + 2].size() == 4 ? small_number(f[i + 2], 4) : std::nullopt;
        if (!y)
            return 0;
        out = make_time(*y, month, *day, 0, 0);
        return 3;
    }
    const auto date = numeric_date_of(f[i]);
    if (!date)
        return 0;
    const auto t = time_of(f[i + 1]);
    out = make_time(date->year, date->month, date->day, t ? t->hour : 0, t ? t->minute : 0);
    if (!t)
        return 1;
    // ls --full-time: the zone the time was written in follows ("+0100"); it is not applied.
    const std::string_view zone = f[i + 2];
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') && all_digits(zone.substr(1)))
        return 3;
    return 2;
}

enum class line_kind { entry, skipped, special };

// mode [links] [owner [group]] size date name: the date, and the size before it, are found
// first; what stands between the mode and the size (owners and groups, with blanks or none)
// is not read.
line_kind parse_unix_line(const line_fields& f, wyn_time now, wyn_ftp_listing_entry& entry)
{
    const std::string_view mode = f[0];
    for (std::size_t i = 2; i + 1 < f.size(); ++i) {
        const auto size = size_number(f[i - 1]);
        if (!size)
            continue;
        wyn_time time{};
        const std::size_t taken = unix_date(f, i, now, time);
        if (taken == 0)
            continue;
        const std::string_view name = f.rest_after(i + taken - 1);
        if (name.empty())
            return line_kind::skipped;
        parse_attr(std::string(mode.substr(0, 10)), entry.flags, entry.native);
        entry.size = *size;
        entry.time = time;
        entry.name.assign(name);
        if (mode[0] == 'l') {
            const auto arrow = entry.name.find(" -> ");
            if (arrow != std::string::npos) {
                entry.link_target = entry.name.substr(arrow + 4);
                entry.name.erase(arrow);
            }
            // A folder until the target is known: it is never entered by a walk.
            entry.flags |= file_flag_directory;
        }
        return std::string_view("bcps").find(mode[0]) == std::string_view::npos
                   ? line_kind::entry
                   : line_kind::special;
    }
    return line_kind::skipped;
}

// date time[AM|PM] <DIR>|size name
line_kind parse_dos_line(const line_fields& f, wyn_ftp_listing_entry& entry)
{
    const auto date = numeric_date_of(f[0]);
    std::string_view clock = f[1];
    std::size_t next = 2;
    std::optional<bool> pm;
    const auto suffix = [&](std::string_view s) {
        if (equals_nocase(s, "AM"))
            pm = false;
        else if (equals_nocase(s, "PM"))
            pm = true;
    };
    if (clock.size() > 2) {
        suffix(clock.substr(clock.size() - 2));
        if (pm)
            clock.remove_suffix(2);
    }
    if (!pm && f.size() > 2) {
        suffix(f[2]);
        if (pm)
            next = 3;
    }
    const auto t = time_of(clock);
    if (!date || !t || next >= f.size())
        return line_kind::skipped;
    int hour = t->hour;
    if (pm) {
        if (hour < 1 || hour > 12)
            throw std::out_of_range("ftp: hour out of range");
        hour = hour % 12 + (*pm ? 12 : 0);
    }
    entry.time = make_time(date->year, date->month, date->day, hour, t->minute);
    std::string_view name;
    if (equals_nocase(f[next], "<DIR>")) {
        entry.flags = file_flag_directory;
        entry.native = S_IFDIR;
        name = f.rest_after_blanks(next);
    } else {
        const auto size = grouped_size(f[next]);
        if (!size)
            return line_kind::skipped;
        entry.size = *size;
        entry.native = S_IFREG;
        name = f.rest_after(next);
    }
    if (name.empty())
        return line_kind::skipped;
    entry.name.assign(name);
    return line_kind::entry;
}

line_kind parse_line(std::string_view line, wyn_time now, wyn_ftp_listing_entry& entry)
{
    const line_fields fields(line);
    if (fields.size() < 3)
        return line_kind::skipped;
    try {
        if (is_mode_string(fields[0]))
            return parse_unix_line(fields, now, entry);
        if (numeric_date_of(fields[0]))
            return parse_dos_line(fields, entry);
    } catch (const std::exception&) {
        // A date the calendar does not have.
    }
    return line_kind::skipped;
}

// Names that would address something other than an entry of the listed folder.
bool is_hostile_name(const std::string& name)
{
    return name.empty() || name == "." || name == ".." ||
           name.find('/') != std::string::npos || name.find('\0') != std::string::npos;
}

}  // namespace

void parse_attr(const std::string& mode, std::uint32_t& flags, std::uint32_t& native)
{
    if (mode.size() != 10)
        throw std::runtime_error("ftp: invalid attributes string size");
    static constexpr std::array<std::uint32_t, 9> access = {0400, 0200, 0100, 040, 020,
                                                            010,  04,   02,   01};
    // The special bit of each execute position: set-user-id, set-group-id, sticky.
    static constexpr std::array<std::uint32_t, 3> special = {S_ISUID, S_ISGID, S_ISVTX};
    flags = 0;
    switch (mode[0]) {
    case 'd': native = S_IFDIR; break;
    case 'l': native = S_IFLNK; break;
    case 'b': native = S_IFBLK; break;
    case 'c': native = S_IFCHR; break;
    case 'p': native = S_IFIFO; break;
    case 's': native = S_IFSOCK; break;
    default: native = S_IFREG; break;
    }
    for (std::size_t i = 0; i < access.size(); ++i) {
        const char c = mode[i + 1];
        if (i % 3 == 2 && (c == 's' || c == 'S' || c == 't' || c == 'T'))
            native |= special[i / 3];
        // S and T say the execute bit is off (set-id or sticky alone).
        if (c != '-' && c != 'S' && c != 'T')
            native |= access[i];
    }
    // A link's own mode says nothing of its target.
    if (mode[0] == 'd')
        flags |= file_flag_directory;
    else if (mode[0] == 'l')
        flags |= file_flag_link;
    else if (native & (0100 | 010 | 01))
        flags |= file_flag_executable;
    if (!(native & (0200 | 020 | 02)))
        flags |= file_flag_locked;
}

wyn_time parse_date(int day, int month, int year, int hour, int minute, bool pm)
{
    if (hour < 1 || hour > 12)
        throw std::out_of_range("ftp: hour out of range");
    const int full = year < 100 ? full_year(year, 2) : year;
    return make_time(full, month, day, hour % 12 + (pm ? 12 : 0), minute);
}

wyn_time parse_date(int day, const std::string& month, int year, int hour, int minute)
{
    return make_time(year, month_of(month), day, hour, minute);
}

wyn_time parse_date(int day, const std::string& month, int year)
{
    return make_time(year, month_of(month), day, 0, 0);
}

std::vector<wyn_ftp_listing_entry> parse_listing(const std::string& text, wyn_time now)
{
    WYN_LOG(1) << "parse ftp folder content...";
    std::vector<wyn_ftp_listing_entry> entries;
    const std::string_view all(text);
    std::size_t begin = 0;
    while (begin < all.size()) {
        std::size_t end = begin;
        while (end < all.size() && all[end] != '\n' && all[end] != '\r')
            ++end;
        const std::string_view line = all.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty())
            continue;
        if (line.size() > c_ftp_listing_line_limit) {
            WYN_LOG(0) << "ftp: a listing line of " << line.size()
                       << " bytes is longer than the reply limit and is skipped";
            continue;
        }
        wyn_ftp_listing_entry entry;
        const line_kind kind = parse_line(line, now, entry);
        if (kind == line_kind::skipped || entry.name == "." || entry.name == "..")
            continue;
        if (kind == line_kind::special) {
            WYN_LOG(1) << "ftp: a device, pipe or socket is not listed: "
                       << wyn::print::print_path(entry.name);
            continue;
        }
        if (is_hostile_name(entry.name)) {
            WYN_LOG(0) << "ftp: listing entry with an unusable name is skipped: "
                       << wyn::print::print_path(entry.name);
            continue;
        }
        // As on every other file system: a dot name is hidden unless hidden files are shown.
        if (entry.name[0] == '.')
            entry.flags |= file_flag_hidden;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void set_link_kind(wyn_ftp_listing_entry& entry, bool folder)
{
    if (folder)
        entry.flags |= file_flag_directory;
    else
        entry.flags &= ~static_cast<std::uint32_t>(file_flag_directory);
}

std::vector<std::size_t> resolve_links(std::vector<wyn_ftp_listing_entry>& entries)
{
    enum class kind { folder, file, unknown };
    std::unordered_map<std::string_view, std::size_t> by_name;
    for (std::size_t i = 0; i < entries.size(); ++i)
        by_name.emplace(entries[i].name, i);
    // The target of a link, as far as this listing shows it; follows a few links in a row.
    const auto target_kind = [&](std::size_t index) {
        for (int hops = 0; hops < 8; ++hops) {
            const wyn_ftp_listing_entry& link = entries[index];
            std::string_view target = link.link_target;
            if (target.empty())
                return kind::unknown;
            if (target == "." || target == ".." || target.back() == '/')
                return kind::folder;
            if (target.substr(0, 2) == "./")
                target.remove_prefix(2);
            if (target.find('/') != std::string_view::npos)
                return kind::unknown;
            const auto found = by_name.find(target);
            if (found == by_name.end())
                return kind::unknown;
            const wyn_ftp_listing_entry& next = entries[found->second];
            if (!(next.flags & file_flag_link))
                return (next.flags & file_flag_directory) ? kind::folder : kind::file;
            index = found->second;
        }
        return kind::unknown;
    };
    std::vector<std::size_t> unknown;
    std::vector<std::pair<std::size_t, bool>> known;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!(entries[i].flags & file_flag_link))
            continue;
        const kind k = target_kind(i);
        if (k == kind::unknown)
            unknown.push_back(i);
        else
            known.emplace_back(i, k == kind::folder);
    }
    // Set afterwards: a chain of links reads the flags of links that are still undecided.
    for (const auto& [index, folder] : known)
        set_link_kind(entries[index], folder);
    return unknown;
}

}  // namespace wyn::net::ftp
