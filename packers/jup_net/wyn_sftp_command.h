// The SFTP client's commands: each runs one request, or a chain of them, on the session's
// SFTP connection and ends complete or failed. Every refusal of the server fails the command.
#pragma once

#include <boost/system/error_code.hpp>

#include <map>
#include <memory>
#include <string>

#include "packers/jup_net/wyn_net_command.h"
#include "packers/jup_net/wyn_ssh_connection.h"
#include "wyn_file.h"
#include "wyn_net_faces.h"

namespace wyn::net::ssh {

// The network status of a connection's error code: EACCES login_error, ENOTCONN
// error_connecting, ECONNRESET error_reading, EOPNOTSUPP error_unsupported, EFAULT
// unexpected_data, anything else error_generic.
wyn_net_status ssh_status_of(const boost::system::error_code& code);

class wyn_ssh_command : public wyn_net_command {
public:
    using wyn_net_command::wyn_net_command;

    void on_recv(const std::string& data) override;
    // Success finalizes; a failure goes to the error callback with its network status.
    void on_complete(const boost::system::error_code& code);

protected:
    wyn_sftp_connection& sftp_connection() const;
    // The completion of one connection request: keeps the command alive until it has run.
    ssh_completion completion();
};

class wyn_sftp_command : public wyn_ssh_command {
public:
    using wyn_ssh_command::wyn_ssh_command;

    void set_path(const std::string& path) { path_ = path; }
    // The session's form: the full remote path.
    void set_path(const std::string& path, bool) { path_ = path; }
    void set_folder(const std::string& folder) { path_ = folder; }
    const std::string& get_path() const { return path_; }
    const std::string& get_folder() const { return path_; }

protected:
    // "NAME: path = "PATH"" above threshold 2.
    void log_path() const;

    std::string path_;
};

class wyn_ssh_command_authorize final : public wyn_ssh_command {
public:
    using wyn_ssh_command::wyn_ssh_command;

    std::string get_name() const override { return "*SSH/AUTH"; }
    void do_invoke() override;

    std::string user;
    std::string password;
};

class wyn_ssh_command_open final : public wyn_ssh_command {
public:
    using wyn_ssh_command::wyn_ssh_command;

    std::string get_name() const override { return "*SSH_OPEN"; }
    void do_invoke() override;
};

// The start folder: the server's root, without asking the server.
class wyn_sftp_command_pwd final : public wyn_sftp_command {
public:
    using wyn_sftp_command::wyn_sftp_command;

    std::string get_name() const override { return "SSH_PWD"; }
    void do_invoke() override;
    const std::string& get_resolved() const { return resolved_; }

private:
    std::string resolved_;
};

// Authorize, open the SFTP channel, take the start folder; the first failure ends it.
template <typename pwd_command>
class wyn_ssh_command_login final : public wyn_ssh_command {
public:
    wyn_ssh_command_login(std::shared_ptr<wyn_net_connection> connection, wyn_call_type call_type,
                          std::shared_ptr<wyn_net_progress> progress);

    std::string get_name() const override { return "*SSH/LOGIN"; }
    void set_callback(complete_callback complete, error_callback error) override;
    void do_invoke() override;

    void set_user(const std::string& user) { authorize_->user = user; }
    void set_password(const std::string& password) { authorize_->password = password; }
    // The resolved start folder, "/" when there is none.
    std::string get_initial_path() const;

private:
    std::shared_ptr<wyn_ssh_command_authorize> authorize_;
    std::shared_ptr<wyn_ssh_command_open> open_;
    std::shared_ptr<pwd_command> pwd_;
};

extern template class wyn_ssh_command_login<wyn_sftp_command_pwd>;

// Changes the connection's current folder; no server request.
class wyn_sftp_command_cwd final : public wyn_sftp_command {
public:
    using wyn_sftp_command::wyn_sftp_command;

    std::string get_name() const override { return "SFTP/CD"; }
    void do_invoke() override;
};

class wyn_sftp_command_make_dir final : public wyn_sftp_command {
public:
    using wyn_sftp_command::wyn_sftp_command;

    std::string get_name() const override { return "SFTP/MKDIR"; }
    void do_invoke() override;
};

class wyn_sftp_command_del_dir final : public wyn_sftp_command {
public:
    using wyn_sftp_command::wyn_sftp_command;

    std::string get_name() const override { return "SFTP/RMDIR"; }
    void do_invoke() override;
};

class wyn_sftp_command_del_file final : public wyn_sftp_command {
public:
    using wyn_sftp_command::wyn_sftp_command;

    std::string get_name() const override { return "SFTP/RM"; }
    void do_invoke() override;
};

class wyn_sftp_command_rename_file final : public wyn_sftp_command {
public:
    using wyn_sftp_command::wyn_sftp_command;

    std::string get_name() const override { return "SFTP/RENAME"; }
    void do_invoke() override;
    void set_paths(const std::string& from, const std::string& to, const std::string&)
    {
        path_ = from;
        new_path = to;
    }

    std::string new_path;
};

// Lists a folder: opens it, reads every entry, then the file-system statistics (whose
// failure leaves them at zero). Entries with unusable names are dropped.
class wyn_sftp_command_get_dir final : public wyn_sftp_command {
public:
    wyn_sftp_command_get_dir(std::shared_ptr<wyn_net_connection> connection,
                             wyn_call_type call_type, std::shared_ptr<wyn_net_progress> progress);
    ~wyn_sftp_command_get_dir() override;

    std::string get_name() const override { return "SFTP/GET_DIR"; }
    void do_invoke() override;

    // The entries as files of `filesystem` whose paths are URLs on the record's server.
    void get_content(const wyn_net_server_info& server, std::shared_ptr<wyn_filesystem> filesystem,
                     wyn_file_list& out) const;
    const std::map<std::string, LIBSSH2_SFTP_ATTRIBUTES>& entries() const { return entries_; }
    const LIBSSH2_SFTP_STATVFS& statistics() const { return statistics_; }

private:
    void on_read(const boost::system::error_code& code, int count);
    void on_stat(const boost::system::error_code& code);

    std::string name_;
    LIBSSH2_SFTP_ATTRIBUTES attributes_{};
    std::map<std::string, LIBSSH2_SFTP_ATTRIBUTES> entries_;
    LIBSSH2_SFTP_HANDLE* handle_ = nullptr;
    LIBSSH2_SFTP_STATVFS statistics_{};
};

}  // namespace wyn::net::ssh
