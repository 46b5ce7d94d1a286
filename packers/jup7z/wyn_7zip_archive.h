// One opened archive: the module's handler object, the model of its items as folders and
// entries, listings, lookups and extraction.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "packers/jup7z/wyn_7zip_callbacks.h"
#include "packers/jup7z/wyn_7zip_model.h"
#include "wyn_file.h"

namespace wyn::zip {

inline constexpr std::uint32_t c_no_item_index = 0xFFFFFFFF;
inline constexpr std::uint64_t c_max_check_archive_position = 4194304;

class wyn_7zip_archive;

// An entry of an archive. Entries of the model carry no owning archive (the model never keeps
// its own archive in use); entries handed out do, and count as one use of it while they live.
class wyn_7zip_file : public wyn_file {
public:
    wyn_7zip_file(std::shared_ptr<wyn_filesystem> fs, std::string path, std::uint64_t size,
                  std::uint64_t compressed_size, wyn_time time, std::uint32_t flags,
                  std::uint32_t mode, std::uint32_t index,
                  std::shared_ptr<wyn_7zip_archive> archive);
    ~wyn_7zip_file() override;

    // 100 the POSIX mode, 200 the compressed size, 201 the item index, 202 the archive.
    std::any get_property(wyn_property property) override;
    int get_file_type() const override { return file_type_archive; }
    // Folders between the archive's root and the entry.
    unsigned depth() const;
    // The entry's path inside the archive, as the model normalised it.
    std::string item_name() const { return path.substr(name_start); }

    std::uint32_t item_index;
    std::uint64_t compressed_size;
    // False where the format gives the item no packed size of its own (an item of a solid
    // block shares its block's): the item then reports none.
    bool compressed_size_known = true;
    std::shared_ptr<wyn_7zip_archive> archive;
    // Where the path inside the archive begins in `path`.
    std::uint32_t name_start = 0;
    // A symbolic link's target when the archive stores it as a property (tar); for a hard
    // link, the item name of the entry whose data it shares.
    std::string link_text;
    bool hard_link = false;
    // A hard link's target entry, when the archive has it.
    std::uint32_t link_index = 0xFFFFFFFF;
};

// Property 201 of a file, or c_no_item_index.
std::uint32_t get_file_cookie(const std::shared_ptr<wyn_file>& file);
// Property 100 when the file's file system keeps POSIX modes (flag 16), else 0.
std::uint32_t get_posix_attributes(const std::shared_ptr<wyn_file>& file);

// An item name as the model keeps it: no leading "/", no empty, "." or ".." parts.
std::string normalise_item_name(const std::string& name);

// Operations on one archive may come from two threads (a panel listing while a copy
// extracts): the module's handler object serves one operation at a time (the operation
// lock), and listings of a built model take only the short model lock, so a panel never
// waits for an extraction.
class wyn_7zip_archive : public std::enable_shared_from_this<wyn_7zip_archive> {
public:
    wyn_7zip_archive(std::string archive_path, wyn_time time,
                     std::shared_ptr<wyn_filesystem> host_fs,
                     std::shared_ptr<wyn_filesystem> owner_fs,
                     std::shared_ptr<wyn_filesystem> archive_fs,
                     std::shared_ptr<wyn_7zip_archive> parent);
    virtual ~wyn_7zip_archive();

    enum class load_result { loaded, not_this_format, wrong_password, locked, damaged };
    // Opens the archive through the handler object. A cancel of the password question
    // throws (status 1); encrypted headers answer wrong_password for a password the user
    // typed, locked when none was given; an archive of this format that the module cannot
    // read answers damaged. What the module said is wrong with it: `damage()`.
    load_result load(com::com_ptr<com::IInArchive> handler_object, const std::string& format,
                     const std::string& add_extension, std::shared_ptr<wyn_stream> stream,
                     wyn_error_handler& handler);
    // The module's words for what is wrong with the archive (it opened with errors, or
    // would not open as its format); empty for a sound archive.
    const std::string& damage() const { return damage_; }
    // Whether the user has been told of `damage()` (once per opened archive).
    bool damage_told() const { return damage_told_; }
    void set_damage_told() { damage_told_ = true; }
    bool load(com::com_ptr<com::IInArchive> handler_object, const std::string& format,
              const std::string& add_extension, wyn_error_handler& handler);

    void read_archive_content(wyn_error_handler& handler);
    void read_directory(const std::string& path, wyn_file_list& out, wyn_error_handler& handler);
    std::shared_ptr<wyn_file> get_file_by_path(const std::string& path, wyn_error_handler& handler);
    void get_files(wyn_file_list& out);
    // Bytes the model holds (0 before it is built), for the benchmarks.
    std::size_t model_memory() const;
    // Extracts the entries to their targets (paired by position) on `target_fs`. Answers the
    // targets that arrived whole.
    std::list<std::string> extract_files(const wyn_file_list& files,
                                         const std::list<std::string>& targets,
                                         std::shared_ptr<wyn_filesystem> target_fs,
                                         std::shared_ptr<wyn_progress> progress,
                                         wyn_error_handler& handler);

