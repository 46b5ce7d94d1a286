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
    auto& chunk = chunks_.at(point / c_chunk);
    if (!chunk) chunk = std::make_unique<std::uint64_t[]>(c_chunk);
    chunk[point % c_chunk] = start;
}

std::uint64_t wyn_row_index::checkpoint(std::uint64_t row) const
{
    const std::uint64_t point = row / c_rows_per_checkpoint;
    return chunks_[point / c_chunk][point % c_chunk];
}

std::uint64_t wyn_row_index::memory_size() const
{
    std::uint64_t size = chunks_.size() * sizeof(chunks_[0]);
    for (const auto& chunk : chunks_)
        if (chunk) size += c_chunk * sizeof(std::uint64_t);
    return size;
}

}  // namespace wyn::viewer
