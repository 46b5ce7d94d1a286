/*
 * Runs file tasks through the session, one command after another. run_command() turns a command's
 * callbacks into a plain result, and the offer() overloads put a failure to the error handler:
 * abort leaves by an exception, skip returns and the task goes on. The delete task first scans the
 * selected items into one list with contents ahead of their folders, then removes the entries in
 * that order and announces the folders it touched.
 */
#include "packers/jup_net/wyn_ftp_task.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "packers/jup_net/wyn_ftp_session.h"
#include "packers/jup_net/wyn_net_task_support.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net::ftp {

using detail::is_folder;

namespace {

// Shows the task's protocol lines as every network command does; cancelled together with the
// host progress of the task (unless it serves the clean-up after a cancel).
class task_sink final : public wyn_net_progress {
public:
    task_sink(std::shared_ptr<wyn_net_progress_adapter> lines,
              std::shared_ptr<wyn_progress> host)
        : lines_(std::move(lines)), host_(std::move(host))
    {
    }
    void add_text(const std::string& text, wyn_progress_entry_type type) override
    {
        lines_->add_text(text, type);
    }
    // Without a host the answer is false even if the shared `lines_` adapter has been cancelled;
    // this lets a clean-up command run after the user has broken off the task.
    bool is_cancelled() override
    {
        return host_ && (host_->is_cancelled() || lines_->is_cancelled());
    }

private:
    std::shared_ptr<wyn_net_progress_adapter> lines_;
    std::shared_ptr<wyn_progress> host_;
};

}  // namespace

// Only the owner thread reaches the wrapped handler. On another thread the answer is abort,
// whatever `allowed` holds, and the failure is only logged.
wyn_error_action wyn_ftp_task_error_handler::process_error(const wyn_file_exception& e,
                                                           unsigned allowed)
{
    if (std::this_thread::get_id() == owner_)
        return handler_.process_error(e, allowed);
    WYN_LOG(1) << "ftp: " << e.what() << " - the transfer stops";
    return action_abort;
}

wyn_ftp_task::wyn_ftp_task(std::shared_ptr<wyn_ftp_session> session,
                           std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler,
                           std::string path)
    : session_(std::move(session)),
      handler_(handler),
      progress_(std::move(progress)),
      path_(std::move(path))
{
    auto lines = std::make_shared<wyn_net_progress_adapter>();
    sink_ = std::make_shared<task_sink>(lines, progress_);
    cleanup_sink_ = std::make_shared<task_sink>(lines, nullptr);
    handler_.set_owner(std::this_thread::get_id());
}

wyn_ftp_task::~wyn_ftp_task()
{
    WYN_LOG(2) << "task is destroyed";
}

void wyn_ftp_task::add(std::shared_ptr<wyn_file> file, const std::string& target)
{
    if (file)
        items_.emplace_back(std::move(file), target);
}

// The task may be built on one thread and run on another, so run() calls this first. With the old
// owner left in place, a failure on the running thread would be taken as foreign and answered with
// abort without asking.
void wyn_ftp_task::begin_run()
{
    handler_.set_owner(std::this_thread::get_id());
}

void wyn_ftp_task::on_complete()
{
    WYN_LOG(2) << "ftp task is complete";
}

void wyn_ftp_task::on_error(const wyn_net_result&)
{
    WYN_LOG(2) << "ftp task fault";
}

// Expects session_->run_command() to return only when the command is over, since the state is read
// right after it. `failed` is shared with the error callback because the command may hold that
// callback longer than this call lasts.
wyn_net_result wyn_ftp_task::run_command(const std::shared_ptr<wyn_net_command>& command,
                                         const std::string& from)
{
    struct outcome {
        std::mutex mutex;
        wyn_net_result result;
    };
    auto failed = std::make_shared<outcome>();
    command->set_callback([this] { on_complete(); },
                          [this, failed](const wyn_net_result& result) {
                              on_error(result);
                              std::lock_guard lock(failed->mutex);
                              failed->result = result;
                          });
    session_->run_command(command, from);
    if (command->get_state() == wyn_net_command::state_complete)
        return {};
    std::lock_guard lock(failed->mutex);
    // Neither completed nor failed with a recorded error: reported as cancelled, because
    // net_success here would be taken for a finished command.
    if (failed->result.status == net_success)
        return {net_canceled, {}};
    return failed->result;
}

