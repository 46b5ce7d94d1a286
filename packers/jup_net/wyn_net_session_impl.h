// The session operations shared by every protocol: each builds one command of the protocol
// (the traits name the classes), binds its completion and failure to the session and queues
// it; the completions keep the folder cache current and tell the host which folder changed.
//
// A traits type names these command classes, each constructed from (connection, call type,
// progress) and ended through `set_callback`(complete, error) like every network command:
//   login_command   set_user(text), set_password(text), get_initial_path() -> the start
//                   folder once the login is complete;
//   list_command    set_folder(folder), get_folder(),
//                   get_content(server record, file system, wyn_file_list&) -> the entries
//                   (wyn_net_file, path = full URL) once the listing is complete;
//   mkdir_command, rmdir_command, delete_command
//                   set_path(remote path, true): the folder or file to make or remove;
//   rename_command  set_paths(source path, target path, source name);
//   cwd_command     set_folder(folder).
// A protocol session derives from wyn_net_session_impl<its traits> and overrides what it
// does differently (its connection, streams, tasks, volume totals).
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "packers/jup_net/wyn_net_filesystem.h"
#include "packers/jup_net/wyn_net_session.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net {

namespace detail {

// The remote path of a URL: its path part, "/" when it has none.
inline std::string remote_path(const std::string& url)
{
    std::string path;
    url::split(url, nullptr, nullptr, nullptr, nullptr, nullptr, &path);
    return path.empty() ? std::string("/") : path;
}

}  // namespace detail

template <typename traits>
class wyn_net_session_impl : public wyn_net_session {
public:
    using login_command = typename traits::login_command;
    using list_command = typename traits::list_command;
    using mkdir_command = typename traits::mkdir_command;
    using rmdir_command = typename traits::rmdir_command;
    using delete_command = typename traits::delete_command;
    using rename_command = typename traits::rename_command;
    using cwd_command = typename traits::cwd_command;

    static constexpr std::uint64_t c_unknown_bytes = std::numeric_limits<std::uint64_t>::max();

    using wyn_net_session::wyn_net_session;

    // The login with the record's user and password, "ftp" for either when empty.
    void process_connect(std::shared_ptr<wyn_net_progress> progress) override
    {
        auto login = std::make_shared<login_command>(get_connection(), call_async, progress);
        const std::weak_ptr<wyn_net_session_impl> weak = weak_self();
        login->set_callback(
            [weak, login_weak = std::weak_ptr<login_command>(login)] {
                auto self = weak.lock();
                auto command = login_weak.lock();
                if (self && command)
                    self->on_login_complete(command);
            },
            error_callback(login, true));
        const std::string& user = get_server_info().get_user();
        const std::string& password = get_server_info().get_password();
        login->set_user(user.empty() ? "ftp" : user);
        login->set_password(password.empty() ? "ftp" : password);
        run_command(login, "process_connect");
    }

    void process_read_directory(const std::string& folder, wyn_call_type call_type,
                                std::shared_ptr<wyn_net_progress> progress,
                                wyn_error_handler&) override
    {
        auto command = std::make_shared<list_command>(get_connection(), call_type, progress);
        on_init_list_command(folder, command);
        run_command(command, "process_read_directory");
    }

    // Makes the folder in its parent; the parent is listed again when it has been made.
    void make_directory(const std::string& path, wyn_call_type call_type,
                        wyn_error_handler&) override
    {
        auto progress = std::make_shared<wyn_net_progress_adapter>();
        const std::string remote = detail::remote_path(path);
        std::string parent;
        url::split_path(remote, &parent, nullptr);
        auto command = std::make_shared<mkdir_command>(get_connection(), call_type, progress);
        command->set_path(remote, true);
        bind_relist(command, parent);
        run_command(command, "make_directory");
    }

    void set_current_dir(const std::string& path, wyn_error_handler&) override
    {
        const std::string remote = detail::remote_path(path);
        auto progress = std::make_shared<wyn_net_progress_adapter>();
        auto command = std::make_shared<cwd_command>(get_connection(), call_async, progress);
        command->set_folder(remote);
        bind_relist(command, remote);
        run_command(command, "set_current_dir");
    }

