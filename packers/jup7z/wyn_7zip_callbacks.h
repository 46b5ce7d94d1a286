// What the module calls back while it opens or extracts an archive: progress, item results,
// passwords and the output stream of each item.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "packers/jup7z/wyn_7zip_stream.h"
#include "wyn_progress.h"
#include "wyn_time_estimater.h"

namespace wyn::zip {

// Progress, item results and the password, shared by the open and extract callbacks. Every
// method runs inside com_guard: a cancel or any failure of the host's services is kept and
// answers E_ABORT; the caller throws it again with `rethrow_failure` once the module's call
// has returned. The module may call progress and item methods from two threads at once:
// the state is guarded by one mutex.
class wyn_7zip_callback_state {
public:
    wyn_7zip_callback_state(std::shared_ptr<wyn_filesystem> fs,
                            std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler,
                            std::string path);
    ~wyn_7zip_callback_state();

    com::HRESULT set_total(std::uint64_t total);
    com::HRESULT set_completed(const std::uint64_t* value);
    com::HRESULT set_operation_result(std::int32_t result);
    com::HRESULT get_password(com::BSTR* out);
    // A password known before the module asks (the one that opened the archive).
    void preset_password(const std::string& password);
    // The password the user gave, if any.
    bool password_given(std::string& out) const;
    unsigned password_requests() const { return password_requests_; }
    // The user typed a password for this operation (a preset one is known to be right).
    bool password_from_user() const;

    void set_object(const std::string& object, const std::string& caption, unsigned long count);
    void rethrow_failure() { failure_.rethrow_if_any(); }
    bool has_failure() const { return failure_.has_failure(); }
    com::failure_slot& failure() { return failure_; }

    std::shared_ptr<wyn_filesystem> filesystem;
    std::shared_ptr<wyn_progress> progress;
    wyn_error_handler& handler;
    std::string path;

protected:
    // An item failed as a wrong password gives it and the user chose to try again with
    // another one. The default tries nothing again (the answer counts as skip).
    virtual void retry_with_other_password() {}

    mutable std::mutex mutex_;
    std::string current_object_;

private:
    std::uint32_t percent_ = 0;
    std::uint64_t total_ = 0;
    std::shared_ptr<wyn_time_estimater> estimater_;
    bool password_defined_ = false;
    bool password_from_user_ = false;
    // The user chose to try again: later items of the same password join without a question.
    bool retrying_ = false;
    std::string password_;
    unsigned password_requests_ = 0;
    com::failure_slot failure_;
};

// Given to IInArchive::Open; offers no volumes. Counts the password requests, so that a
// failed open after one tells a wrong password from "not this format".
class wyn_7zip_open_callback
    : public com::com_unknown_impl<com::IArchiveOpenCallback, com::ICryptoGetTextPassword>,
      public wyn_7zip_callback_state {
public:
    wyn_7zip_open_callback(std::shared_ptr<wyn_filesystem> fs,
                           std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler,
                           std::string path);

    com::HRESULT SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) override;
    com::HRESULT SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) override;
    com::HRESULT CryptoGetTextPassword(com::BSTR* password) override;
};

// Given to IInArchive::Extract: one output stream for each item to extract.
class wyn_7zip_extract_callback
    : public com::com_unknown_impl<com::IArchiveExtractCallback, com::ICryptoGetTextPassword>,
      public wyn_7zip_callback_state {
public:
    struct wyn_extract_info {
        wyn_time mtime = c_not_a_date_time;
        std::uint32_t flags = 0;
        std::uint32_t posix_mode = 0;
        std::string target;
        // Folder depth of the item inside the archive (0 for an item at its root).
        unsigned depth = 0;
        // The link text an archive stores as a property (tar); others store it as data.
        std::string link_text;
        // A hard link (tar): the item whose data it shares, extracted too.
        std::uint32_t hard_link_of = 0xFFFFFFFF;
    };

    // `host_fs`: the local file system; symbolic links are made only when it is the target.
    static wyn_7zip_extract_callback* create(const wyn_file_list& files,
                                             const std::list<std::string>& targets,
                                             std::shared_ptr<wyn_filesystem> fs,
                                             std::shared_ptr<wyn_filesystem> host_fs,
                                             std::shared_ptr<wyn_progress> progress,
                                             wyn_error_handler& handler, std::string path);

    const std::vector<std::uint32_t>& indices() const { return indices_; }

    com::HRESULT SetTotal(std::uint64_t total) override;
    com::HRESULT SetCompleted(const std::uint64_t* completed) override;
    com::HRESULT GetStream(std::uint32_t index, com::ISequentialOutStream** out,
                           std::int32_t ask_mode) override;
    com::HRESULT PrepareOperation(std::int32_t ask_mode) override;
    com::HRESULT SetOperationResult(std::int32_t result) override;
    com::HRESULT CryptoGetTextPassword(com::BSTR* password) override;

    // After Extract returned: makes the symbolic links that were held back (nothing is ever
    // written through them), then throws what stopped the extraction, if anything did.
    void finish();
    // The targets that were put in place whole.
    std::list<std::string> done_targets() const;
    // The entries (of those given to `create`, with their targets) whose items failed for a
    // wrong password and are to be tried again with a password asked anew.
    std::pair<wyn_file_list, std::list<std::string>> retry_entries(
        const wyn_file_list& files, const std::list<std::string>& targets) const;

protected:
    void retry_with_other_password() override;

private:
    wyn_7zip_extract_callback(std::shared_ptr<wyn_filesystem> fs,
                              std::shared_ptr<wyn_filesystem> host_fs,
                              std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler,
                              std::string path);
    com::HRESULT open_item(std::uint32_t index, com::ISequentialOutStream** out);
    bool check_target(const wyn_extract_info& info);
    void make_parent_folders(const std::string& target);
    void make_link(const std::string& target, const std::string& text, unsigned depth);

    // A hard link is made as a link to its target's extracted file, else as a copy of it.
    void make_hard_link(const std::string& target, const std::string& source);
    // Folders get the archived permission bits once everything below them is written.
    void set_folder_modes();

    struct pending_link {
        std::string target;
        std::string text;
        unsigned depth;
    };
    struct pending_hard_link {
        std::string target;
        std::uint32_t source_index;
    };
    struct pending_folder {
        std::string target;
        std::uint32_t mode;
        wyn_time mtime;
    };

    std::map<std::uint32_t, wyn_extract_info> infos_;
    std::vector<std::uint32_t> indices_;
    bool links_allowed_ = false;
    // Taken once: extracted files get no permission bit it takes away.
    std::uint32_t umask_ = 022;
    // The item the module is working on (from the latest GetStream).
    const wyn_extract_info* current_ = nullptr;
    std::uint32_t current_index_ = 0;
    // Items that failed for a wrong password, to be tried again (`retry_entries`).
    std::set<std::uint32_t> retry_;
    com::com_ptr<wyn_7zip_stream> current_stream_;
    com::com_ptr<wyn_7zip_memory_sink> current_sink_;
    std::vector<pending_link> links_;
    std::vector<pending_hard_link> hard_links_;
    std::vector<pending_folder> folders_;
    // Folders known to exist (made or found) during this extraction.
    std::set<std::string> folders_made_;
    std::list<std::string> done_;
};

// A relative link text that, from an item `depth` folders below the archive root, never
// leaves that root.
bool link_stays_inside(const std::string& text, unsigned depth);

}  // namespace wyn::zip