// Sends the last percentage again, so that the displayed progress stays where it is.
void wyn_ftp_task::check_cancel()
{
    // Throws the break exception once the user has cancelled.
    progress_->set_progress(last_percent_);
}

void wyn_ftp_task::offer(const wyn_file_exception& e)
{
    if (handler_.process_error(e, action_abort | action_skip | action_skip_all) == action_abort)
        throw e;
}

void wyn_ftp_task::offer(const wyn_net_result& result, const std::string& path)
{
    offer(wyn_file_exception(map_net_status(static_cast<wyn_net_status>(result.status)),
                             place_network_task, path, "process net command", 0));
}

void wyn_ftp_task::offer_upload(const wyn_net_result& result, const std::string& target)
{
    wyn_status status = map_net_status(static_cast<wyn_net_status>(result.status));
    switch (result.status) {
    case net_error_reading:
    case net_error_writing:
    case net_not_connected:
        status = status_error_write_data_fault;
        break;
    default:
        break;
    }
    offer(wyn_file_exception(status, place_network_task, target, "upload_file", 0));
}

// `failure` must not be null, as std::rethrow_exception requires. A wyn_file_exception is offered
// as it is; other exceptions are wrapped together with `path`.
void wyn_ftp_task::offer(const std::exception_ptr& failure, const std::string& path)
{
    try {
        std::rethrow_exception(failure);
    } catch (const wyn_file_exception& e) {
        offer(e);
    } catch (const wyn_exception& e) {
        // A break by the user is passed on, not offered; otherwise the handler could turn a cancel
        // into a skip.
        if (e.get_status() == status_break_by_user)
            throw;
        offer(wyn_file_exception(e.get_status(), place_network_task, path, e.what(), 0));
    } catch (const std::exception& e) {
        WYN_LOG(0) << "std::exception: " << e.what();
        offer(wyn_file_exception(status_error_internal, place_network_task, path, e.what(), 0));
    }
}

// nullopt means that the listing failed, an empty list that it had no entries; the caller must
// keep the two apart, or a folder with unknown contents would be queued for removal.
std::optional<wyn_file_list> wyn_ftp_task::list_folder(const std::string& folder)
{
    auto command = std::make_shared<wyn_ftp_command_get_dir>(session_->get_connection(),
                                                             call_sync, sink_);
    command->set_folder(folder);
    command->utf8 = session_->is_utf8_supported();
    if (run_command(command, "scan_directories").status != net_success)
        return std::nullopt;
    wyn_file_list entries;
    command->get_content(session_->get_server_info(), session_->get_fs(), entries);
    return entries;
}

bool wyn_ftp_task::remove_remote_file(const std::string& remote, bool cleanup)
{
    auto command = std::make_shared<wyn_ftp_command_in_dir<wyn_ftp_command_dele>>(
        session_->get_connection(), call_sync, cleanup ? cleanup_sink_ : sink_);
    command->set_path(remote, true);
    const auto result = run_command(command, "delete_file");
    if (result.status != net_success)
        WYN_LOG(1) << "ftp: " << wyn::print::print_path(remote) << " is not deleted";
    return result.status == net_success;
}

// Uses the clean-up sink, so it can also run after a cancel; a path that still cannot be deleted
// is handed to staged_files().
void wyn_ftp_task::remove_staged_file(const std::string& remote)
{
    if (remove_remote_file(remote, true))
        return;
    WYN_LOG(0) << "ftp: a staged file is left on the server: " << print::print_path(remote);
    session_->staged_files()->leave(session_->get_session_url(), remote);
}

// The folders' content is erased from the session before the notice is queued, so a reaction to
// the notice does not find the old content there.
void wyn_ftp_task::notify_changed(const std::set<std::string>& folders)
{
    if (folders.empty())
        return;
    auto info = std::make_shared<notify::wyn_notify_info>();
    info->kind = notify::notify_changed;
    const std::string session_url = session_->get_session_url();
    for (const auto& folder : folders) {
        session_->erase_folder_content(folder);
        info->paths.push_back(session_url + folder);
    }
    wyn_service* services = get_services();
    services->traverse_queue.schedule([services, info] { services->notify_changed(info); });
}

