/*
 * Lets the module read and write a host stream through its own interfaces, and collects small
 * outputs in memory. The stream methods run inside com_guard and under the mutex, which also
 * protects the one buffer that Read and Write share. An extracted item ends with finish, which
 * commits if nothing failed, or with abandon, which does not; both drop the host stream, and later
 * calls that need it fail.
 */
#include "packers/jup7z/wyn_7zip_stream.h"

#include <cstring>

namespace wyn::zip {

namespace {
constexpr std::uint32_t c_origin_set = 0;
constexpr std::uint32_t c_origin_current = 1;
constexpr std::uint32_t c_origin_end = 2;
}  // namespace

wyn_7zip_stream::wyn_7zip_stream(std::shared_ptr<wyn_stream> stream) : stream_(std::move(stream))
{
}

wyn_7zip_stream::wyn_7zip_stream(std::shared_ptr<wyn_stream> stream, std::uint32_t attributes,
                                 wyn_time time)
    : stream_(std::move(stream)), time_(time), attributes_(attributes)
{
}

wyn_7zip_stream::~wyn_7zip_stream() = default;

com::HRESULT wyn_7zip_stream::Read(void* data, std::uint32_t size, std::uint32_t* processed)
{
    // Zeroed before anything can fail, so a failed read reports no bytes.
    if (processed) *processed = 0;
    return com::com_guard(&failure_, [&] {
        std::lock_guard lock(mutex_);
        if (!stream_) throw com::com_exception(com::E_FAIL, "read_stream/not initialized");
        if (!data) throw com::com_exception(com::E_INVALIDARG, "read_stream/no destination");
        // A read of nothing asks for nothing: the host stream would take 0 for its default.
        if (size == 0) return com::S_OK;
        std::string& chunk = buffer_;
        stream_->read(chunk, size);
        // Checked before the copy, because the module's buffer has room for `size` bytes only. A
        // shorter chunk is accepted and reported as a short read.
        if (chunk.size() > size)
            throw wyn_exception(status_error_internal,
                                "too many data have been read from file: read " +
                                    std::to_string(chunk.size()) + " bytes, requested " +
                                    std::to_string(size) + " bytes");
        std::memcpy(data, chunk.data(), chunk.size());
        if (processed) *processed = static_cast<std::uint32_t>(chunk.size());
        return com::S_OK;
    });
}

com::HRESULT wyn_7zip_stream::Seek(std::int64_t offset, std::uint32_t origin,
                                   std::uint64_t* position)
{
    return com::com_guard(&failure_, [&] {
        std::lock_guard lock(mutex_);
        if (!stream_) throw com::com_exception(com::E_FAIL, "seek/no stream");
        wyn_seek_direction direction;
        switch (origin) {
        case c_origin_set: direction = seek_begin; break;
        case c_origin_current: direction = seek_current; break;
        case c_origin_end: direction = seek_end; break;
        default: throw com::com_exception(com::E_INVALIDARG, "seek/invalid direction");
        }
        stream_->seek(offset, direction);
        // The position is optional. The host stream has already moved by now, even if tell then
        // fails.
        if (position) {
            const std::int64_t at = stream_->tell();
            if (at < 0) throw com::com_exception(com::E_FAIL, "seek/tell");
            *position = static_cast<std::uint64_t>(at);
        }
        return com::S_OK;
    });
}

com::HRESULT wyn_7zip_stream::Write(const void* data, std::uint32_t size, std::uint32_t* processed)
{
    if (processed) *processed = 0;
    return com::com_guard(&failure_, [&] {
        std::lock_guard lock(mutex_);
        if (!stream_) throw com::com_exception(com::E_FAIL, "read_stream/not initialized");
        // A write of nothing succeeds without touching the host stream, even when `data` is null.
        if (size != 0) {
            if (!data) throw com::com_exception(com::E_INVALIDARG, "write_stream/no source");
            // One buffer for every write: no allocation per call.
            buffer_.assign(static_cast<const char*>(data), size);
            stream_->write(buffer_);
        }
        if (processed) *processed = size;
        return com::S_OK;
    });
}

com::HRESULT wyn_7zip_stream::SetSize(std::uint64_t size)
{
    return com::com_guard(&failure_, [&] {
        std::lock_guard lock(mutex_);
        if (!stream_) throw com::com_exception(com::E_FAIL, "seek/no stream");
        // The end is set by moving there first. The position is not put back, so a caller that
        // goes on elsewhere must Seek.
        stream_->seek(static_cast<std::int64_t>(size), seek_begin);
        stream_->set_eof();
        return com::S_OK;
    });
}

// Takes the stream out under the lock and works on it unlocked. A second call finds none and
// answers false. com_guard is not used here, so what the attribute or commit calls throw reaches
// the caller.
bool wyn_7zip_stream::finish()
{
    std::shared_ptr<wyn_stream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
    }
    if (!stream || failed()) return false;
    // Skipped for a stream made without attributes, whose value is still c_no_attributes.
    if (attributes_ != c_no_attributes) stream->set_native_attributes(attributes_, time_);
    return stream->commit();
}

void wyn_7zip_stream::abandon()
{
    std::lock_guard lock(mutex_);
    stream_.reset();
}

com::HRESULT wyn_7zip_memory_sink::Write(const void* data, std::uint32_t size,
                                         std::uint32_t* processed)
{
    if (processed) *processed = 0;
    std::lock_guard lock(mutex_);
    // A piece is taken whole or not at all: with 65000 bytes held, 536 more just fit and 537 are
    // refused. The bytes held before stay, so the text from `take` does not show by itself whether
    // it is complete.
    if (data_.size() + size > c_limit) return com::E_FAIL;
    data_.append(static_cast<const char*>(data), size);
    if (processed) *processed = size;
    return com::S_OK;
}

// Moves the text out instead of copying it, so it is meant for one call after the last Write.
std::string wyn_7zip_memory_sink::take()
{
    std::lock_guard lock(mutex_);
    return std::move(data_);
}

}  // namespace wyn::zip
