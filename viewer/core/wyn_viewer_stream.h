// The bytes of one viewed file. A regular file of the local file system is read on demand,
// whole, through a bounded block cache; a file of any other file system is copied into
// memory up to a size limit, and the stream says when it was cut.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace wyn::viewer {

class wyn_block_cache;

// Bytes of the file that stay valid as long as this object holds them, whatever the cache
// does meanwhile.
class wyn_viewer_bytes {
public:
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    friend class wyn_viewer_stream;
    std::shared_ptr<const std::string> hold_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

class wyn_viewer_stream : public std::enable_shared_from_this<wyn_viewer_stream> {
public:
    // A file of another file system is read while the bytes loaded before a read are at
    // most this many.
    static constexpr std::uint64_t c_copy_limit = 0x9FFFFF;
    static constexpr unsigned c_chunk_size = 65536;

    wyn_viewer_stream();
    virtual ~wyn_viewer_stream();
    wyn_viewer_stream(const wyn_viewer_stream&) = delete;
    wyn_viewer_stream& operator=(const wyn_viewer_stream&) = delete;

    void set_file_name(const std::string& path) { file_name_ = path; }
    const std::string& get_file_name() const { return file_name_; }

    // Opens the file for viewing; main thread. False when no file system takes the path
    // (logged), when the file is not a regular file or cannot be opened or read (shown to
    // the user and logged). With `probe` only one chunk is read: enough to know that the
    // file can be viewed.
    bool open(bool probe = false);
    void close() {}

    // Bytes that can be shown: the whole local file as it was when opened, or the copied
    // part of another file.
    std::uint64_t get_length() const { return length_; }
    // The copy stopped at the size limit: the file has more than `get_length` bytes.
    bool is_truncated() const { return truncated_; }
    // The size of the whole file, when known.
    std::optional<std::uint64_t> full_size() const { return full_size_; }
    bool is_local() const { return fd_ != -1; }

    // Sets `out` to `count` bytes at `offset`. False, leaving `out` unchanged, when the
    // range passes the length or the bytes can no longer be read (the file shrank or
    // vanished). Any thread.
    bool get_data(std::uint64_t offset, std::uint64_t count, wyn_viewer_bytes& out) const;
    // Up to `count` bytes at `offset` into `out`, past the cache (for a scan from start to
    // end); fewer at the end. False when nothing can be read there. Any thread.
    bool read_block(std::uint64_t offset, std::size_t count, std::string& out) const;

private:
    bool open_local(bool probe);
    bool copy_from(bool probe);
    void reset();

    std::string file_name_;
    int fd_ = -1;
    std::unique_ptr<wyn_block_cache> cache_;
    std::shared_ptr<const std::string> content_;
    std::uint64_t length_ = 0;
    bool truncated_ = false;
    std::optional<std::uint64_t> full_size_;
};

}  // namespace wyn::viewer
