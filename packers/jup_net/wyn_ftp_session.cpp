#include "packers/jup_net/wyn_ftp_session.h"

namespace wyn::net::ftp {

wyn_ftp_session::wyn_ftp_session(const std::shared_ptr<wyn_filesystem>& filesystem,
                                 wyn_net_transport& transport)
    : wyn_net_session_impl(filesystem, transport)
{
}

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

std::shared_ptr<wyn_file_task> wyn_ftp_session::create_task(wyn_verb, const std::string&,
                                                            const wyn_properties&,
                                                            std::shared_ptr<wyn_progress>,
                                                            wyn_error_handler&)
{
    return {};
}

std::shared_ptr<wyn_net_connection> wyn_ftp_session::process_create_connection()
{
    auto connection = wyn_net_session_impl::process_create_connection();
    connection->set_prefer_ipv4(true);
    return connection;
}

}  // namespace wyn::net::ftp
