// Where the rows of a text rendering begin: the start of every 64th row, published to
// readers while the scan that finds them still runs. A row in between is found by scanning
// on from its checkpoint.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace wyn::viewer {

class wyn_row_index {
public:
    static constexpr std::uint64_t c_rows_per_checkpoint = 64;
    // The longest row, its line break included. Checkpoints are kept in chunks as 32-bit
    // distances from the chunk's first one (half the memory a scan must fill), which rows of
    // this length keep in range.
    static constexpr std::uint64_t c_max_row_bytes = 8192;

    // Room for up to `max_rows` rows; the storage never moves once made, so readers need no
    // lock.
    explicit wyn_row_index(std::uint64_t max_rows);

    // The one writer: the start of `row`, for rows in ascending order, then `publish`.
    void add_row(std::uint64_t row, std::uint64_t start);
    // Makes rows 0 .. `rows` - 1 visible to readers.
    void publish(std::uint64_t rows) { rows_.store(rows, std::memory_order_release); }

    std::uint64_t rows() const { return rows_.load(std::memory_order_acquire); }
    // The start of row `row` - row % 64; `row` must be below `rows()`.
    std::uint64_t checkpoint(std::uint64_t row) const;
    // Bytes held for checkpoints.
    std::uint64_t memory_size() const;

private:
    static constexpr std::uint64_t c_chunk = 8192;
    static_assert(c_chunk * c_rows_per_checkpoint * c_max_row_bytes <= std::uint64_t{1} << 32);

    struct chunk {
        std::uint64_t first = 0;
        std::unique_ptr<std::uint32_t[]> distances;
    };
    std::vector<chunk> chunks_;
    std::atomic<std::uint64_t> rows_{0};
};

}  // namespace wyn::viewer
