// The composites that change the server's state: a folder command run in its parent folder
// (CWD, then MKD, RMD or DELE with the last path component) and the rename (RNFR, RNTO).
#pragma once

#include <memory>
#include <string>

#include "packers/jup_net/wyn_ftp_control.h"
#include "packers/jup_net/wyn_net_url.h"

namespace wyn::net::ftp {

// Runs `first`, then `second` when it completes, then finalizes; the first failure fails the
// composite. A cancel reaches the part that runs.
class wyn_ftp_command_pair : public wyn_ftp_command {
public:
    void set_callback(complete_callback complete, error_callback error) override;
    void do_invoke() override;
    void on_recv(const std::string&) override {}

protected:
    using wyn_ftp_command::wyn_ftp_command;
    void on_cancelled() override;
    // Skipped when it has nothing to do.
    virtual bool needs_first() const { return true; }
    virtual wyn_ftp_command& first_part() = 0;
    virtual wyn_ftp_command& second_part() = 0;
};

template <typename T>
class wyn_ftp_command_in_dir final : public wyn_ftp_command_pair {
public:
    wyn_ftp_command_in_dir(std::shared_ptr<wyn_net_connection> connection,
                           wyn_call_type call_type, std::shared_ptr<wyn_net_progress> progress)
        : wyn_ftp_command_pair(connection, call_type, progress),
          cwd_(std::make_shared<wyn_ftp_command_cwd>(connection, call_nested, progress)),
          command_(std::make_shared<T>(connection, call_nested, progress))
    {
    }
    std::string get_name() const override { return "*INDIR"; }
    bool is_critical() const override { return false; }

    // With `split`, CWD goes to the path's folder and the command names the last component;
    // otherwise the command names the whole path from the current folder.
    void set_path(const std::string& path, bool split)
    {
        if (split) {
            url::split_path(path, &cwd_->directory, &command_->name);
        } else {
            cwd_->directory.clear();
            command_->name = path;
        }
    }

protected:
    bool needs_first() const override { return !cwd_->directory.empty(); }
    wyn_ftp_command& first_part() override { return *cwd_; }
    wyn_ftp_command& second_part() override { return *command_; }

private:
    std::shared_ptr<wyn_ftp_command_cwd> cwd_;
    std::shared_ptr<T> command_;
};

class wyn_ftp_command_rename_file final : public wyn_ftp_command_pair {
public:
    wyn_ftp_command_rename_file(std::shared_ptr<wyn_net_connection> connection,
                                wyn_call_type call_type,
                                std::shared_ptr<wyn_net_progress> progress);
    std::string get_name() const override { return "*RENAME"; }

    void set_paths(const std::string& source, const std::string& target, const std::string&)
    {
        rnfr_->path = source;
        rnto_->path = target;
    }
    // After a failure: whether the server took the source (RNFR) and refused only the target.
    bool source_accepted() const { return rnfr_->get_state() == state_complete; }

protected:
    wyn_ftp_command& first_part() override { return *rnfr_; }
    wyn_ftp_command& second_part() override { return *rnto_; }

private:
    std::shared_ptr<wyn_ftp_command_rnfr> rnfr_;
    std::shared_ptr<wyn_ftp_command_rnto> rnto_;
};

}  // namespace wyn::net::ftp
