// The FTP session's file tasks: download and upload file by file, one FTP command each, and
// the deletion of remote trees, contents before their folder. Every failed item is offered to
// the task's handler (abort ends `run`, skip goes on); a transfer confirms only the items that
// arrived whole, and never leaves a partial file behind: a download writes through a staged
// local stream that is committed only after a complete transfer, an upload replaces an
// existing file only once the new one is complete under a temporary name.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "packers/jup_net/wyn_net_defs.h"
#include "packers/jup_net/wyn_net_progress.h"
#include "wyn_file.h"
#include "wyn_time_estimater.h"

namespace wyn::net {
class wyn_net_command;
}

namespace wyn::net::ftp {

class wyn_ftp_session;

// Folders below a deleted folder deeper than this are not entered; the scan reports them.
inline constexpr unsigned c_ftp_delete_depth_limit = 256;

// The handler the task's streams keep. On the task's own thread it asks the task's handler;
// on any other thread (the reactor, where a transfer writes and reads) it answers abort, so
// the stream throws and the transfer ends; the task offers that failure on its own thread.
class wyn_ftp_task_error_handler final : public wyn_error_handler {
public:
    explicit wyn_ftp_task_error_handler(wyn_error_handler& handler) : handler_(handler) {}
    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override;
    // The thread whose questions go to the task's handler.
    void set_owner(std::thread::id owner) { owner_ = owner; }

private:
    wyn_error_handler& handler_;
    std::thread::id owner_;
};

class wyn_ftp_task : public wyn_file_task {
public:
    wyn_ftp_task(std::shared_ptr<wyn_ftp_session> session, std::shared_ptr<wyn_progress> progress,
                 wyn_error_handler& handler, std::string path);
    ~wyn_ftp_task() override;

    void add(std::shared_ptr<wyn_file> file, const std::string& target) override;
    void on_complete();
    void on_error(const wyn_net_result& result);

protected:
    // Runs `command` on the session's queue and waits for it: success, the command's
    // failure, or canceled. With `quiet_sink` the command is not stopped by a cancel (the
    // clean-up after one).
    wyn_net_result run_command(const std::shared_ptr<wyn_net_command>& command,
                               const std::string& from);
    // The task's commands report to this sink, which the user's cancel stops.
    const std::shared_ptr<wyn_net_progress>& sink() const { return sink_; }
    // For the clean-up after a cancel: a sink that is never cancelled.
    const std::shared_ptr<wyn_net_progress>& cleanup_sink() const { return cleanup_sink_; }
    // Throws the host's break exception when the user has cancelled.
    void check_cancel();
    // Offers a failed item (the session's status for `result`, place network task) with
    // abort, skip, skip all; abort throws.
    void offer(const wyn_net_result& result, const std::string& path);
    // Offers a failed upload of `target` (the server's file): a broken transfer is a write
    // fault on the server's side.
    void offer_upload(const wyn_net_result& result, const std::string& target);
    void offer(const wyn_file_exception& e);
    // Offers a failure a transfer kept (a host exception); a cancel throws.
    void offer(const std::exception_ptr& failure, const std::string& path);
    // Drops the cached listings of `folders` (server paths) and tells the host they changed.
    void notify_changed(const std::set<std::string>& folders);
    // The entries of the server's folder `folder`; empty when it cannot be listed.
    std::optional<wyn_file_list> list_folder(const std::string& folder);
    // Deletes the server's file `remote` (DELE in its folder); false when refused.
    bool remove_remote_file(const std::string& remote, bool cleanup);
    // Deletes an upload's staged file; one that stays (the connection is gone) is recorded
    // for the server's next session.
    void remove_staged_file(const std::string& remote);
    // Call at the start of `run`.
    void begin_run();

    std::shared_ptr<wyn_ftp_session> session_;
    wyn_ftp_task_error_handler handler_;
    std::shared_ptr<wyn_progress> progress_;
    std::list<std::pair<std::shared_ptr<wyn_file>, std::string>> items_;
    unsigned last_percent_ = 0;
    // The task's folder: a URL on the server.
    std::string path_;

private:
    std::shared_ptr<wyn_net_progress> sink_;
    std::shared_ptr<wyn_net_progress> cleanup_sink_;
};

// Download and upload: the items in the order added, folders before what they hold.
class wyn_ftp_transfer_task : public wyn_ftp_task {
public:
    using wyn_ftp_task::wyn_ftp_task;
    std::list<std::string> transferred() const override { return transferred_; }

protected:
    // Sums the sizes of the files and starts the estimater.
    void start_figures();
    // Caption for the item `index` (0-based) with the progress and the details.
    void show_item(const std::string& action, const std::string& target, std::size_t index,
                   bool upload);
    void show(std::uint64_t done);

    std::uint64_t total_ = 1;
    std::uint64_t done_ = 0;
    wyn_time_estimater estimater_;
    std::list<std::string> transferred_;
};

class wyn_ftp_download_task final : public wyn_ftp_transfer_task {
public:
    using wyn_ftp_transfer_task::wyn_ftp_transfer_task;
    void run() override;

private:
    bool make_folder(const std::string& target);
    bool download_file(const std::shared_ptr<wyn_file>& file, const std::string& target);
};

class wyn_ftp_upload_task final : public wyn_ftp_transfer_task {
public:
    using wyn_ftp_transfer_task::wyn_ftp_transfer_task;
    void run() override;

private:
    void upload_items(std::set<std::string>& changed);
    bool make_folder(const std::shared_ptr<wyn_file>& file, const std::string& target);
    bool upload_file(const std::shared_ptr<wyn_file>& file, const std::string& target);
    // Moves the complete temporary file onto the name of the file it replaces.
    bool replace(const std::string& temporary, const std::string& remote,
                 const std::string& target);
    // Gives the complete temporary file the new file's name.
    bool rename_new(const std::string& temporary, const std::string& remote,
                    const std::string& target);
    bool rename_remote(const std::string& from, const std::string& to, bool& source_taken);
    // The entry `name` of the server's folder `folder`, from one listing per folder per run;
    // nothing when there is none. False when the folder cannot be listed.
    bool find_entry(const std::string& folder, const std::string& name,
                    std::optional<std::uint32_t>& flags, const std::string& item);
    std::string temporary_name(const std::string& folder, const std::string& name);

    // Folder (server path) -> names in it with their flags.
    std::map<std::string, std::map<std::string, std::uint32_t>> listings_;
};

class wyn_ftp_delete_task final : public wyn_ftp_task {
public:
    using wyn_ftp_task::wyn_ftp_task;
    void run() override;

private:
    // Appends the items, each folder after everything below it, walking without recursion;
    // a folder that cannot be listed (or lies too deep) is left with every folder above it.
    void scan_directories(wyn_file_list& list);
    bool delete_entry(const std::shared_ptr<wyn_file>& file);
};

}  // namespace wyn::net::ftp
