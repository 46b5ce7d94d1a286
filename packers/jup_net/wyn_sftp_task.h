// The SFTP session's file tasks: downloads and uploads file by file through streams (the
// remote side an SFTP stream), and deletion of remote trees, contents before their folder.
// Every failure goes to the task's handler (abort ends `run`); a transfer confirms only the
// items that arrived whole.
#pragma once

#include <list>
#include <set>
#include <memory>
#include <string>
#include <utility>

#include "packers/jup_net/wyn_net_progress.h"
#include "wyn_file.h"
#include "wyn_time_estimater.h"

namespace wyn::net::ssh {

class wyn_sftp_session;
class wyn_sftp_command;

class wyn_sftp_task : public wyn_file_task {
public:
    wyn_sftp_task(std::shared_ptr<wyn_sftp_session> session, std::string path,
                  std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler);
    ~wyn_sftp_task() override;

    void add(std::shared_ptr<wyn_file> file, const std::string& target) override;
    void on_complete();

protected:
    // Runs a command on the session's queue and waits for it; 0 or the network status.
    int run_sync(const std::shared_ptr<wyn_sftp_command>& command);
    // Offers a failed command; abort throws. False for skip.
    void offer(int status, wyn_error_place place, const std::string& path,
               const char* operation) const;
    // The task's folder, listed again.
    void relist();

    std::shared_ptr<wyn_sftp_session> session_;
    wyn_error_handler& handler_;
    std::shared_ptr<wyn_progress> progress_;
    std::shared_ptr<wyn_net_progress> sink_;
    std::string path_;
    std::list<std::pair<std::shared_ptr<wyn_file>, std::string>> items_;
};

class wyn_sftp_transfer_task final : public wyn_sftp_task {
public:
    wyn_sftp_transfer_task(std::shared_ptr<wyn_sftp_session> session, std::string path,
                           std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler,
                           bool download);

    void run() override;
    std::list<std::string> transferred() const override { return transferred_; }

private:
    bool make_folder(const std::string& target);
    bool copy_file(const std::shared_ptr<wyn_file>& file, const std::string& target,
                   std::uint64_t done_before);
    void show(std::uint64_t done);

    bool download_;
    std::uint64_t total_ = 1;
    wyn_time_estimater estimater_;
    std::list<std::string> transferred_;
    // The process's umask when the run began: a downloaded file gets no bit it takes away.
    std::uint32_t umask_ = 022;
};

class wyn_sftp_delete_task final : public wyn_sftp_task {
public:
    using wyn_sftp_task::wyn_sftp_task;

    void run() override;

private:
    // Appends the file, after everything below it when it is a folder; paths in `seen` are
    // passed over.
    void scan_directories(const std::shared_ptr<wyn_file>& file, wyn_file_list& list,
                          std::set<std::string>& seen);
    void delete_file(const std::shared_ptr<wyn_file>& file);
};

}  // namespace wyn::net::ssh