    // A folder is removed as a folder; a file, and a link even where it is listed as a
    // folder, is deleted as a file: removing a link never reaches into its target.
    void delete_file(const std::string& path, wyn_call_type call_type,
                     wyn_error_handler& handler) override
    {
        auto progress = std::make_shared<wyn_net_progress_adapter>();
        const auto file = create_file_by_path(path, call_type, progress, handler);
        if (!file)
            return;
        const std::string remote = detail::remote_path(path);
        std::string parent;
        url::split_path(remote, &parent, nullptr);
        std::shared_ptr<wyn_net_command> command;
        if ((file->flags & file_flag_directory) && !(file->flags & file_flag_link)) {
            auto remove = std::make_shared<rmdir_command>(get_connection(), call_type, progress);
            remove->set_path(remote, true);
            command = remove;
        } else {
            auto remove = std::make_shared<delete_command>(get_connection(), call_type, progress);
            remove->set_path(remote, true);
            command = remove;
        }
        bind_relist(command, parent);
        run_command(command, "delete_file");
    }

    // The target's folder is listed again; the source folder's cached listing is dropped, so
    // it no longer shows the moved entry when it is read next. A target its folder's listing
    // holds is offered first (abort, retry, skip): servers answer RNTO onto an existing name
    // by replacing it, so nothing is sent then.
    void rename_file(const std::string& from, const std::string& to, wyn_call_type call_type,
                     wyn_error_handler& handler) override
    {
        auto progress = std::make_shared<wyn_net_progress_adapter>();
        const std::string source = detail::remote_path(from);
        const std::string target = detail::remote_path(to);
        std::string source_folder, source_name, target_folder;
        url::split_path(source, &source_folder, &source_name);
        url::split_path(target, &target_folder, nullptr);
        while (from != to && listed(target_folder, to, progress, handler)) {
            const wyn_file_exception error(status_error_path_is_exist, place_rename, to,
                                           "rename_file", 0);
            const auto answer =
                handler.process_error(error, action_abort | action_retry | action_skip);
            if (answer == action_abort)
                throw error;
            if (answer != action_retry)
                return;
            erase_folder_content(target_folder);
        }
        auto command = std::make_shared<rename_command>(get_connection(), call_type, progress);
        command->set_paths(source, target, source_name);
        const std::weak_ptr<wyn_net_session_impl> weak = weak_self();
        command->set_callback(
            [weak, command_weak = std::weak_ptr<rename_command>(command), source_folder,
             target_folder] {
                auto self = weak.lock();
                auto done = command_weak.lock();
                if (!self || !done)
                    return;
                if (source_folder != target_folder)
                    self->erase_folder_content(source_folder);
                self->on_complete_list(done, target_folder);
            },
            error_callback(command, false));
        run_command(command, "rename_file");
    }

    // No stream: the protocol's file tasks copy files.
    std::shared_ptr<wyn_stream> create_stream(const std::string&, wyn_file_mode,
                                              wyn_create_disposition,
                                              wyn_error_handler&) override
    {
        return {};
    }

    std::shared_ptr<wyn_file> create_file_by_path(const std::string& path,
                                                  wyn_call_type call_type,
                                                  std::shared_ptr<wyn_net_progress> progress,
                                                  wyn_error_handler& handler) override
    {
        // "/pub/" names the folder /pub, as it does on a local disk.
        std::string remote = detail::remote_path(path);
        while (remote.size() > 1 && remote.back() == '/')
            remote.pop_back();
        std::string folder, name;
        url::split_path(remote, &folder, &name);
        if (name.empty())
            return std::make_shared<wyn_net_file>(get_fs(), get_session_url(), 0,
                                                  c_not_a_date_time, file_flag_directory, 0666);
        wyn_file_list entries;
        if (!get_folder_content(folder, entries)) {
            process_read_directory(folder, call_type, progress, handler);
            if (call_type != call_async)
                get_folder_content(folder, entries);
        }
        // By the path on the server: the address may carry a password the listing's don't.
        for (const auto& entry : entries)
            if (detail::remote_path(entry->path) == remote)
                return entry;
        const wyn_file_exception error(status_error_not_found, place_read_directory, path,
                                       "open_directory/stat", 0);
        if (handler.process_error(error, action_abort | action_skip) == action_abort)
            throw error;
        return {};
    }

    // State CONNECTED; what an earlier session of this server left staged is removed, then
    // the start folder is listed.
    virtual void on_login_complete(const std::shared_ptr<login_command>& login)
    {
        set_session_state(session_connected);
        remove_left_staged_files(login->get_progress());
        on_complete_list(login, login->get_initial_path());
    }

    virtual void on_complete_get(const std::shared_ptr<list_command>& command)
    {
        update_volume_totals(*command);
        wyn_file_list entries;
        command->get_content(get_server_info(), get_fs(), entries);
        const std::string folder = command->get_folder();
        set_folder_content(folder, entries);
        notify_folder_changed(get_session_url() + (folder.empty() ? std::string("/") : folder));
    }

