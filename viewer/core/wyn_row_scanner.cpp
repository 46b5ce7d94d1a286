#include <bit>

#include "viewer/core/wyn_row_index.h"
#include "viewer/core/wyn_row_scanner_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wyn::viewer::detail {

namespace {

constexpr std::uint64_t c_block = 64;

// Whether some line break could begin inside another: a proper end of the pattern that is
// also its beginning.
bool overlaps_itself(const std::vector<unsigned char>& pattern)
{
    for (std::size_t shift = 1; shift < pattern.size(); ++shift)
        if (std::equal(pattern.begin() + static_cast<std::ptrdiff_t>(shift), pattern.end(),
                       pattern.begin()))
            return true;
    return false;
}

// Bit i is set when byte i of the 64 at `block` is `value`.
[[gnu::always_inline]] inline std::uint64_t byte_mask(const char* block, unsigned char value)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    const auto part = [&](int at) -> std::uint64_t {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    };
    return part(0) | part(16) << 16 | part(32) << 32 | part(48) << 48;
#else
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < c_block; ++i)
        if (static_cast<unsigned char>(block[i]) == value) mask |= std::uint64_t{1} << i;
    return mask;
#endif
}

// Tells whether some `length` (1 to 64) consecutive bits are set: after an AND with itself
// shifted by 1, 2, 4, ... bits, a bit stays set where that many bits from it on were set.
class run_test {
public:
    explicit run_test(unsigned length)
    {
        unsigned covered = 1;
        for (; covered * 2 <= length; covered *= 2) shifts_[count_++] = covered;
        if (covered < length) shifts_[count_++] = length - covered;
    }
    bool operator()(std::uint64_t bits) const
    {
        for (unsigned i = 0; i < count_; ++i) bits &= bits >> shifts_[i];
        return bits != 0;
    }

private:
    unsigned shifts_[7] = {};
    unsigned count_ = 0;
};

}  // namespace

row_scanner::row_scanner(const wyn_viewer_stream& stream, const std::vector<unsigned char>& pattern,
                         std::uint64_t limit, bool sequential)
    : stream_(stream),
      pattern_(pattern),
      limit_(limit),
      length_(stream.get_length()),
      sequential_(sequential),
      breaks_apart_(!pattern.empty() && !overlaps_itself(pattern))
{
}

[[gnu::always_inline]] inline std::uint64_t row_scanner::break_mask(const char* block) const
{
    std::uint64_t mask = byte_mask(block, pattern_[0]);
    for (std::size_t i = 1; i < pattern_.size() && mask; ++i)
        mask &= byte_mask(block + i, pattern_[i]);
    return mask;
}

std::uint64_t row_scanner::pass_short_rows(std::uint64_t start, std::uint64_t max_length,
                                           std::uint64_t& rows, wyn_row_index& index)
{
    // A window with less than this left is read anew from `start`.
    constexpr std::uint64_t c_reach = 4096;
    const std::uint64_t plen = pattern_.size();
    if (!sequential_ || !breaks_apart_ || max_length == 0 || max_length > limit_ ||
        !ensure(start, std::min(length_, start + c_reach)) || window_size_ < c_block + plen)
        return start;
    // The last block whose line breaks all lie in the window.
    const std::uint64_t last_block = window_size_ - c_block - plen;
    // A row longer than `max_length` leaves at least this many bits clear between two breaks;
    // a row within a block is shorter than 64 bytes.
    const std::uint64_t long_gap = max_length + plen;
    const run_test has_long_gap(static_cast<unsigned>(std::min(long_gap, c_block)));
    std::uint64_t row = start - window_start_;
    std::uint64_t count = rows;
    index.add_row(count, start);
    for (std::uint64_t block = row; block <= last_block; block += c_block) {
        const char* bytes = window_ + block;
        // A tab shows wider than a byte: the row that holds it is measured one by one.
        if (byte_mask(bytes, '\t')) break;
        const std::uint64_t mask = break_mask(bytes);
        if (mask == 0) {
            if (block + c_block - row > max_length) break;
            continue;
        }
        if (block + static_cast<std::uint64_t>(std::countr_zero(mask)) - row > max_length ||
            (long_gap <= c_block && has_long_gap(~mask)))
            break;
        const auto breaks = static_cast<unsigned>(std::popcount(mask));
        // The row after the k-th break of the block (k from 1) is row count + k.
        constexpr std::uint64_t c_every = wyn_row_index::c_rows_per_checkpoint;
        if (c_every - count % c_every <= breaks) {
            std::uint64_t rest = mask;
            for (unsigned k = 1; k <= breaks; ++k, rest &= rest - 1)
                if ((count + k) % c_every == 0)
                    index.add_row(count + k,
                                  window_start_ + block +
                                      static_cast<std::uint64_t>(std::countr_zero(rest)) + plen);
        }
        count += breaks;
        row = block + (c_block - 1 - static_cast<std::uint64_t>(std::countl_zero(mask))) + plen;
    }
    rows = count;
    return window_start_ + row;
}

bool row_scanner::load(std::uint64_t from, std::uint64_t to)
{
    window_ = nullptr;
    if (sequential_) {
        constexpr std::size_t c_window = 1 << 20;
        if (!stream_.read_block(from, std::max<std::uint64_t>(c_window, to - from), own_) ||
            own_.size() < to - from)
            return false;
        window_ = own_.data();
        window_size_ = own_.size();
        window_start_ = from;
        return true;
    }
    // One block of the cache when the range lies in it, else exactly the range.
    constexpr std::uint64_t c_cache_block = 64 * 1024;
    const std::uint64_t block_start = from / c_cache_block * c_cache_block;
    const std::uint64_t block_end = std::min(length_, block_start + c_cache_block);
    const bool in_block = to <= block_end;
    const std::uint64_t start = in_block ? block_start : from;
    const std::uint64_t size = in_block ? block_end - block_start : to - from;
    if (!stream_.get_data(start, size, held_)) return false;
    window_ = held_.data();
    window_size_ = size;
    window_start_ = start;
    return true;
}

}  // namespace wyn::viewer::detail
