/*
 * Opens a file for viewing and serves ranges of its bytes from one of two sources. A regular local
 * file keeps its descriptor open and is read through the block cache; other files are copied into
 * one shared string. `open` fills either source after clearing the old state, and `get_data` and
 * `read_block` ask the copy first, then the cache. The fields are not locked, so `open` must not
 * run while another thread reads.
 */
#include "viewer/core/wyn_viewer_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/posix/wyn_posix_exception.h"
#include "viewer/core/wyn_viewer_block_cache.h"
#include "wyn_faces.h"
#include "wyn_log.h"

namespace wyn::viewer {

// Defined here because the header only declares `wyn_block_cache`, and the `unique_ptr` member
// needs the complete type to destroy it.
wyn_viewer_stream::wyn_viewer_stream() = default;

wyn_viewer_stream::~wyn_viewer_stream()
{
    reset();
}

void wyn_viewer_stream::reset()
{
    // The cache works on the descriptor, so it goes before the descriptor is closed.
    cache_.reset();
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
    content_.reset();
    length_ = 0;
    truncated_ = false;
    full_size_.reset();
}

bool wyn_viewer_stream::open(bool probe)
{
    reset();
    try {
        std::shared_ptr<wyn_file> file;
        auto fs = get_services()->filesystem_man.get_by_path(file_name_, ignore_error_handler);
        if (!fs) return false;
        // The local file system answers with its own kind of entry; a path it cannot
        // examine goes the common way, where its failure is reported.
        file = fs->create_file_by_path(file_name_, silent_error_handler);
        if (file && file->get_file_type() == file_type_local) return open_local(probe);
        auto stream = fs->create_stream(file_name_, mode_read, disposition_open_existing,
                                        throw_error_handler);
        if (!stream) return false;
        std::string data;
        std::string chunk;
        // The limit is tested before each read, so the copy may pass it: with full chunks it ends
        // after 160 of them, at 10,485,760 bytes, one more than `c_copy_limit`.
        while (data.size() <= c_copy_limit) {
            stream->read(chunk, c_chunk_size);
            if (chunk.empty()) break;
            data += chunk;
            if (probe) break;
        }
        if (!probe && data.size() > c_copy_limit) {
            // One more byte tells whether the file goes on. It is not added to the copy, so a file
            // that ends exactly here is not reported as cut.
            stream->read(chunk, 1);
            truncated_ = !chunk.empty();
        }
        if (truncated_) {
            // The size comes from the directory entry, as the copy does not reach the end; without
            // an entry it stays unknown.
            if (auto entry = fs->create_file_by_path(file_name_, silent_error_handler))
                full_size_ = entry->size;
            WYN_LOG(1) << "viewer: " << file_name_ << " is shown up to " << data.size() << " bytes";
        } else if (!probe) {
            full_size_ = data.size();
        }
        length_ = data.size();
        content_ = std::make_shared<const std::string>(std::move(data));
        return true;
    } catch (const wyn_exception& e) {
        // Drops whatever was set up before the failure, including an open local descriptor.
        reset();
        process_wyn_exception(e, true);
    } catch (const std::exception& e) {
        reset();
        process_std_exception(e);
    }
    return false;
}

bool wyn_viewer_stream::open_local(bool probe)
{
    // Not blocking: opening a named pipe would otherwise wait for a writer for ever.
    const int fd = ::open(file_name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1)
        throw posix::wyn_posix_file_exception(errno, place_open_file, file_name_, "open_file");
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // `close` may overwrite `errno`, so the error is saved first.
        const int error = errno;
        ::close(fd);
        throw posix::wyn_posix_file_exception(error, place_open_file, file_name_, "open_file");
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw wyn_file_exception(status_error_not_implemented, place_open_file, file_name_,
                                 "open_file", 0);
    }
    // Up to here each failure closes the descriptor itself; from now on the object owns it and
    // `reset` closes it.
    fd_ = fd;
    length_ = static_cast<std::uint64_t>(status.st_size);
    full_size_ = length_;
    cache_ = std::make_unique<wyn_block_cache>(fd_);
    // Reading the first block makes an unreadable file fail now and not when it is shown. An empty
    // file has no block to read.
    if (length_ && !cache_->block(0))
        throw posix::wyn_posix_file_exception(errno, place_read, file_name_, "read_file");
    // A probe of a local file keeps nothing open, and the length is 0 again afterwards.
    if (probe) reset();
    return true;
}

bool wyn_viewer_stream::get_data(std::uint64_t offset, std::uint64_t count,
                                 wyn_viewer_bytes& out) const
{
    // Written without `offset + count`, which could overflow. An empty range exactly at the end is
    // accepted.
    if (offset > length_ || count > length_ - offset) return false;
    if (content_) {
        // The copy is shared and not duplicated; the holder keeps it alive even after the stream
        // is reset.
        out.hold_ = content_;
        out.data_ = content_->data() + offset;
        out.size_ = static_cast<std::size_t>(count);
        return true;
    }
    if (!cache_) return false;
    // Handled apart because `offset + count - 1` below would wrap for an empty range at offset 0.
    if (count == 0) {
        out.hold_.reset();
        out.data_ = "";
        out.size_ = 0;
        return true;
    }
    const std::uint64_t size = cache_->block_size();
    // With blocks of 100 bytes, offset 250 and count 100 touch blocks 2 and 3: bytes 50 to 100 of
    // the first and 0 to 50 of the second, the ends excluded.
    const std::uint64_t first = offset / size;
    const std::uint64_t last = (offset + count - 1) / size;
    if (first == last) {
        auto block = cache_->block(first);
        const std::uint64_t start = offset - first * size;
        // A block shorter than expected means that the file shrank after it was opened; `out` is
        // not touched yet.
        if (!block || block->size() < start + count) return false;
        out.data_ = block->data() + start;
        out.size_ = static_cast<std::size_t>(count);
        // Moved last, as the lines above still read the block. The pointer stays valid because
        // only ownership moves, not the string.
        out.hold_ = std::move(block);
        return true;
    }
    // A range across blocks needs one contiguous buffer, so its parts are copied together; `out`
    // is set only once all of them are there.
    auto joined = std::make_shared<std::string>();
    joined->reserve(static_cast<std::size_t>(count));
    for (std::uint64_t index = first; index <= last; ++index) {
        auto block = cache_->block(index);
        const std::uint64_t block_start = index * size;
        const std::uint64_t from = std::max(offset, block_start) - block_start;
        const std::uint64_t to = std::min(offset + count, block_start + size) - block_start;
        if (!block || block->size() < to) return false;
        joined->append(block->data() + from, static_cast<std::size_t>(to - from));
    }
    out.data_ = joined->data();
    out.size_ = joined->size();
    out.hold_ = std::move(joined);
    return true;
}

bool wyn_viewer_stream::read_block(std::uint64_t offset, std::size_t count, std::string& out) const
{
    // `out` keeps its size from one call to the next: a scan's window is not cleared first.
    if (offset >= length_) {
        out.clear();
        return false;
    }
    // Cut to what is left: with length 100, offset 90 and count 50 this gives 10. Bytes added to a
    // local file after opening are not seen.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, length_ - offset));
    if (content_) {
        out.assign(content_->data() + offset, count);
        return true;
    }
    // A read that succeeds but brings no bytes counts as a failure, so a scan does not go on
    // without progress.
    if (cache_ && cache_->read(offset, count, out) && !out.empty()) return true;
    out.clear();
    return false;
}

}  // namespace wyn::viewer