    // Drops the folder's cache entry and schedules its listing.
    virtual void on_complete_list(const std::shared_ptr<wyn_net_command>& finished,
                                  const std::string& folder)
    {
        erase_folder_content(folder);
        auto command = std::make_shared<list_command>(get_connection(), call_async,
                                                      finished->get_progress());
        on_init_list_command(folder, command);
        run_command(command, "on_complete_list");
    }

    virtual void on_init_list_command(const std::string& folder,
                                      const std::shared_ptr<list_command>& command)
    {
        command->set_folder(folder);
        const std::weak_ptr<wyn_net_session_impl> weak = weak_self();
        command->set_callback(
            [weak, command_weak = std::weak_ptr<list_command>(command)] {
                auto self = weak.lock();
                auto done = command_weak.lock();
                if (self && done)
                    self->on_complete_get(done);
            },
            error_callback(command, false));
    }

    std::uint64_t get_free_bytes() const { return free_bytes_.load(); }
    std::uint64_t get_total_bytes() const { return total_bytes_.load(); }

protected:
    // Each completed listing refreshes the volume totals; by default they are unknown.
    virtual void update_volume_totals(list_command&)
    {
        set_volume_totals(c_unknown_bytes, c_unknown_bytes);
    }
    void set_volume_totals(std::uint64_t free_bytes, std::uint64_t total_bytes)
    {
        free_bytes_ = free_bytes;
        total_bytes_ = total_bytes;
    }

    std::weak_ptr<wyn_net_session_impl> weak_self()
    {
        return std::static_pointer_cast<wyn_net_session_impl>(shared_from_this());
    }

    // The failure callback of a command: `on_error` with the command, critical or not. The
    // command is held weakly: a command must not keep itself alive through its callback.
    template <typename command_type>
    wyn_net_command::error_callback error_callback(const std::shared_ptr<command_type>& command,
                                                   bool critical)
    {
        const std::weak_ptr<wyn_net_session_impl> weak = weak_self();
        const std::weak_ptr<wyn_net_command> command_weak = command;
        return [weak, command_weak, critical](const wyn_net_result& result) {
            if (auto self = weak.lock())
                self->on_error(result, command_weak.lock(), critical);
        };
    }

    // Completion lists `folder` again; a failure is not critical.
    template <typename command_type>
    void bind_relist(const std::shared_ptr<command_type>& command, const std::string& folder)
    {
        const std::weak_ptr<wyn_net_session_impl> weak = weak_self();
        const std::weak_ptr<wyn_net_command> command_weak = command;
        command->set_callback(
            [weak, command_weak, folder] {
                auto self = weak.lock();
                auto done = command_weak.lock();
                if (self && done)
                    self->on_complete_list(done, folder);
            },
            error_callback(command, false));
    }

private:
    // Queued ahead of the first listing, so that no listing shows them. One the server does
    // not remove is named in the log; one whose connection failed again stays recorded.
    void remove_left_staged_files(const std::shared_ptr<wyn_net_progress>& progress)
    {
        const std::string key = get_session_url();
        for (const auto& remote : staged_files()->take_left(key)) {
            auto command = std::make_shared<delete_command>(get_connection(), call_async,
                                                            progress);
            command->set_path(remote, true);
            command->set_callback(
                [remote] {
                    WYN_LOG(1) << "net: a staged file of a lost connection is removed: "
                               << wyn::print::print_path(remote);
                },
                [staged = staged_files(), key, remote](const wyn_net_result& result) {
                    switch (result.status) {
                    case net_error_reading:
                    case net_error_writing:
                    case net_not_connected:
                    case net_canceled:
                        staged->leave(key, remote);
                        break;
                    default:
                        WYN_LOG(0) << "net: a staged file of a lost connection is left on the "
                                   << "server: " << wyn::print::print_path(key + remote);
                    }
                });
            run_command(command, "on_login_complete");
        }
    }

    // Whether the listing of `folder` holds the entry `path`; a folder that is not cached is
    // listed first, synchronously.
    bool listed(const std::string& folder, const std::string& path,
                const std::shared_ptr<wyn_net_progress>& progress, wyn_error_handler& handler)
    {
        wyn_file_list entries;
        if (!get_folder_content(folder, entries)) {
            process_read_directory(folder, call_sync, progress, handler);
            get_folder_content(folder, entries);
        }
        for (const auto& entry : entries)
            if (entry->path == path)
                return true;
        return false;
    }

    // Written by listings on the reactor thread, read by the host's threads.
    std::atomic<std::uint64_t> free_bytes_{c_unknown_bytes};
    std::atomic<std::uint64_t> total_bytes_{c_unknown_bytes};
};

}  // namespace wyn::net
