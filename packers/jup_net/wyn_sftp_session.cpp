/*
 * Supplies the SFTP side of a session: its connection, the streams for remote files and the tasks
 * for extracting, packing and deleting. Streams and tasks are built around this session's
 * connection or the session itself. The volume report uses the session's totals, which
 * update_volume_totals fills from the statistics of a listing command.
 */
#include "packers/jup_net/wyn_sftp_session.h"

#include "packers/jup_net/wyn_sftp_stream.h"
#include "packers/jup_net/wyn_sftp_task.h"
#include "wyn_log.h"

namespace wyn::net::ssh {

std::shared_ptr<wyn_net_connection> wyn_sftp_session::process_create_connection()
{
    return std::make_shared<wyn_sftp_connection>(get_transport());
}

std::shared_ptr<wyn_stream> wyn_sftp_session::create_stream(const std::string& path,
                                                            wyn_file_mode mode,
                                                            wyn_create_disposition disposition,
                                                            wyn_error_handler& handler)
{
    // A missing connection and one of another type both end as null here, and the caller gets an
    // empty stream pointer.
    auto connection = std::dynamic_pointer_cast<wyn_sftp_connection>(get_connection());
    if (!connection)
        return {};
    // The stream receives this function, so it holds the file system weakly and does not prolong
    // its life. Once the file system is gone, or no session can be found, it returns null; errors
    // on the way stay silent.
    auto reconnect = [filesystem = std::weak_ptr<wyn_filesystem>(get_fs()),
                      path]() -> std::shared_ptr<wyn_sftp_connection> {
        const auto netfs = std::dynamic_pointer_cast<wyn_net_filesystem>(filesystem.lock());
        const auto session = netfs ? netfs->find_or_reconnect(path, silent_error_handler)
                                   : nullptr;
        return session ? std::dynamic_pointer_cast<wyn_sftp_connection>(session->get_connection())
                       : nullptr;
    };
    // The stream gets the path twice, as the server knows it and as the full URL, along with the
    // staged-file record and this server's key to it.
    return std::make_shared<wyn_sftp_stream>(detail::remote_path(path), mode, disposition,
                                             std::move(connection), handler, path,
                                             staged_files(), get_session_url(),
                                             std::move(reconnect));
}

std::shared_ptr<wyn_file_task> wyn_sftp_session::create_task(wyn_verb verb,
                                                             const std::string& path,
                                                             const wyn_properties&,
                                                             std::shared_ptr<wyn_progress> progress,
                                                             wyn_error_handler& handler)
{
    auto self = std::static_pointer_cast<wyn_sftp_session>(shared_from_this());
    // Extracting and packing share one task class, and the last argument selects the direction:
    // true for extracting. Other verbs give a null task.
    switch (verb) {
    case verb_extract:
        return std::make_shared<wyn_sftp_transfer_task>(self, path, progress, handler, true);
    case verb_pack:
        return std::make_shared<wyn_sftp_transfer_task>(self, path, progress, handler, false);
    case verb_delete:
        return std::make_shared<wyn_sftp_delete_task>(self, path, progress, handler);
    default:
        return {};
    }
}

bool wyn_sftp_session::get_volume_stat(wyn_volume_stat& stat)
{
    stat.label = get_session_url();
    stat.filesystem_name = "SSH/SFTP";
    stat.free_bytes = get_free_bytes();
    stat.total_bytes = get_total_bytes();
    return true;
}

void wyn_sftp_session::update_volume_totals(list_command& command)
{
    const auto& statistics = command.statistics();
    // Block counts times the fragment size give bytes: 4096 * 1000 available blocks are 4096000
    // free bytes. If the server gave no statistics, the fields are zero and so are both totals.
    set_volume_totals(statistics.f_frsize * statistics.f_bavail,
                      statistics.f_frsize * statistics.f_blocks);
}

}  // namespace wyn::net::ssh
