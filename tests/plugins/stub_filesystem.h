// A file system that holds no files, for tests of routing and plug-in loading. It accepts the
// paths that begin with one of its prefixes, names itself in `print_attributes`, logs each
// idle call, and opens paths ending in ".arc" as roots when asked to.
#pragma once

#include <string>
#include <vector>

#include "wyn_file.h"
#include "wyn_log.h"

namespace jup_test {

class stub_filesystem : public wyn::wyn_filesystem {
public:
    stub_filesystem(std::string name, std::vector<std::string> prefixes, bool opens_archives)
        : name_(std::move(name)), prefixes_(std::move(prefixes)), opens_archives_(opens_archives)
    {
    }

    bool is_path_accepted(const std::string& path) override
    {
        // A plain, case-sensitive comparison. With no prefixes no path is accepted; an empty
        // prefix would accept every path.
        for (const auto& prefix : prefixes_)
            if (path.starts_with(prefix))
                return true;
        return false;
    }
    bool is_root_path(const std::string& path, bool, std::string& root) override
    {
        // On false, root is left untouched.
        if (!opens_archives_ || !path.ends_with(".arc"))
            return false;
        root = name_ + ":/" + path;
        return true;
    }
    void on_idle() override { WYN_LOG(0) << "idle " << name_; }
    // Ignores the attributes and returns the name, so a caller can tell which file system
    // answered.
    std::string print_attributes(std::uint32_t) override { return name_; }
    std::shared_ptr<wyn::wyn_file> create_file_by_path(const std::string& path,
                                                       wyn::wyn_error_handler&) override
    {
        // Any path gives an entry of size 0 with no date; neither the prefixes nor the disk is
        // consulted. The object must be owned by a shared_ptr, or shared_from_this() throws.
        return std::make_shared<wyn::wyn_file>(shared_from_this(), path, 0,
                                               wyn::c_not_a_date_time, 0, 0);
    }

    // Leaves the list as it was and asks the handler nothing, so a listing looks like a success
    // with no entries.
    void read_directory(const std::string&, wyn::wyn_file_list&, wyn::wyn_call_type,
                        wyn::wyn_error_handler&, wyn::wyn_shell_face*) override
    {
    }
    void make_directory(const std::string&, wyn::wyn_error_handler&) override {}
    std::string get_current_dir(const std::string& path, wyn::wyn_error_handler&) override
    {
        return path;
    }
    void set_current_dir(const std::string&, wyn::wyn_error_handler&) override {}
    void delete_file(const std::string&, wyn::wyn_error_handler&) override {}
    void rename_file(const std::string&, const std::string&, wyn::wyn_error_handler&) override {}
    bool can_unmount_volume(const std::string&, wyn::wyn_error_handler&) override
    {
        return false;
    }
    void unmount_volume(const std::string&, wyn::wyn_error_handler&) override {}
    std::string get_volume_mount_point(const std::string&, wyn::wyn_error_handler&) override
    {
        return {};
    }
    bool parse_link(const std::string&, std::string&, wyn::wyn_error_handler&) override
    {
        return false;
    }
    std::shared_ptr<wyn::wyn_stream> create_stream(const std::string&, wyn::wyn_file_mode,
                                                   wyn::wyn_create_disposition,
                                                   wyn::wyn_error_handler&) override
    {
        // A null stream, with no question put to the handler.
        return {};
    }
    std::uint32_t convert_attributes(std::uint32_t flags) override { return flags; }
    // With a count of zero there is no valid index for get_attribute_property, which answers false
    // to any.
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

private:
    // Used in the idle log line, in the attribute text and at the start of archive roots.
    std::string name_;
    std::vector<std::string> prefixes_;
    // When false, is_root_path refuses every path.
    bool opens_archives_;
};

}  // namespace jup_test
