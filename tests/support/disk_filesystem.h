// A small file system over the real disk for command tests: lists, makes directories and
// reads files, and can be told to fail. Entries report themselves as local files.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "wyn_file.h"

namespace jup_test {

class disk_file : public wyn::wyn_file {
public:
    using wyn::wyn_file::wyn_file;
    int get_file_type() const override { return wyn::file_type_local; }
};

class disk_filesystem : public wyn::wyn_filesystem {
public:
    // Lists ".." first; a link gets the link flag, and the directory flag when it leads to a
    // directory (as the local listing does). With `hide_links` it gets only the latter, as
    // from a file system that cannot tell links apart.
    void read_directory(const std::string& path, wyn::wyn_file_list& out,
                        wyn::wyn_call_type call_type, wyn::wyn_error_handler& handler,
                        wyn::wyn_shell_face* shell) override;
    // mkdir; a failure is offered with abort, retry, skip and skip all. The failures in
    // `make_directory_failures` come first, one per call.
    void make_directory(const std::string& path, wyn::wyn_error_handler& handler) override;
    std::string get_current_dir(const std::string& path, wyn::wyn_error_handler&) override
    {
        return path;
    }
    void set_current_dir(const std::string&, wyn::wyn_error_handler&) override {}
    void delete_file(const std::string& path, wyn::wyn_error_handler& handler) override;
    void rename_file(const std::string& from, const std::string& to,
                     wyn::wyn_error_handler& handler) override;
    bool can_unmount_volume(const std::string&, wyn::wyn_error_handler&) override
    {
        return false;
    }
    void unmount_volume(const std::string&, wyn::wyn_error_handler&) override {}
    std::string get_volume_mount_point(const std::string&, wyn::wyn_error_handler&) override
    {
        return "/";
    }
    bool parse_link(const std::string& path, std::string& target,
                    wyn::wyn_error_handler& handler) override;
    bool is_path_accepted(const std::string& path) override
    {
        return !path.empty() && path[0] == '/';
    }
    // Read-only streams that hand out at most 64 KiB per read.
    std::shared_ptr<wyn::wyn_stream> create_stream(const std::string& path,
                                                   wyn::wyn_file_mode mode,
                                                   wyn::wyn_create_disposition disposition,
                                                   wyn::wyn_error_handler& handler) override;
    std::shared_ptr<wyn::wyn_file> create_file_by_path(const std::string& path,
                                                       wyn::wyn_error_handler& handler) override;
    std::string print_attributes(std::uint32_t) override { return {}; }
    std::uint32_t convert_attributes(std::uint32_t) override { return 0; }
    unsigned get_attributes_count() override { return 0; }
    bool get_attribute_property(unsigned, wyn::wyn_attribute_property&) override
    {
        return false;
    }
    bool get_volume_stat(const std::string&, wyn::wyn_volume_stat&,
                         wyn::wyn_error_handler&) override
    {
        return false;
    }
    bool get_file_stat(const std::string&, wyn::wyn_file_stat&, wyn::wyn_error_handler&) override
    {
        return false;
    }

    // How often each directory was read.
    std::map<std::string, int> reads() const;

    bool hide_links = false;
    std::deque<wyn::wyn_file_exception> make_directory_failures;
    std::deque<wyn::wyn_file_exception> rename_failures;
    // Answers of the handler to the offered failures, in order.
    std::deque<wyn::wyn_error_action> offered_answers;

private:
    wyn::wyn_error_action offer(wyn::wyn_error_handler& handler, const wyn::wyn_file_exception& e,
                                unsigned allowed);

    mutable std::mutex mutex_;
    std::map<std::string, int> reads_;
};

}  // namespace jup_test
