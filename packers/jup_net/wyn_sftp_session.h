// The session for sftp:// servers: the session template over the SFTP commands, with an SSH
// connection of its own, remote files as streams and the volume figures of the listed folder.
#pragma once

#include <memory>
#include <string>

#include "packers/jup_net/wyn_net_session_impl.h"
#include "packers/jup_net/wyn_sftp_command.h"

namespace wyn::net::ssh {

struct wyn_sftp_session_traits {
    using login_command = wyn_ssh_command_login<wyn_sftp_command_pwd>;
    using list_command = wyn_sftp_command_get_dir;
    using mkdir_command = wyn_sftp_command_make_dir;
    using rmdir_command = wyn_sftp_command_del_dir;
    using delete_command = wyn_sftp_command_del_file;
    using rename_command = wyn_sftp_command_rename_file;
    using cwd_command = wyn_sftp_command_cwd;
};

class wyn_sftp_session final : public wyn_net_session_impl<wyn_sftp_session_traits> {
public:
    using wyn_net_session_impl::wyn_net_session_impl;

    std::shared_ptr<wyn_net_connection> process_create_connection() override;
    // A stream of the remote file, handed out even when the open failed (`is_valid`).
    std::shared_ptr<wyn_stream> create_stream(const std::string& path, wyn_file_mode mode,
                                              wyn_create_disposition disposition,
                                              wyn_error_handler& handler) override;
    std::shared_ptr<wyn_file_task> create_task(wyn_verb verb, const std::string& path,
                                               const wyn_properties& properties,
                                               std::shared_ptr<wyn_progress> progress,
                                               wyn_error_handler& handler) override;
    // Label = the session URL, "SSH/SFTP", the figures of the last listing (all ones before).
    bool get_volume_stat(wyn_volume_stat& stat) override;

protected:
    // Available (not free) blocks: what the user can write, as on local disks.
    void update_volume_totals(list_command& command) override;
};

}  // namespace wyn::net::ssh
