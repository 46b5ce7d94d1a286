#include "packers/jup_net/wyn_net_filesystem.h"

#include <boost/asio/executor_work_guard.hpp>

#include <array>
#include <string_view>

#include "core/posix/wyn_posix_file.h"
#include "core/wyn_main_thread.h"
#include "packers/jup_net/wyn_http_service.h"
#include "packers/jup_net/wyn_net_shortcut_provider.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace wyn::net {

namespace {

// Offers "not connected" for `path` with abort as the only answer; the answer changes
// nothing, the operation ends after it.
void report_not_connected(wyn_error_handler& handler, wyn_error_place place,
                          const std::string& path, const char* operation)
{
    handler.process_error(wyn_file_exception(status_not_connected, place, path, operation, 0),
                          action_abort);
}

}  // namespace

std::any wyn_net_file::get_property(wyn_property property)
{
    if (property == property_native_attributes)
        return static_cast<unsigned>(native_attributes);
    return {};
}

wyn_net_filesystem::wyn_net_filesystem(std::shared_ptr<wyn_filesystem> host_filesystem)
    : transport_(std::make_unique<wyn_net_transport>()),
      host_filesystem_(std::move(host_filesystem))
{
    reactor_ = std::thread([this] { run_reactor(); });
}

wyn_net_filesystem::~wyn_net_filesystem()
{
    try {
        if (subscription_.connected())
            get_services()->unsubscribe_files_changed(subscription_);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
    transport_->io().stop();
    if (reactor_.joinable())
        reactor_.join();
}

void wyn_net_filesystem::init(const std::shared_ptr<wyn_net_shortcut_provider>& provider)
{
    provider_ = provider;
    wyn_service* services = get_services();
    http_service_ = std::make_shared<http::wyn_http_service>(*transport_, command_queue_);
    services->external_services.register_service(http_service_, "inet.http");
    services->external_services.register_service(
        std::static_pointer_cast<wyn_net_shortcut_service>(provider), "inet.shortcut");
    subscription_ = services->subscribe_files_changed(
        [this](wyn_notify_ptr info) { on_notify(info); });
}

void wyn_net_filesystem::run_reactor()
{
    WYN_LOG(2) << "reactor thread started";
    auto work = boost::asio::make_work_guard(transport_->io());
    // A completion that throws must not end the thread that every connection depends on.
    for (;;) {
        try {
            transport_->io().run();
            break;
        } catch (const std::exception& e) {
            process_std_exception(e);
        }
    }
    work.reset();
    WYN_LOG(2) << "reactor thread finished";
}

bool wyn_net_filesystem::is_path_connected(const std::string& path)
{
    // Sessions are found by this key; none is open in this plug-in.
    url::get_session_url(path);
    return false;
}

void wyn_net_filesystem::read_directory(const std::string& path, wyn_file_list&, wyn_call_type,
                                        wyn_error_handler& handler, wyn_shell_face*)
{
    is_path_connected(path);
    report_not_connected(handler, place_read_directory, path, "read_directory");
}

void wyn_net_filesystem::make_directory(const std::string& path, wyn_error_handler& handler)
{
    is_path_connected(path);
    report_not_connected(handler, place_make_directory, path, "make_directory");
}

std::string wyn_net_filesystem::get_current_dir(const std::string& path,
                                                wyn_error_handler& handler)
{
    is_path_connected(path);
    report_not_connected(handler, place_get_current_dir, path, "get_current_dir");
    return path;
}

void wyn_net_filesystem::set_current_dir(const std::string& path, wyn_error_handler& handler)
{
    is_path_connected(path);
    report_not_connected(handler, place_set_current_dir, path, "set_current_dir");
}

void wyn_net_filesystem::delete_file(const std::string& path, wyn_error_handler& handler)
{
    is_path_connected(path);
    report_not_connected(handler, place_delete, path, "delete_file");
}

void wyn_net_filesystem::rename_file(const std::string& from, const std::string&,
                                     wyn_error_handler& handler)
{
    is_path_connected(from);
    report_not_connected(handler, place_rename, from, "rename_file");
}

bool wyn_net_filesystem::can_unmount_volume(const std::string& path, wyn_error_handler&)
{
    return is_path_connected(path);
}

void wyn_net_filesystem::unmount_volume(const std::string& path, wyn_error_handler& handler)
{
    is_path_connected(path);
    report_not_connected(handler, place_network_task, path, "unmount_volume");
}

std::string wyn_net_filesystem::get_volume_mount_point(const std::string& path,
                                                       wyn_error_handler&)
{
    return url::get_session_url(path);
}

bool wyn_net_filesystem::parse_link(const std::string&, std::string&, wyn_error_handler&)
{
    return false;
}

bool wyn_net_filesystem::is_path_accepted(const std::string& path)
{
    static constexpr std::array<std::string_view, 5> prefixes = {"ftp://", "ssh://", "sftp://",
                                                                 "ftps://", "webdav://"};
    for (const auto prefix : prefixes)
        if (path_api::starts_with_nocase(path, prefix))
            return true;
    return false;
}

std::shared_ptr<wyn_stream> wyn_net_filesystem::create_stream(const std::string& path,
                                                              wyn_file_mode,
                                                              wyn_create_disposition,
                                                              wyn_error_handler& handler)
{
    is_path_connected(path);
    report_not_connected(handler, place_create, path, "create_stream");
    return {};
}

std::shared_ptr<wyn_file> wyn_net_filesystem::create_file_by_path(const std::string& path,
                                                                  wyn_error_handler& handler)
{
    is_path_connected(path);
    report_not_connected(handler, place_create, path, "create_file_by_path");
    return {};
}

std::string wyn_net_filesystem::print_attributes(std::uint32_t native)
{
    return print_posix_attributes(native);
}

std::shared_ptr<wyn_file_task> wyn_net_filesystem::create_task(wyn_verb, const std::string& path,
                                                               const wyn_properties&,
                                                               std::shared_ptr<wyn_progress>,
                                                               wyn_error_handler& handler)
{
    is_path_connected(path);
    report_not_connected(handler, place_network_task, path, "create_task");
    return {};
}

void wyn_net_filesystem::on_idle()
{
    if (!is_main_thread())
        WYN_LOG(0) << "net filesystem: on_idle outside the main thread";
    command_queue_.on_idle();
}

bool wyn_net_filesystem::get_volume_stat(const std::string& path, wyn_volume_stat&,
                                         wyn_error_handler&)
{
    return is_path_connected(path);
}

void wyn_net_filesystem::on_notify(const wyn_notify_ptr& info)
{
    if (!info || info->kind != notify::notify_reload)
        return;
    // A reload drops the cached listings of the sessions that serve the paths; a path that
    // names no protocol of ours belongs to another file system.
    for (const auto& path : info->paths) {
        try {
            is_path_connected(path);
        } catch (const wyn_exception&) {
        }
    }
}

}  // namespace wyn::net
