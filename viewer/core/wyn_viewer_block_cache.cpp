/*
 * Serves blocks of a file from memory and discards the least recently used ones. A lookup runs
 * under the mutex, a miss is read with the mutex released, and the result is inserted under it
 * again. blocks_ holds the data in order of use and index_ points at its nodes, so both must
 * change together.
 */
#include "viewer/core/wyn_viewer_block_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace wyn::viewer {

// block_size must not be zero. The defaults keep 32 MiB / 64 KiB = 512 blocks; a bound below one
// block still keeps one.
wyn_block_cache::wyn_block_cache(int fd, std::size_t block_size, std::size_t max_bytes)
    : fd_(fd),
      block_size_(block_size),
      max_blocks_(std::max<std::size_t>(1, max_bytes / block_size))
{
}

bool wyn_block_cache::read(std::uint64_t offset, std::size_t count, std::string& out) const
{
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return false;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return true;
}

std::shared_ptr<const std::string> wyn_block_cache::block(std::uint64_t index)
{
    {
        std::lock_guard lock(mutex_);
        auto found = index_.find(index);
        if (found != index_.end()) {
            // splice moves the node without invalidating iterators, so index_ needs no update.
            blocks_.splice(blocks_.begin(), blocks_, found->second);
            return found->second->second;
        }
    }
    // Read without the lock, so that other threads' hits do not wait for the disk.
    auto data = std::make_shared<std::string>();
    if (!read(index * block_size_, block_size_, *data)) return nullptr;
    std::shared_ptr<const std::string> result = std::move(data);

    std::lock_guard lock(mutex_);
    auto found = index_.find(index);
    // Another thread may have inserted this block during the unlocked read. Its copy is returned,
    // since a second node for the same index would leave index_ matching only one of them.
    if (found != index_.end()) return found->second->second;
    blocks_.emplace_front(index, result);
    index_[index] = blocks_.begin();
    while (blocks_.size() > max_blocks_) {
        index_.erase(blocks_.back().first);
        blocks_.pop_back();
    }
    return result;
}

}  // namespace wyn::viewer
