// The session of one FTP server, or an FTPS one (TLS from the first byte on the control
// connection): the session template over the FTP commands, plus the server's UTF-8 answer,
// the volume statistics and the file tasks.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "packers/jup_net/wyn_ftp_control.h"
#include "packers/jup_net/wyn_ftp_folder_commands.h"
#include "packers/jup_net/wyn_ftp_get_dir.h"
#include "packers/jup_net/wyn_ftp_login.h"
#include "packers/jup_net/wyn_net_session_impl.h"

namespace wyn::net::ftp {

// The change-folder command as the template uses it.
class wyn_ftp_command_change_dir final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "CWD"; }
    void set_folder(const std::string& folder) { directory = folder; }
    std::string directory;

protected:
    std::string verb() const override { return "CWD"; }
    std::string argument() const override { return directory; }
};

struct wyn_ftp_session_traits {
    using login_command = wyn_ftp_command_login;
    using list_command = wyn_ftp_command_get_dir;
    using mkdir_command = wyn_ftp_command_in_dir<wyn_ftp_command_mkd>;
    using rmdir_command = wyn_ftp_command_in_dir<wyn_ftp_command_rmd>;
    using delete_command = wyn_ftp_command_in_dir<wyn_ftp_command_dele>;
    using rename_command = wyn_ftp_command_rename_file;
    using cwd_command = wyn_ftp_command_change_dir;
};

class wyn_ftp_session final : public wyn_net_session_impl<wyn_ftp_session_traits> {
public:
    wyn_ftp_session(const std::shared_ptr<wyn_filesystem>& filesystem,
                    wyn_net_transport& transport);

    bool is_utf8_supported() const { return utf8_supported_.load(); }

    // The template's step, then the server's UTF-8 answer for the listings that follow.
    void on_login_complete(const std::shared_ptr<wyn_ftp_command_login>& login) override;
    void on_init_list_command(const std::string& folder,
                              const std::shared_ptr<wyn_ftp_command_get_dir>& command) override;
    // Label: the session URL; file system "FTP"; sizes unknown (all bits set). True.
    bool get_volume_stat(wyn_volume_stat& stat) override;
    // Extract: the download task; pack: the upload task; delete: the delete task; none for
    // any other verb.
    std::shared_ptr<wyn_file_task> create_task(wyn_verb verb, const std::string& path,
                                               const wyn_properties& properties,
                                               std::shared_ptr<wyn_progress> progress,
                                               wyn_error_handler& handler) override;
    // FTP data connections are IPv4: the host's IPv4 addresses are tried first.
    std::shared_ptr<wyn_net_connection> process_create_connection() override;

private:
    std::atomic<bool> utf8_supported_{true};
};

}  // namespace wyn::net::ftp
