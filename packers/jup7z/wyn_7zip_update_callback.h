// What the module asks while it writes a new archive: the plan of items (kept, renamed or
// new), their properties, the data of new items and the password.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "packers/jup7z/wyn_7zip_callbacks.h"
#include "wyn_file.h"

namespace wyn::zip {

class wyn_7zip_update_callback
    : public com::com_unknown_impl<com::IArchiveUpdateCallback, com::ICryptoGetTextPassword,
                                   com::ICryptoGetTextPassword2>,
      public wyn_7zip_callback_state {
public:
    enum : std::uint32_t { kind_keep = 0, kind_new_properties = 1, kind_new_data = 2 };

    // One item of the new archive.
    struct wyn_7zip_update_info {
        explicit wyn_7zip_update_info(std::uint32_t index) : index_in_archive(index) {}
        std::uint32_t index_in_archive;
        std::uint32_t kind = kind_keep;
        wyn_time mtime = c_not_a_date_time;
        wyn_time ctime = c_not_a_date_time;
        std::uint64_t size = 0;
        // Relative to the archive's root, never with a leading "/".
        std::string path;
        std::uint32_t flags = 0;
        std::uint32_t posix_mode = 0;
        std::string source_path;
        std::shared_ptr<wyn_filesystem> source_fs;
    };
    using item_list = std::vector<std::shared_ptr<wyn_7zip_update_info>>;

    // Each factory answers a callback holding one reference for the caller, and sets `count`
    // to the number of items of the plan. `base` is the archive's root ("zip:/" and the
    // archive's path); entry and target paths are full paths under it. A target that does
    // not name a sound path under the root throws status 1001.
    static wyn_7zip_update_callback* create_append(
        const std::string& base, const wyn_file_list& archive_entries,
        const wyn_file_list& new_files, const std::list<std::string>& targets,
        std::uint32_t& count, std::shared_ptr<wyn_filesystem> fs,
        std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler);
    static wyn_7zip_update_callback* create_replace(
        const std::string& base, const wyn_file_list& archive_entries,
        const std::string& source_path, const std::string& target, std::uint32_t& count,
        std::shared_ptr<wyn_filesystem> fs, std::shared_ptr<wyn_progress> progress,
        wyn_error_handler& handler);
    static wyn_7zip_update_callback* create_rename(
        const std::string& base, const wyn_file_list& archive_entries,
        const std::string& old_path, const std::string& new_path, std::uint32_t& count,
        std::shared_ptr<wyn_filesystem> fs, std::shared_ptr<wyn_progress> progress,
        wyn_error_handler& handler);
    static wyn_7zip_update_callback* create_delete(
        const std::string& base, const wyn_file_list& archive_entries,
        const wyn_file_list& deleted, std::uint32_t& count, std::shared_ptr<wyn_filesystem> fs,
        std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler);
    // Asks when the folder exists; answers no callback when the user chose ignore.
    static wyn_7zip_update_callback* create_make_dir(
        const std::string& base, const wyn_file_list& archive_entries,
        const std::string& dir_path, std::uint32_t& count, std::shared_ptr<wyn_filesystem> fs,
        std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler);

    // The part of `full` below `base`, compared after the format prefix (so "gz:/a.gz/f"
    // lies under "gzip:/a.gz"); empty when `full` is the base or lies elsewhere.
    static std::string get_relative_path(const std::string& full, const std::string& base);

    void set_volume_size(std::uint64_t size);
    const item_list& plan() const { return items_; }

    com::HRESULT SetTotal(std::uint64_t total) override;
    com::HRESULT SetCompleted(const std::uint64_t* completed) override;
    com::HRESULT GetUpdateItemInfo(std::uint32_t index, std::int32_t* new_data,
                                   std::int32_t* new_properties,
                                   std::uint32_t* index_in_archive) override;
    com::HRESULT GetProperty(std::uint32_t index, com::PROPID id,
                             com::PROPVARIANT* value) override;
    com::HRESULT GetStream(std::uint32_t index, com::ISequentialInStream** in) override;
    com::HRESULT SetOperationResult(std::int32_t result) override;
    com::HRESULT CryptoGetTextPassword(com::BSTR* password) override;
    com::HRESULT CryptoGetTextPassword2(std::int32_t* defined, com::BSTR* password) override;

private:
    wyn_7zip_update_callback(std::shared_ptr<wyn_filesystem> fs,
                             std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler,
                             std::string path);

    item_list items_;
    bool volumes_ = false;
    std::uint64_t volume_size_ = 0;
};

}  // namespace wyn::zip
