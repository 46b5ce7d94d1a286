// The listing of one remote folder: PWD when the folder is not known, CWD into it, TYPE A, a
// data connection, LIST; the text is collected in memory (at most c_ftp_listing_limit bytes)
// and parsed once it is complete. The CWD makes a folder that cannot be entered fail the
// listing: some servers (vsftpd) answer LIST of a missing folder with an empty listing and
// 226. A link whose target the listing does not show is then tried with CWD (at most
// c_ftp_link_probe_limit of them): a link that can be entered is a folder, any other a file.
#pragma once

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "packers/jup_net/wyn_ftp_listing.h"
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

// Links of one listing whose target is tried with CWD; the others stay folders.
inline constexpr std::size_t c_ftp_link_probe_limit = 64;

// "CWD path" sent only to learn whether the path is a folder: a 2xx reply says it is, a
// refusal (4xx other than 421, 5xx) that it is not; both complete the command.
class wyn_ftp_command_probe_folder final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "CWD"; }
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
    std::string path;
    bool folder = false;

protected:
    std::string verb() const override { return "CWD"; }
    std::string argument() const override { return path; }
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
    // Parses the listing, then tries the links it leaves unknown, then completes.
    void finalize() override;

protected:
    void do_init_transfer() override;
    std::shared_ptr<wyn_net_incoming_connection> do_create_data_connection() override;
    void on_cancelled() override;

private:
    void on_pwd_complete();
    void on_cwd_complete();
    void parse_entries();
    void probe_next_link();
    void on_probe_complete();

    std::shared_ptr<wyn_ftp_command_pwd> pwd_;
    std::shared_ptr<wyn_ftp_command_cwd> cwd_;
    std::shared_ptr<wyn_ftp_command_list> list_;
    std::ostringstream listing_;
    std::string text_;
    bool parsed_ = false;
    std::vector<wyn_ftp_listing_entry> entries_;
    std::vector<std::size_t> unknown_links_;
    std::size_t next_probe_ = 0;
    std::shared_ptr<wyn_ftp_command_probe_folder> probe_;
};

// One file object per entry of `text`, its path the entry's URL in `folder` of the server.
// Links whose target the listing does not show are listed as folders.
void parse_folder_content(const std::string& text, const std::string& folder,
                          const wyn_net_server_info& info,
                          const std::shared_ptr<wyn_filesystem>& filesystem, bool utf8,
                          wyn_file_list& out);

}  // namespace wyn::net::ftp
