/*
 * Stores the start of every 64th row as its chunk's 64-bit base plus a 32-bit distance. A chunk's
 * distances are allocated when its first checkpoint arrives, and `checkpoint` reads them
 * unchecked, so a row must be added before it is published.
 */
#include "viewer/core/wyn_row_index.h"

namespace wyn::viewer {

wyn_row_index::wyn_row_index(std::uint64_t max_rows)
    : chunks_((max_rows / c_rows_per_checkpoint) / c_chunk + 1)
{
}

void wyn_row_index::add_row(std::uint64_t row, std::uint64_t start)
{
    if (row % c_rows_per_checkpoint) return;
    const std::uint64_t point = row / c_rows_per_checkpoint;
    auto& held = chunks_.at(point / c_chunk);
    if (!held.distances) {
        // Filled as the scan goes: no need to clear it first.
        held.distances = std::make_unique_for_overwrite<std::uint32_t[]>(c_chunk);
        held.first = start;
    }
    // Row 524,288 is checkpoint 8,192: chunk 1, slot 0, distance 0.
    held.distances[point % c_chunk] = static_cast<std::uint32_t>(start - held.first);
}

std::uint64_t wyn_row_index::checkpoint(std::uint64_t row) const
{
    const std::uint64_t point = row / c_rows_per_checkpoint;
    const chunk& held = chunks_[point / c_chunk];
    return held.first + held.distances[point % c_chunk];
}

std::uint64_t wyn_row_index::memory_size() const
{
    std::uint64_t size = chunks_.size() * sizeof(chunks_[0]);
    for (const auto& held : chunks_)
        if (held.distances) size += c_chunk * sizeof(std::uint32_t);
    return size;
}

}  // namespace wyn::viewer
