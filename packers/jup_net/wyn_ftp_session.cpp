/*
 * Fits the session template to FTP. The completed login leaves one flag, whether the server offers
 * UTF-8, which is then copied into list commands as they are prepared. Apart from that the class
 * picks the task for a verb, answers volume queries without asking the server and sets the address
 * preference of new connections.
 */
#include "packers/jup_net/wyn_ftp_session.h"

#include "packers/jup_net/wyn_ftp_task.h"

namespace wyn::net::ftp {

wyn_ftp_session::wyn_ftp_session(const std::shared_ptr<wyn_filesystem>& filesystem,
                                 wyn_net_transport& transport)
    : wyn_net_session_impl(filesystem, transport)
{
}

// utf8_supported_ starts out true, so a list command prepared before a login completes has its
// utf8 set.
void wyn_ftp_session::on_login_complete(const std::shared_ptr<wyn_ftp_command_login>& login)
{
    wyn_net_session_impl::on_login_complete(login);
    utf8_supported_ = login->utf8();
}

void wyn_ftp_session::on_init_list_command(
    const std::string& folder, const std::shared_ptr<wyn_ftp_command_get_dir>& command)
{
    wyn_net_session_impl::on_init_list_command(folder, command);
    command->utf8 = utf8_supported_;
}

bool wyn_ftp_session::get_volume_stat(wyn_volume_stat& stat)
{
    stat.label = get_session_url();
    stat.filesystem_name = "FTP";
    stat.free_bytes = c_unknown_bytes;
    stat.total_bytes = c_unknown_bytes;
    return true;
}

// The task receives a shared_ptr to this session, not a bare reference; the properties are not
// used. The answer is null for a verb without a task, so the caller has to test it.
std::shared_ptr<wyn_file_task> wyn_ftp_session::create_task(wyn_verb verb,
                                                            const std::string& path,
                                                            const wyn_properties&,
                                                            std::shared_ptr<wyn_progress> progress,
                                                            wyn_error_handler& handler)
{
    auto self = std::static_pointer_cast<wyn_ftp_session>(shared_from_this());
    switch (verb) {
    case verb_extract:
        return std::make_shared<wyn_ftp_download_task>(self, std::move(progress), handler, path);
    case verb_pack:
        return std::make_shared<wyn_ftp_upload_task>(self, std::move(progress), handler, path);
    case verb_delete:
        return std::make_shared<wyn_ftp_delete_task>(self, std::move(progress), handler, path);
    default:
        return {};
    }
}

std::shared_ptr<wyn_net_connection> wyn_ftp_session::process_create_connection()
{
    auto connection = wyn_net_session_impl::process_create_connection();
    connection->set_prefer_ipv4(true);
    return connection;
}

}  // namespace wyn::net::ftp
