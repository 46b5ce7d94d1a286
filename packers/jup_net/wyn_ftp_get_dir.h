// The listing of one remote folder: PWD when the folder is not known, CWD into it, TYPE A, a
// data connection, LIST; the text is collected in memory (at most c_ftp_listing_limit bytes)
// and turned into file objects once the command is complete. The CWD makes a folder that
// cannot be entered fail the listing: some servers (vsftpd) answer LIST of a missing folder
// with an empty listing and 226.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "packers/jup_net/wyn_ftp_transfer.h"
#include "wyn_file.h"
#include "wyn_net_faces.h"

namespace wyn::net::ftp {

// "LIST", a blank and the folder when there is one.
class wyn_ftp_command_list final : public wyn_ftp_command_data {
public:
    using wyn_ftp_command_data::wyn_ftp_command_data;
    std::string get_name() const override { return "LIST"; }
    std::string argument_text;

protected:
    std::string verb() const override { return "LIST"; }
    std::string argument() const override { return argument_text; }
};

class wyn_ftp_command_get_dir final : public wyn_ftp_command_transfer {
public:
    wyn_ftp_command_get_dir(std::shared_ptr<wyn_net_connection> connection,
                            wyn_call_type call_type, std::shared_ptr<wyn_net_progress> progress);

    std::string get_name() const override { return "*LS"; }
    void set_callback(complete_callback complete, error_callback error) override;
    void do_invoke() override;

    // The folder to list; empty asks the server for its current folder.
    void set_folder(const std::string& folder) { pwd_->directory = folder; }
    const std::string& get_folder() const { return pwd_->directory; }
    // Appends the entries of the collected listing; once the command is complete.
    void get_content(const wyn_net_server_info& info,
                     const std::shared_ptr<wyn_filesystem>& filesystem, wyn_file_list& out);
    // The collected text; once the command is complete.
    const std::string& listing();
    bool utf8 = false;

protected:
    void do_init_transfer() override;
    std::shared_ptr<wyn_net_incoming_connection> do_create_data_connection() override;
    void on_cancelled() override;

private:
    void on_pwd_complete();
    void on_cwd_complete();

    std::shared_ptr<wyn_ftp_command_pwd> pwd_;
    std::shared_ptr<wyn_ftp_command_cwd> cwd_;
    std::shared_ptr<wyn_ftp_command_list> list_;
    std::ostringstream listing_;
    std::string text_;
};

// One file object per entry of `text`, its path the entry's URL in `folder` of the server.
void parse_folder_content(const std::string& text, const std::string& folder,
                          const wyn_net_server_info& info,
                          const std::shared_ptr<wyn_filesystem>& filesystem, bool utf8,
                          wyn_file_list& out);

}  // namespace wyn::net::ftp
