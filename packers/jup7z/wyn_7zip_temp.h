// The archive file system's private store of extracted entries and temporary files.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "wyn_file.h"

namespace wyn::path_api {
// $TMPDIR, or "/tmp" when it is unset or empty.
std::string get_temp_dir();
}  // namespace wyn::path_api

namespace wyn::zip {

// The data of one entry: the first MiB in memory, the rest in a spill file of the store's
// folder. Streams on it each keep their own position; the buffer's lock serialises them.
class wyn_7zip_temp_buffer {
public:
    static constexpr std::uint64_t c_memory_size = 0x100000;

    wyn_7zip_temp_buffer(std::string spill_path, wyn_error_handler& handler);
    ~wyn_7zip_temp_buffer();
    wyn_7zip_temp_buffer(const wyn_7zip_temp_buffer&) = delete;
    wyn_7zip_temp_buffer& operator=(const wyn_7zip_temp_buffer&) = delete;

    // At most `max` bytes (0: 65536) from `offset`; a read stops at the end of the memory
    // block, the next one goes on in the spill file. Empty at the end.
    void read_at(std::uint64_t offset, std::string& chunk, unsigned max);
    // A spill file that cannot be made or written reports status 1017 at place 7 and throws.
    void write_at(std::uint64_t offset, const std::string& data);
    void set_size(std::uint64_t size);
    std::uint64_t size() const;
    std::uint32_t get_native_attr() const;
    wyn_time get_mtime() const;
    void set_native_attributes(std::uint32_t attributes, wyn_time time);

    std::atomic<int> users{0};

private:
    void spill_failure(int error, const char* operation);

    mutable std::mutex mutex_;
    wyn_error_handler& handler_;
    std::string memory_;
    std::string spill_path_;
    int spill_fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint32_t native_attributes_ = 0;
    wyn_time mtime_ = c_not_a_date_time;
};

// A stream over a buffer with a position of its own.
class wyn_7zip_temp_stream : public wyn_stream {
public:
    explicit wyn_7zip_temp_stream(std::shared_ptr<wyn_7zip_temp_buffer> buffer);
    ~wyn_7zip_temp_stream() override;

    bool is_valid() override { return true; }
    void read(std::string& chunk, unsigned max) override;
    void write(const std::string& data) override;
    std::uint32_t get_native_attr() const override;
    void set_native_attributes(std::uint32_t native, wyn_time modification) override;
    void seek(std::int64_t offset, wyn_seek_direction direction) override;
    std::int64_t tell() override;
    void set_eof() override;

private:
    std::shared_ptr<wyn_7zip_temp_buffer> buffer_;
    std::uint64_t position_ = 0;
};

// Buffers keyed by the entry's full archive path, and fresh temporary file paths. Its folder
// belongs to this process alone: made with mode 0700 under $TMPDIR (or /tmp), removed with
// what it holds when the store goes. Never registered with the host (it accepts no path).
class wyn_7zip_temp : public wyn_filesystem {
public:
    explicit wyn_7zip_temp(std::shared_ptr<wyn_filesystem> host_fs);
    ~wyn_7zip_temp() override;

    // "jupt" + at least three hex digits + "." + ext ("tmp" when empty), in the store's
    // folder; a file already there is removed first.
    std::string create_temp_path(const std::string& ext);
    bool check_path_exist(const std::string& path);
    const std::string& get_temp_dir() const { return temp_dir_; }

    void read_directory(const std::string&, wyn_file_list&, wyn_call_type, wyn_error_handler&,
                        wyn_shell_face*) override {}
    void make_directory(const std::string&, wyn_error_handler&) override {}
    std::string get_current_dir(const std::string&, wyn_error_handler&) override { return {}; }
    void set_current_dir(const std::string&, wyn_error_handler&) override {}
    void delete_file(const std::string& path, wyn_error_handler& handler) override;
    void rename_file(const std::string&, const std::string&, wyn_error_handler&) override {}
    bool can_unmount_volume(const std::string&, wyn_error_handler&) override { return false; }
    void unmount_volume(const std::string&, wyn_error_handler&) override {}
    std::string get_volume_mount_point(const std::string&, wyn_error_handler&) override
    {
        return {};
    }
    bool parse_link(const std::string&, std::string&, wyn_error_handler&) override { return false; }
    bool is_path_accepted(const std::string&) override { return false; }
    std::shared_ptr<wyn_stream> create_stream(const std::string& path, wyn_file_mode mode,
                                              wyn_create_disposition disposition,
                                              wyn_error_handler& handler) override;
    std::shared_ptr<wyn_file> create_file_by_path(const std::string& path,
                                                  wyn_error_handler& handler) override;
    std::string print_attributes(std::uint32_t) override { return {}; }
    std::uint32_t convert_attributes(std::uint32_t attributes) override { return attributes; }
    std::uint32_t get_flags() const override;
    void on_idle() override;
    unsigned get_attributes_count() override { return 0; }
    bool get_attribute_property(unsigned, wyn_attribute_property&) override { return false; }
    bool get_volume_stat(const std::string&, wyn_volume_stat&, wyn_error_handler&) override
    {
        return false;
    }
    bool get_file_stat(const std::string&, wyn_file_stat&, wyn_error_handler&) override
    {
        return false;
    }

private:
    std::shared_ptr<wyn_filesystem> host_fs_;
    std::string temp_dir_;
    std::mutex mutex_;
    std::uint32_t counter_ = 0;
    std::map<std::string, std::shared_ptr<wyn_7zip_temp_buffer>> buffers_;
};

}  // namespace wyn::zip
