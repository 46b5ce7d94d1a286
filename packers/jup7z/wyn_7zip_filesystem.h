// The file system of archives: format registry, archive cache, listings, entries and
// streams over entries.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "packers/jup7z/wyn_7zip_archive.h"
#include "packers/jup7z/wyn_7zip_module.h"
#include "packers/jup7z/wyn_7zip_temp.h"

namespace wyn::zip {

// Whether the format is one the program opens by extension (the others only with "open
// deep").
bool is_packer_enabled(const std::string& name);

// Counts operations in progress; on_idle sweeps nothing while it is not zero.
class wyn_7zip_ussage_counter {
public:
    class scope {
    public:
        explicit scope(wyn_7zip_ussage_counter& counter) : counter_(counter) { ++counter_.count_; }
        ~scope() { --counter_.count_; }
        scope(const scope&) = delete;
        scope& operator=(const scope&) = delete;

    private:
        wyn_7zip_ussage_counter& counter_;
    };
    bool busy() const { return count_ != 0; }
    // For objects that count themselves in while they live (tasks).
    void enter() { ++count_; }
    void leave() { --count_; }

private:
    std::atomic<int> count_{0};
};

// Archive paths: the format's name, ":/", the full path of the archive file (in the local
// file system, or an entry path of another archive), then the path inside the archive.
class wyn_7zip_filesystem : public wyn_filesystem {
public:
    struct wyn_7zip_format_info {
        com::GUID clsid{};
        std::vector<std::string> extensions;
        std::vector<std::string> add_extensions;
        std::string name;
        std::shared_ptr<wyn_7zip_lazy_client> client;
        bool enabled = false;
    };
    using format_ptr = std::shared_ptr<wyn_7zip_format_info>;

    // Loads the 7-Zip module (see find_module_path) to read its formats, and unloads it
    // until an archive needs it; throws when it cannot be used.
    explicit wyn_7zip_filesystem(std::shared_ptr<wyn_filesystem> host_fs);
    ~wyn_7zip_filesystem() override;

    void read_directory(const std::string& path, wyn_file_list& out, wyn_call_type call_type,
                        wyn_error_handler& handler, wyn_shell_face* shell) override;
    void make_directory(const std::string& path, wyn_error_handler& handler) override;
    std::string get_current_dir(const std::string& path, wyn_error_handler& handler) override;
    void set_current_dir(const std::string& path, wyn_error_handler& handler) override;
    void delete_file(const std::string& path, wyn_error_handler& handler) override;
    void rename_file(const std::string& from, const std::string& to,
                     wyn_error_handler& handler) override;
    bool can_unmount_volume(const std::string&, wyn_error_handler&) override { return false; }
    void unmount_volume(const std::string&, wyn_error_handler&) override {}
    std::string get_volume_mount_point(const std::string&, wyn_error_handler&) override
    {
        return {};
    }
    bool parse_link(const std::string&, std::string&, wyn_error_handler&) override { return false; }
    bool is_path_accepted(const std::string& path) override;
    bool is_root_path(const std::string& path, bool deep, std::string& root) override;
    const int* acceptable_attributes() const override;
    // Every stream is one of the temporary store: an entry opened for reading is extracted
    // there once.
    std::shared_ptr<wyn_stream> create_stream(const std::string& path, wyn_file_mode mode,
                                              wyn_create_disposition disposition,
                                              wyn_error_handler& handler) override;
    std::shared_ptr<wyn_file> create_file_by_path(const std::string& path,
                                                  wyn_error_handler& handler) override;
    std::string print_attributes(std::uint32_t attributes) override;
    std::uint32_t convert_attributes(std::uint32_t) override { return 0; }
    std::uint32_t get_flags() const override { return 31; }
    std::shared_ptr<wyn_file_task> create_task(wyn_verb verb, const std::string& path,
                                               const wyn_properties& properties,
                                               std::shared_ptr<wyn_progress> progress,
                                               wyn_error_handler& handler) override;
    void on_idle() override;
    unsigned get_attributes_count() override { return 0; }
    bool get_attribute_property(unsigned, wyn_attribute_property&) override { return false; }
    bool get_volume_stat(const std::string& path, wyn_volume_stat& out,
                         wyn_error_handler& handler) override;
    bool get_file_stat(const std::string& path, wyn_file_stat& out,
                       wyn_error_handler& handler) override;

