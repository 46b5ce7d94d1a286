// The file area of attached iOS devices as a file system, and the stream of one device file.
#pragma once

#include <memory>
#include <string>

#include "packers/jup_ios/wyn_ios_device.h"
#include "wyn_file.h"

namespace wyn::ios {

// Adds nothing but a type of its own, so that a handler can catch failures of the iOS part apart
// from other file errors; the constructors are those of the base.
class wyn_ios_exception : public wyn_file_exception {
public:
    using wyn_file_exception::wyn_file_exception;
};

// The overrides with a body here answer with fixed values for things a device's file area does not
// offer. They have to agree with get_flags: a feature added to one needs the matching flag there
// changed too.
class wyn_ios_filesystem : public wyn_filesystem {
public:
    explicit wyn_ios_filesystem(std::shared_ptr<wyn_ios_shortcut_provider> provider);

    void read_directory(const std::string& path, wyn_file_list& out, wyn_call_type call_type,
                        wyn_error_handler& handler, wyn_shell_face* shell) override;
    void make_directory(const std::string& path, wyn_error_handler& handler) override;
    // No current directory is kept: the path asked about is returned as it came, and
    // set_current_dir ignores its argument.
    std::string get_current_dir(const std::string& path, wyn_error_handler&) override
    {
        return path;
    }
    void set_current_dir(const std::string&, wyn_error_handler&) override {}
    void delete_file(const std::string& path, wyn_error_handler& handler) override;
    void rename_file(const std::string& from, const std::string& to,
                     wyn_error_handler& handler) override;
    // Agrees for every path and checks nothing, so a failure can only show up later, through the
    // handler given to unmount_volume.
    bool can_unmount_volume(const std::string&, wyn_error_handler&) override { return true; }
    void unmount_volume(const std::string& path, wyn_error_handler& handler) override;
    std::string get_volume_mount_point(const std::string&, wyn_error_handler&) override
    {
        return {};
    }
    // Leaves the target string untouched; false goes with filesystem_flag_no_link_targets.
    bool parse_link(const std::string&, std::string&, wyn_error_handler&) override
    {
        return false;
    }
    bool is_path_accepted(const std::string& path) override;
    bool is_root_path(const std::string&, bool, std::string&) override { return false; }
    const int* acceptable_attributes() const override;
    std::shared_ptr<wyn_stream> create_stream(const std::string& path, wyn_file_mode mode,
                                              wyn_create_disposition disposition,
                                              wyn_error_handler& handler) override;
    std::shared_ptr<wyn_file> create_file_by_path(const std::string& path,
                                                  wyn_error_handler& handler) override;
    std::string print_attributes(std::uint32_t native) override;
    std::uint32_t convert_attributes(std::uint32_t) override { return 0; }
    // 16, and what a device's file area cannot do: keep attributes and times, mark hidden
    // names, tell what a link points to; failures are offered with abort alone.
    std::uint32_t get_flags() const override
    {
        return 16 | filesystem_flag_no_attributes | filesystem_flag_no_hidden |
               filesystem_flag_no_link_targets | filesystem_flag_abort_only |
               filesystem_flag_no_directory_exists_question |
               filesystem_flag_no_full_path_on_open;
    }
    // Ignores the verb and returns an empty pointer, so a caller has to test the result before
    // using it.
    std::shared_ptr<wyn_file_task> create_task(wyn_verb, const std::string&,
                                               const wyn_properties&,
                                               std::shared_ptr<wyn_progress>,
                                               wyn_error_handler&) override
    {
        return {};
    }
    // Zero goes with get_attribute_property, which refuses every index.
    unsigned get_attributes_count() override { return 0; }
    bool get_attribute_property(unsigned, wyn_attribute_property&) override { return false; }
    bool get_volume_stat(const std::string& path, wyn_volume_stat& out,
                         wyn_error_handler& handler) override;
    // The stat structure is not filled in, so its contents mean nothing after this call.
    bool get_file_stat(const std::string&, wyn_file_stat&, wyn_error_handler&) override
    {
        return false;
    }

    // Splits a full path into the connection of its device and the path on that device, both
    // handed back by reference beside the bool.
    bool get_connection_and_path(const std::string& path,
                                 std::shared_ptr<wyn_ios_device_connection>& record,
                                 std::string& device_path);
    // Takes the pair that get_connection_and_path yields, so a caller that already holds the
    // connection need not resolve the full path again.
    std::shared_ptr<wyn_file> create_file_relative(
        const std::shared_ptr<wyn_ios_device_connection>& record, const std::string& device_path,
        wyn_error_handler& handler);

private:
    // Shared with the places list, where create_plugin registers the same object, so the provider
    // lives as long as either of them holds it.
    std::shared_ptr<wyn_ios_shortcut_provider> provider_;
};

// The modification time of an "st_mtime" value (nanoseconds since 1970), in 64 bits.
bool parse_afc_time(const std::string& value, wyn_time& out);

}  // namespace wyn::ios
