// The local file system: every absolute path of this machine.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/posix/wyn_desktop_volume_services.h"
#include "wyn_file.h"

namespace wyn::posix {

// Lists, examines and changes local entries through POSIX calls; every failure is offered to
// the caller's handler as a `wyn_posix_file_exception` and the operation acts on the answer.
// Any thread may call any operation. The object holds only what the desktop installs (volume
// ejector, file-kind provider) and the file system's own current directory, each behind a
// lock: the process's working directory is never changed.
class wyn_posix_filesystem : public wyn_filesystem {
public:
    wyn_posix_filesystem();

    void read_directory(const std::string& path, wyn_file_list& out, wyn_call_type call_type,
                        wyn_error_handler& handler, wyn_shell_face* shell) override;
    // An existing directory is offered with overwrite among the answers (overwrite accepts
    // it); an existing entry of another kind is a failure that overwrite cannot answer.
    void make_directory(const std::string& path, wyn_error_handler& handler) override;
    // A non-empty `path` comes back unchanged; an empty one gives the current directory of
    // this file system (at first the process's working directory).
    std::string get_current_dir(const std::string& path, wyn_error_handler& handler) override;
    // Checks that `path` is a directory one can enter and remembers it; no chdir.
    void set_current_dir(const std::string& path, wyn_error_handler& handler) override;
    void delete_file(const std::string& path, wyn_error_handler& handler) override;
    // Never replaces an existing target without the overwrite answer; a rename that only
    // changes the letter case of the same file needs no answer.
    void rename_file(const std::string& from, const std::string& to,
                     wyn_error_handler& handler) override;
    bool can_unmount_volume(const std::string& path, wyn_error_handler& handler) override;
    // Unmounts (removable media: ejects) through the installed ejector; a refusal is
    // offered to the handler.
    void unmount_volume(const std::string& path, wyn_error_handler& handler) override;
    std::string get_volume_mount_point(const std::string& path,
                                       wyn_error_handler& handler) override;
    bool parse_link(const std::string& path, std::string& target,
                    wyn_error_handler& handler) override;
    bool is_path_accepted(const std::string& path) override;
    std::shared_ptr<wyn_stream> create_stream(const std::string& path, wyn_file_mode mode,
                                              wyn_create_disposition disposition,
                                              wyn_error_handler& handler) override;
    // Made with the hinted mode where the folder has no default ACL and the file-creation
    // mask takes none of its bits.
    std::shared_ptr<wyn_stream> create_new_file(const std::string& path,
                                                const wyn_new_file_hints& hints,
                                                wyn_error_handler& handler) override;
    std::uint32_t exact_new_file_modes(const std::string& folder) override;
    // Every object of the local file system holds the same entries.
    bool is_same_filesystem(const wyn_filesystem& other) const override;
    // The same device and inode, so links and bind mounts are seen through.
    bool is_same_entry(const std::string& a, const std::string& b) override;
    // Links, pipes, sockets and device nodes.
    bool copies_as_entry(const wyn_file& entry) const override;
    bool copy_as_entry(const wyn_file& entry, const std::string& target,
                       wyn_error_handler& handler) override;
    bool copies_side_by_side() const override { return true; }
    std::unique_ptr<wyn_tree_delete> create_tree_delete(wyn_error_handler& handler) override;
    // Names and kinds from the directory alone (the kernel's entry types): no entry is
    // examined unless the directory does not tell its kind.
    void list_names(const std::string& path, std::vector<wyn_listed_name>& out,
                    wyn_error_handler& handler) override;
    std::string entry_identity(const std::string& path) override;
    // Regular files, and links to them.
    bool has_contents(const wyn_file& entry) override;
    // A few where the disk does not spin (or there is no disk: memory, the network).
    unsigned parallel_reads(const std::string& path) override;
    std::shared_ptr<wyn_stream> open_listed_file(const std::string& path,
                                                 wyn_error_handler& handler) override;
    std::shared_ptr<wyn_file> create_file_by_path(const std::string& path,
                                                  wyn_error_handler& handler) override;
    std::string print_attributes(std::uint32_t native) override;
    std::uint32_t convert_attributes(std::uint32_t file_flags) override;
    std::uint32_t get_flags() const override { return 16; }
    unsigned get_attributes_count() override { return 9; }
    bool get_attribute_property(unsigned key, wyn_attribute_property& out) override;
    // Free bytes are those available to an unprivileged user.
    bool get_volume_stat(const std::string& path, wyn_volume_stat& out,
                         wyn_error_handler& handler) override;
    bool get_file_stat(const std::string& path, wyn_file_stat& out,
                       wyn_error_handler& handler) override;

    // Installed by the program's entry; empty: unmounting answers "not implemented".
    void set_volume_ejector(std::shared_ptr<wyn_volume_ejector> ejector);
    // Installed by the program's entry; empty: kinds are a plain "Folder" or "Document".
    void set_file_kind_provider(std::shared_ptr<wyn_file_kind_provider> provider);

private:
    std::shared_ptr<wyn_volume_ejector> ejector() const;
    std::shared_ptr<wyn_file_kind_provider> kind_provider() const;

    mutable std::mutex mutex_;
    std::shared_ptr<wyn_volume_ejector> ejector_;
    std::shared_ptr<wyn_file_kind_provider> kind_provider_;
    std::string current_dir_;
};

}  // namespace wyn::posix
