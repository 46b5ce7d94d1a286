// The adapter between the module's stream interfaces and a host stream.
#pragma once

#include <mutex>
#include <string>

#include "packers/jup7z/wyn_com.h"
#include "wyn_file.h"

namespace wyn::zip {

// One object serves as the module's input stream (archives are opened and read through it)
// and output stream (extracted items are written through it) over one host stream. Its
// QueryInterface answers IInStream and IOutStream only. Failures answer an HRESULT (see
// com_guard) and are kept: the module may turn a failed read into an item result, so the
// archive code asks `failed()` after the module returns. Calls are serialised: the module's
// workers may take turns on it.
class wyn_7zip_stream : public com::com_unknown_impl<com::IInStream, com::IOutStream> {
public:
    static constexpr std::uint32_t c_no_attributes = 0xFFFFFFFF;

    explicit wyn_7zip_stream(std::shared_ptr<wyn_stream> stream);
    // For an extracted item: `finish` gives the file its attributes and time.
    wyn_7zip_stream(std::shared_ptr<wyn_stream> stream, std::uint32_t attributes, wyn_time time);

    com::HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) override;
    com::HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override;
    com::HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) override;
    com::HRESULT SetSize(std::uint64_t size) override;

    // The item arrived whole: sets the attributes and time, then commits the host stream and
    // lets it go. False when anything failed on the way (the file is then not put in place).
    bool finish();
    // Lets the host stream go without committing (a failed, skipped or cancelled item).
    void abandon();
    bool failed() const { return failure_.has_failure(); }
    com::failure_slot& failure() { return failure_; }

protected:
    ~wyn_7zip_stream() override;

private:
    std::mutex mutex_;
    std::shared_ptr<wyn_stream> stream_;
    std::string buffer_;
    wyn_time time_ = c_not_a_date_time;
    std::uint32_t attributes_ = c_no_attributes;
    com::failure_slot failure_;
};

// Collects an item's data in memory (a symbolic link's target text), up to a limit; more
// data is a failure.
class wyn_7zip_memory_sink : public com::com_unknown_impl<com::ISequentialOutStream> {
public:
    static constexpr std::size_t c_limit = 65536;
    com::HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) override;
    std::string take();

private:
    std::mutex mutex_;
    std::string data_;
};

}  // namespace wyn::zip