void wyn_ftp_delete_task::run()
{
    begin_run();
    wyn_file_list entries;
    std::set<std::string> changed;
    try {
        scan_directories(entries);
        const std::size_t count = entries.size();
        std::size_t k = 0;
        for (const auto& entry : entries) {
            check_cancel();
            std::string folder;
            // Recorded before the delete, so the folder is announced even if the delete throws or
            // is skipped.
            url::split_path(detail::remote_path(entry->path), &folder, nullptr);
            changed.insert(folder);
            delete_entry(entry);
            // With 3 entries this gives 33, 66 and 100; `count` cannot be 0 inside the loop.
            last_percent_ = static_cast<unsigned>(++k * 100 / count);
            progress_->set_progress(last_percent_);
        }
    } catch (...) {
        // Entries removed before the failure or cancel are gone, so their folders are announced
        // here too.
        notify_changed(changed);
        throw;
    }
    if (entries.empty())
        progress_->set_progress(100);
    notify_changed(changed);
}

// Walks depth-first with its own stack instead of recursion and lists a folder only after its
// children, because RMD is meant for an empty folder. For a folder `a` holding the file `x` and
// the folder `b`, which holds `y`, the list becomes x, y, b, a.
void wyn_ftp_delete_task::scan_directories(wyn_file_list& list)
{
    struct frame {
        std::shared_ptr<wyn_file> folder;
        std::vector<std::shared_ptr<wyn_file>> children;
        std::size_t next = 0;
        // A part below could not be taken: the folder stays, and so do those above it.
        bool keep = false;
    };
    // A move hands over the files that arrived, then their folders: each goes once.
    std::set<std::string> seen;
    std::vector<frame> stack;
    // Lists `folder` onto the stack; false when it cannot be entered.
    const auto enter = [&](const std::shared_ptr<wyn_file>& folder) {
        if (stack.size() >= c_ftp_delete_depth_limit) {
            WYN_LOG(0) << "ftp: " << wyn::print::print_path(folder->path)
                       << " lies too deep to be deleted";
            offer(wyn_file_exception(status_error_invalid_path, place_read_directory,
                                     folder->path, "scan_directories", 0));
            return false;
        }
        auto entries = list_folder(detail::remote_path(folder->path));
        if (!entries) {
            // The listing may have failed because of a cancel; then this throws and the user is
            // not asked about an error.
            check_cancel();
            offer(wyn_file_exception(status_error_remote_server_error, place_read_directory,
                                     folder->path, "scan_directories", 0));
            return false;
        }
        stack.push_back({folder, {entries->begin(), entries->end()}, 0, false});
        return true;
    };
    // A folder that could not be entered is not on the stack, so the open frames are exactly the
    // folders above it. Their other children are still listed and deleted.
    const auto keep_above = [&] {
        for (auto& open : stack)
            open.keep = true;
    };
    for (const auto& [item, target] : items_) {
        if (!seen.insert(item->path).second)
            continue;
        if (!is_folder(*item)) {
            list.push_back(item);
            continue;
        }
        if (!enter(item))
            continue;
        while (!stack.empty()) {
            frame& top = stack.back();
            if (top.next == top.children.size()) {
                if (!top.keep)
                    list.push_back(top.folder);
                stack.pop_back();
                continue;
            }
            // Copied, not referenced: enter() may push onto `stack`, which can move the frames and
            // leave `top` dangling. Do not use `top` after enter().
            const auto child = top.children[top.next++];
            if (!seen.insert(child->path).second)
                continue;
            // A link is removed as what it is, never entered.
            if (!is_folder(*child))
                list.push_back(child);
            else if (!enter(child))
                keep_above();
        }
    }
}

// false means the handler chose to skip. That does not mark the parent folder: if it is in the
// list, RMD is still sent for it later, and a refusal by the server is offered as a failure of its
// own.
bool wyn_ftp_delete_task::delete_entry(const std::shared_ptr<wyn_file>& file)
{
    const std::string remote = detail::remote_path(file->path);
    std::shared_ptr<wyn_net_command> command;
    if (is_folder(*file)) {
        auto remove = std::make_shared<wyn_ftp_command_in_dir<wyn_ftp_command_rmd>>(
            session_->get_connection(), call_sync, sink());
        remove->set_path(remote, true);
        command = remove;
    } else {
        auto remove = std::make_shared<wyn_ftp_command_in_dir<wyn_ftp_command_dele>>(
            session_->get_connection(), call_sync, sink());
        remove->set_path(remote, true);
        command = remove;
    }
    const auto result = run_command(command, "delete_file");
    if (result.status == net_success)
        return true;
    check_cancel();
    offer(result, file->path);
    return false;
}

}  // namespace wyn::net::ftp
