// Blocks of an open local file, read on demand with pread and kept up to a memory bound.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace wyn::viewer {

class wyn_block_cache {
public:
    static constexpr std::size_t c_block_size = 64 * 1024;
    static constexpr std::size_t c_max_bytes = 32 * 1024 * 1024;

    // `fd` stays owned by the caller and open while the cache lives.
    explicit wyn_block_cache(int fd, std::size_t block_size = c_block_size,
                             std::size_t max_bytes = c_max_bytes);

    // The bytes of block `index`: shorter than a block at the end of the file (and empty
    // past it, or when the file shrank); null when the read failed. Any thread; the block
    // stays valid for its holder after the cache dropped it.
    std::shared_ptr<const std::string> block(std::uint64_t index);
    std::size_t block_size() const { return block_size_; }

    // Reads up to `count` bytes at `offset` straight from the file, past the cache, into
    // `out`; shorter at the end of the file. False when the read failed.
    bool read(std::uint64_t offset, std::size_t count, std::string& out) const;

private:
    using entry = std::pair<std::uint64_t, std::shared_ptr<const std::string>>;

    int fd_;
    std::size_t block_size_;
    std::size_t max_blocks_;
    std::mutex mutex_;
    // Most recently used first.
    std::list<entry> blocks_;
    std::unordered_map<std::uint64_t, std::list<entry>::iterator> index_;
};

}  // namespace wyn::viewer
