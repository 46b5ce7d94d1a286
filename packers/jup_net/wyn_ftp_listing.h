// The text of an FTP LIST reply turned into entries: Unix long lines and DOS lines are read,
// every other line is skipped. Names that would lead outside the listed folder are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wyn_defs.h"

namespace wyn::net::ftp {

// A listing longer than this fails with bad_ftp_response instead of filling the memory.
inline constexpr std::size_t c_ftp_listing_limit = 128u * 1024 * 1024;

struct wyn_ftp_listing_entry {
    std::string name;
    std::uint64_t size = 0;
    wyn_time time = c_not_a_date_time;
    std::uint32_t flags = 0;
    std::uint32_t native = 0;
};

// Decodes a 10-character Unix mode string; throws std::runtime_error
// "ftp: invalid attributes string size" for another length.
void parse_attr(const std::string& mode, std::uint32_t& flags, std::uint32_t& native);

// DOS lines: a two-digit year up to 50 is 20xx, above 50 19xx; 12 AM is midnight, 12 PM noon.
// Each form throws std::out_of_range for a date or time the calendar does not have.
wyn_time parse_date(int day, int month, int year2, int hour, int minute, bool pm);
// Unix lines: the month as its English three-letter name, case-sensitive.
wyn_time parse_date(int day, const std::string& month, int year, int hour, int minute);
wyn_time parse_date(int day, const std::string& month, int year);

// Every recognised entry of `text` in listing order, without "." and "..". `current_year`
// (UTC) dates the Unix lines that give a time of day instead of a year. A link is listed
// under its own name (cut at " -> "), flagged as a folder and a link.
std::vector<wyn_ftp_listing_entry> parse_listing(const std::string& text, int current_year);

}  // namespace wyn::net::ftp