    // Changes: each writes a whole new archive beside the old one and puts it in place only
    // once complete; a failure, refusal or cancel leaves the old archive as it was.
    // Answers the paths of the files that went in (FIFOs, sockets and devices are left out).
    std::list<std::string> append_files(const wyn_file_list& files,
                                        const std::list<std::string>& targets,
                                        std::shared_ptr<wyn_progress> progress,
                                        wyn_error_handler& handler);
    void replace_file(const std::string& source, const std::string& target,
                      std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler);
    void rename_file(const std::string& from, const std::string& to, wyn_error_handler& handler);
    void delete_files(const wyn_file_list& files, std::shared_ptr<wyn_progress> progress,
                      wyn_error_handler& handler);
    void make_directory(const std::string& path, wyn_error_handler& handler);

    // A new archive of the format: nothing is written until the first change.
    void create(com::com_ptr<com::IOutArchive> out_handler, const std::string& format,
                wyn_error_handler& handler);

    void add_ussage_ref() { ++usage_; }
    void release_ussage() { --usage_; }
    bool is_unused() const { return usage_ == 0; }
    void close();

    const std::string& get_prefix() const { return format_; }
    const std::string& get_archive_path() const { return archive_path_; }
    std::string get_root_path() const;
    std::uint64_t get_files_size() const { return total_size_; }
    std::uint64_t get_files_compressed_size() const { return total_compressed_size_; }
    wyn_time get_time() const { return time_; }
    void set_password(bool enabled, const std::string& password);
    void set_volume_size(bool enabled, std::uint64_t size);

private:
    void build_model(wyn_error_handler& handler);
    // Opens the archive again after an update; failures are logged, not reported, and leave
    // the archive to be opened afresh.
    void reload(wyn_error_handler& handler);
    // The entries a plan starts from (loads the model first).
    wyn_file_list current_entries(wyn_error_handler& handler);
    // Writes the archive the plan describes and puts it in place of the old one; takes the
    // callback's reference.
    void process_update(class wyn_7zip_update_callback* callback, std::uint32_t count,
                        wyn_error_handler& handler);
    // Runs the module's rewrite into `stream` and commits it; throws on any failure (the
    // stream is then dropped uncommitted).
    void write_update(com::IOutArchive* out, std::shared_ptr<wyn_stream> stream,
                      std::uint32_t count, class wyn_7zip_update_callback* callback,
                      const std::string& target, wyn_error_handler& handler);
    // The three ways of putting the new archive in place: a staged local write, one rewrite
    // of the parent archive, or a file beside the old one on another file system.
    void update_local(com::IOutArchive* out, std::uint32_t count,
                      wyn_7zip_update_callback* callback, wyn_error_handler& handler);
    void update_nested(com::IOutArchive* out, std::uint32_t count,
                       wyn_7zip_update_callback* callback, wyn_error_handler& handler);
    void update_beside(com::IOutArchive* out, std::uint32_t count,
                       wyn_7zip_update_callback* callback, wyn_error_handler& handler);
    // The entry of a node of the model, whose path inside the archive is `name`.
    std::shared_ptr<wyn_7zip_file> make_entry(const wyn_7zip_model& model,
                                              wyn_7zip_model::node_id id, std::string name,
                                              std::shared_ptr<wyn_7zip_archive> owner);
    std::shared_ptr<wyn_7zip_file> make_entry(const std::string& name, std::uint64_t size,
                                              std::uint64_t packed, wyn_time time,
                                              std::uint32_t flags, std::uint32_t mode,
                                              std::uint32_t index,
                                              std::shared_ptr<wyn_7zip_archive> owner);
    std::shared_ptr<wyn_file> copy_entry(const std::shared_ptr<wyn_file>& entry);
    std::string nameless_item_name(const std::string& extension) const;
    // The file system the archive file lies in.
    std::shared_ptr<wyn_filesystem> owner_fs() const;

    const std::string archive_path_;
    std::string format_;
    std::string add_extension_;
    const wyn_time time_;
    std::shared_ptr<wyn_filesystem> host_fs_;
    // The file system the archive file lies in; empty for an archive inside an archive, whose
    // owner is the archive file system itself: that one keeps this archive in its cache, and
    // holding it here too would keep both, and its private folder, past the program's end.
    std::shared_ptr<wyn_filesystem> owner_fs_;
    std::weak_ptr<wyn_filesystem> archive_fs_;
    // Guards model_ and loaded_.
    mutable std::mutex lock_;
    // One operation of the handler object at a time.
    std::recursive_mutex operation_lock_;
    // The items and folders; entries are made from it when handed out.
    std::shared_ptr<const wyn_7zip_model> model_;
    std::atomic<std::uint64_t> total_size_{0};
    std::atomic<std::uint64_t> total_compressed_size_{0};
    bool loaded_ = false;
    bool opened_ = false;
    std::atomic<int> usage_{0};
    com::com_ptr<com::IInArchive> in_handler_;
    // Only for a new archive, until its first rewrite has made it an existing one.
    com::com_ptr<com::IOutArchive> out_handler_;
    com::com_ptr<wyn_7zip_stream> in_stream_;
    std::shared_ptr<wyn_7zip_archive> parent_;
    bool password_enabled_ = false;
    std::string password_;
    bool volume_size_enabled_ = false;
    std::uint64_t volume_size_ = 0;
    // The password that opened encrypted headers; offered again when extracting.
    bool open_password_known_ = false;
    std::string damage_;
    bool damage_told_ = false;
    std::string open_password_;
};

}  // namespace wyn::zip