    std::shared_ptr<wyn_7zip_archive> process_archive_path(const std::string& path, bool force,
                                                           wyn_error_handler& handler);
    // Why `open_archive` gave nothing for a file that is an archive all the same.
    struct open_refusal {
        // Encrypted names and no password given (the handler asks nobody).
        bool locked = false;
        // The archive's format (by its extension) could not read it.
        bool damaged = false;
        // The format that knows the file, as a path prefix names it.
        std::string format;
    };
    // The archive of `file`, opened once and kept. A wrong password for encrypted names is
    // said ("Wrong password", the archive named: retry, skip, abort) and asked again; an
    // archive its format cannot read, or reads only in part, is said to be damaged with the
    // module's words (abort; for a part, ignore shows what can be read). `silent_error_handler`
    // is told nothing: the question waits for a handler that asks the user.
    std::shared_ptr<wyn_7zip_archive> open_archive(const std::shared_ptr<wyn_file>& file,
                                                   bool force,
                                                   std::shared_ptr<wyn_7zip_archive> parent,
                                                   wyn_error_handler& handler,
                                                   open_refusal* refusal = nullptr);
    // Drops `archive` from the cache when it is the one cached for `path`.
    void forget_archive(const std::string& path, const wyn_7zip_archive* archive);
    format_ptr find_format_by_name(const std::string& name) const;
    // The format a pack command's prefix names ("zip:", "7z:", "gz:", "tar:"), or empty.
    format_ptr find_format_by_packer_type(wyn_packer_type type) const;
    // The format the extension map holds for `ext` (letter case ignored), or empty.
    format_ptr find_format_by_extension(const std::string& ext) const;
    const std::vector<format_ptr>& formats() const { return formats_; }
    const std::shared_ptr<wyn_7zip_temp>& temp() const { return temp_; }
    const std::shared_ptr<wyn_filesystem>& host_fs() const { return host_fs_; }

private:
    struct nocase_less {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    void load_formats(const std::string& module_path);
    void load_codecs(const std::string& name);
    std::shared_ptr<wyn_7zip_archive> create_archive(const std::string& path,
                                                     wyn_error_handler& handler);
    // The cached archive the host part `host` lies in, when its file is still there.
    std::shared_ptr<wyn_7zip_archive> cached_archive_of(const std::string& host);
    // The archive of a found file (none for a folder), nested in the file's archive if any.
    std::shared_ptr<wyn_7zip_archive> archive_of_file(const std::shared_ptr<wyn_file>& file,
                                                      bool force, wyn_error_handler& handler,
                                                      open_refusal* refusal = nullptr);
    enum class attempt { opened, failed, stop, locked, damaged };
    // Says that the archive is damaged; true when the user chose to see what can be read.
    bool tell_damage(const std::string& path, const std::string& damage, bool readable,
                     wyn_error_handler& handler);
    attempt try_format(const format_ptr& format, const std::string& add_extension,
                       const std::shared_ptr<wyn_file>& file, std::shared_ptr<wyn_stream>& stream,
                       const std::shared_ptr<wyn_7zip_archive>& archive, bool codecs,
                       wyn_error_handler& handler);

    std::shared_ptr<wyn_filesystem> host_fs_;
    std::map<std::string, format_ptr, nocase_less> extension_map_;
    std::vector<format_ptr> formats_;
    std::shared_ptr<wyn_7zip_temp> temp_;
    wyn_7zip_ussage_counter busy_;
    std::mutex current_dir_mutex_;
    std::string current_dir_;
    // Serialises "extract into the store, then open the stream" of entries.
    std::recursive_mutex extract_mutex_;
    // Released first on destruction: the archives hold objects of the module.
    std::mutex cache_mutex_;
    std::map<std::string, std::shared_ptr<wyn_7zip_archive>> cache_;
};

}  // namespace wyn::zip
