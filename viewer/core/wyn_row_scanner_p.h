// How the text rendering finds its rows. A row ends at the first line break within the row
// byte limit, at the limit (a line break that begins there is skipped with it), or at the end
// of the data. Line breaks are looked for at every byte offset.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/core/wyn_viewer_stream.h"

namespace wyn::viewer {

class wyn_row_index;

namespace detail {

class row_scanner {
public:
    // `sequential` reads large windows past the cache (a scan from start to end); otherwise
    // the cache's blocks are used (lookups of single rows).
    row_scanner(const wyn_viewer_stream& stream, const std::vector<unsigned char>& pattern,
                std::uint64_t limit, bool sequential);

    // The row that starts at `start`: where it ends and where the next one starts. False at
    // the end of the data and when the bytes cannot be read.
    // Inlined: the scan calls it once per row, for rows of a few bytes too.
    [[gnu::always_inline]] bool next(std::uint64_t start, std::uint64_t& end,
                                     std::uint64_t& next_start)
    {
        if (start >= length_) return false;
        const std::uint64_t plen = pattern_.size();
        const std::uint64_t cut = start + limit_;
        if (!ensure(start, std::min(length_, cut + plen))) return false;
        // Line breaks that fit before the end and begin before the cut.
        const std::uint64_t search_end = length_ >= plen ? std::min(cut, length_ - plen + 1) : 0;
        std::uint64_t at = start;
        while (at < search_end) {
            const auto* found = static_cast<const char*>(std::memchr(
                at_pointer(at), pattern_[0], static_cast<std::size_t>(search_end - at)));
            if (!found) break;
            at = window_start_ + static_cast<std::uint64_t>(found - window_);
            if (plen == 1 || matches(at)) {
                end = at;
                next_start = at + plen;
                return true;
            }
            ++at;
        }
        if (cut < length_) {
            end = cut;
            next_start = (cut + plen <= length_ && matches(cut)) ? cut + plen : cut;
        } else {
            end = next_start = length_;
        }
        return true;
    }

    // A sequential scan only: passes over the rows from `start` on, 64 bytes at a time, while
    // every row ends at a line break, holds no tab byte and at most `max_length` bytes (no
    // more than the row byte limit, so that none of them is cut). Stops before the first row
    // that does not, or near the end of the window, where single rows take over. Adds the
    // rows passed to `rows`, records those that begin a checkpoint of `index`, and returns
    // where the next row starts.
    std::uint64_t pass_short_rows(std::uint64_t start, std::uint64_t max_length,
                                  std::uint64_t& rows, wyn_row_index& index);

    // The bytes of [from, to), within the range of the last `next`.
    const char* at_pointer(std::uint64_t offset) const
    {
        return window_ + (offset - window_start_);
    }

private:
    bool matches(std::uint64_t at) const
    {
        return std::memcmp(at_pointer(at), pattern_.data(), pattern_.size()) == 0;
    }

    bool ensure(std::uint64_t from, std::uint64_t to)
    {
        if (window_ && from >= window_start_ && to <= window_start_ + window_size_) return true;
        return load(from, to);
    }
    bool load(std::uint64_t from, std::uint64_t to);
    // Bit i is set when the line break begins at `block` + i; reads the 64 bytes at `block`
    // and the line break's length less one after them.
    std::uint64_t break_mask(const char* block) const;

    const wyn_viewer_stream& stream_;
    const std::vector<unsigned char>& pattern_;
    const std::uint64_t limit_;
    const std::uint64_t length_;
    const bool sequential_;
    // No line break can begin inside another, so that every break found 64 bytes at a time
    // ends a row (true of the line breaks of all the encodings).
    const bool breaks_apart_;
    const char* window_ = nullptr;
    std::uint64_t window_start_ = 0;
    std::uint64_t window_size_ = 0;
    std::string own_;
    wyn_viewer_bytes held_;
};

}  // namespace detail
}  // namespace wyn::viewer
