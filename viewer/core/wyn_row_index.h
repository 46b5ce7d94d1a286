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

    std::vector<std::unique_ptr<std::uint64_t[]>> chunks_;
    std::atomic<std::uint64_t> rows_{0};
};

}  // namespace wyn::viewer
