// The FTP login: greeting, USER, PASS when asked for, SYST, FEAT, "OPTS UTF8 ON" and PWD, then
// over TLS "PBSZ 0" and "PROT P", each line sent only after the previous reply was accepted;
// the first failure fails the login.
#pragma once

#include <memory>
#include <string>

#include "packers/jup_net/wyn_ftp_control.h"

namespace wyn::net::ftp {

class wyn_ftp_command_login final : public wyn_ftp_command {
public:
    wyn_ftp_command_login(std::shared_ptr<wyn_net_connection> connection, wyn_call_type call_type,
                          std::shared_ptr<wyn_net_progress> progress);

    std::string get_name() const override { return "*LOGIN"; }
    void set_callback(complete_callback complete, error_callback error) override;
    void do_invoke() override;
    void on_recv(const std::string&) override {}

    // Set before the login is queued.
    void set_user(const std::string& user) { user_->user = user; }
    void set_password(const std::string& password) { pass_->password = password; }
    // Read after completion: the start folder and whether the server offers UTF8.
    const std::string& directory() const { return pwd_->directory; }
    const std::string& get_initial_path() const { return pwd_->directory; }
    bool utf8() const { return feat_->utf8; }

protected:
    void on_cancelled() override;

private:
    std::shared_ptr<wyn_ftp_command_connect> connect_;
    std::shared_ptr<wyn_ftp_command_user> user_;
    std::shared_ptr<wyn_ftp_command_pass> pass_;
    std::shared_ptr<wyn_ftp_command_syst> syst_;
    std::shared_ptr<wyn_ftp_command_feat> feat_;
    std::shared_ptr<wyn_ftp_command_opts> opts_;
    std::shared_ptr<wyn_ftp_command_pwd> pwd_;
    std::shared_ptr<wyn_ftp_command_pbsz> pbsz_;
    std::shared_ptr<wyn_ftp_command_prot> prot_;
};

}  // namespace wyn::net::ftp
