// The text of an FTP LIST reply turned into entries. Each line is split into blank-separated
// fields first; the fields then tell the format: a Unix long line (a mode string first) or a
// DOS/IIS line (a numeric date first). Every other line is skipped. Names that would lead
// outside the listed folder are dropped. One pass, linear in the length of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wyn_defs.h"

namespace wyn::net::ftp {

// A listing longer than this fails with bad_ftp_response instead of filling the memory.
inline constexpr std::size_t c_ftp_listing_limit = 128u * 1024 * 1024;
// A listing line longer than this (the limit of one reply) is skipped and logged.
inline constexpr std::size_t c_ftp_listing_line_limit = 64 * 1024;

struct wyn_ftp_listing_entry {
    std::string name;
    // What a link line names after " -> "; empty for every other entry.
    std::string link_target;
    std::uint64_t size = 0;
    wyn_time time = c_not_a_date_time;
    std::uint32_t flags = 0;
    // A POSIX mode: the type of the type letter, the access bits, set-user-id, set-group-id
    // and sticky from s, S, t and T.
    std::uint32_t native = 0;
};

// Decodes a 10-character Unix mode string; throws std::runtime_error
// "ftp: invalid attributes string size" for another length. Only the type letter d makes a
// folder; a link (l) gets file_flag_link and no folder flag, its target decides that.
void parse_attr(const std::string& mode, std::uint32_t& flags, std::uint32_t& native);

// DOS lines: a two-digit year 00-49 is 20xx, 50-99 19xx, four digits stand for themselves;
// 12 AM is midnight, 12 PM noon. Each form throws std::out_of_range for a date or time the
// calendar does not have.
wyn_time parse_date(int day, int month, int year, int hour, int minute, bool pm);
// Unix lines: the month by its name (English in any case, and a few other languages).
wyn_time parse_date(int day, const std::string& month, int year, int hour, int minute);
wyn_time parse_date(int day, const std::string& month, int year);

// Every recognised entry of `text` in listing order, without "." and "..". `now` (UTC) dates
// the Unix lines that give a time of day instead of a year: the most recent such date that
// lies at most a day after `now`. A link is listed under its own name (cut at " -> ") with
// its target in `link_target`, flagged as a link; as a folder too while its target is not
// known (see resolve_links). Devices, pipes and sockets are skipped with a log line.
std::vector<wyn_ftp_listing_entry> parse_listing(const std::string& text, wyn_time now);

// Decides, from the listing alone, which links lead to a folder: a target that names an entry
// of the same listing takes its kind (through further links), ".", "..", "/" and a target
// ending in "/" are folders. Answers the indices of the links this leaves unknown; they keep
// the folder flag until set_link_kind says otherwise.
std::vector<std::size_t> resolve_links(std::vector<wyn_ftp_listing_entry>& entries);
void set_link_kind(wyn_ftp_listing_entry& entry, bool folder);

}  // namespace wyn::net::ftp
