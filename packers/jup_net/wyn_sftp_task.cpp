/*
 * Carries out queued transfers and deletions over an SFTP session, one item after another in the
 * calling thread. `add` fills `items_`, and `run` works through them, sending folder, listing and
 * delete requests as commands through `run_sync` and file contents through streams. Failures go to
 * the handler: an abort throws and ends the whole run, while a skip gives up one item and goes on.
 * Both kinds of task end with `relist`, which reads the task's folder again if the session is
 * still live.
 */
#include "packers/jup_net/wyn_sftp_task.h"

#include <algorithm>
#include <set>

#include "core/posix/wyn_posix_stream.h"
#include "packers/jup_net/wyn_net_task_support.h"
#include "packers/jup_net/wyn_sftp_session.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net::ssh {

using detail::is_folder;

namespace {

// libssh2 reads ahead four times what one call asks for.
constexpr unsigned c_transfer_chunk = 1 << 20;
constexpr unsigned c_least_chunk = 32 << 10;

// What one read asks for: about what the listing says is left (the requests read ahead past
// the end of a small file are answered for nothing), at least a small chunk, at most a large
// one. Only a request size: the copy still goes on to the end of the input.
unsigned read_size(std::uint64_t listed, std::uint64_t copied)
{
    // Guards against unsigned wrap-around when the file has grown past its listed size. Listed
    // 100,000 with nothing copied asks for 100,000; listed 5,000,000 asks for 1,048,576; with
    // nothing left it is 32,768.
    const std::uint64_t left = listed > copied ? listed - copied : 0;
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(left, c_least_chunk, c_transfer_chunk));
}

}  // namespace

wyn_sftp_task::wyn_sftp_task(std::shared_ptr<wyn_sftp_session> session, std::string path,
                             std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler)
    : session_(std::move(session)),
      handler_(handler),
      progress_(std::move(progress)),
      sink_(std::make_shared<wyn_net_progress_adapter>()),
      path_(std::move(path))
{
}

wyn_sftp_task::~wyn_sftp_task()
{
    WYN_LOG(2) << "task is destroyed";
}

// Only queues the item. Transfers handle items in this order, so a folder has to be added before
// its contents; the delete task does not use `target`.
void wyn_sftp_task::add(std::shared_ptr<wyn_file> file, const std::string& target)
{
    items_.emplace_back(std::move(file), target);
}

void wyn_sftp_task::on_complete()
{
    WYN_LOG(2) << "sftp task is complete";
}

int wyn_sftp_task::run_sync(const std::shared_ptr<wyn_sftp_command>& command)
{
    // Shared with the fault callback, which holds its own reference and so does not depend on this
    // stack frame.
    auto status = std::make_shared<std::atomic<int>>(0);
    command->set_callback([this] { on_complete(); },
                          [status](const wyn_net_result& result) {
                              WYN_LOG(2) << "sftp task fault";
                              *status = result.status;
                          });
    session_->run_command(command, "sftp task");
    // A command can stop without completing and without reporting a fault. That must not look like
    // success, so 0 is returned only for a completed command without a fault.
    if (command->get_state() != wyn_net_command::state_complete && *status == 0)
        *status = net_canceled;
    return *status;
}

void wyn_sftp_task::offer(int status, wyn_error_place place, const std::string& path,
                          const char* operation) const
{
    const wyn_file_exception e(map_net_status(static_cast<wyn_net_status>(status)), place, path,
                               operation, 0);
    // Returning means the user skipped, and the caller has to leave the item out.
    if (handler_.process_error(e, action_abort | action_skip | action_skip_all) == action_abort)
        throw e;
}

void wyn_sftp_task::relist()
{
    // A session whose connection ended lists nothing; the next one lists afresh.
    if (!session_->is_live())
        return;
    session_->process_read_directory(detail::remote_path(path_), call_sync, sink_,
                                     throw_error_handler);
}

wyn_sftp_transfer_task::wyn_sftp_transfer_task(std::shared_ptr<wyn_sftp_session> session,
                                               std::string path,
                                               std::shared_ptr<wyn_progress> progress,
                                               wyn_error_handler& handler, bool download)
    : wyn_sftp_task(std::move(session), std::move(path), std::move(progress), handler),
      download_(download)
{
}

void wyn_sftp_transfer_task::show(std::uint64_t done)
{
    estimater_.update(done);
    progress_->set_details(get_services()->localize.format_details(estimater_, true));
    // Throws once the user has cancelled.
    progress_->set_progress(static_cast<unsigned>(std::min<std::uint64_t>(done * 100 / total_, 100)));
}

void wyn_sftp_transfer_task::run()
{
    std::uint64_t total = 0;
    for (const auto& [file, target] : items_)
        if (!is_folder(*file))
            total += file->size;
    // Folders and empty files add nothing; 1 stands in for a sum of 0 so that the percentage can
    // be computed.
    total_ = total == 0 ? 1 : total;
    estimater_.start(total_);
    umask_ = static_cast<std::uint32_t>(posix::current_umask());
    auto& localize = get_services()->localize;
    const std::string action =
        localize.load_string(download_ ? "IDS_DOWNLOADING_ACTION" : "IDS_UPLOADING_ACTION");
    std::uint64_t done = 0;
    std::size_t handled = 0;
    for (const auto& [file, target] : items_) {
        // Asked for before each item, since the connection may have ended during the last one. The
        // result replaces `session_`, and the rest of the loop and `relist` use it.
        session_ = detail::live_session(session_, path_, handler_);
        WYN_LOG(1) << "FTP_DOWNLOAD: " << print::print_path(file->path) << " -> "
                   << print::print_path(target);
        // Counts down the items left, this one included: for three items it passes 3, 2 and 1.
        progress_->set_caption(localize.format_file_operation(
            action, target, items_.size() - handled++, session_->get_session_url(), !download_));
        show(done);
        if (is_folder(*file)) {
            if (make_folder(target))
                transferred_.push_back(file->path);
            continue;
        }
        // `transferred_` gets only the items that arrived, so a skipped or failed one is missing
        // from it.
        if (copy_file(file, target, done))
            transferred_.push_back(file->path);
        // Added even when the copy failed or was skipped, because the total includes the file;
        // otherwise the progress would stop short of 100.
        done += file->size;
    }
    relist();
}

// Made before anything inside it is opened; one that exists already is no failure.
bool wyn_sftp_transfer_task::make_folder(const std::string& target)
{
    if (download_) {
        return detail::make_host_folder(target, handler_);
    }
    const std::string remote = detail::remote_path(target);
    auto command = std::make_shared<wyn_sftp_command_make_dir>(session_->get_connection(),
                                                               call_sync, sink_);
    command->set_path(remote);
    const int status = run_sync(command);
    if (status == 0)
        return true;
    // The folder is looked up only after the request to make it failed. STAT follows links, so a
    // link to a folder is accepted as well: mode 0040755 masked with 0170000 gives 0040000. If the
    // lookup fails too, the first failure is the one offered.
    auto connection = std::static_pointer_cast<wyn_sftp_connection>(session_->get_connection());
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const auto stat = connection->sync_invoke([&] {
        return libssh2_sftp_stat_ex(connection->sftp(), remote.data(),
                                    static_cast<unsigned>(remote.size()), LIBSSH2_SFTP_STAT,
                                    &attributes);
    });
    if (stat.result == 0 && (attributes.permissions & 0170000) == 0040000)
        return true;
    offer(status, place_make_directory, target, "make_directory");
    return false;
}

bool wyn_sftp_transfer_task::copy_file(const std::shared_ptr<wyn_file>& file,
                                       const std::string& target, std::uint64_t done_before)
{
    WYN_LOG(1) << "SFTP/TRANSFER: " << print::print_path(file->path) << " -> "
               << print::print_path(target);
    std::shared_ptr<wyn_stream> output;
    std::shared_ptr<wyn_stream> input;
    if (download_) {
        auto filesystem = get_services()->filesystem_man.get_by_path(target, handler_);
        if (!filesystem)
            return false;
        // The target is opened before the source, so a question about an existing file comes
        // before anything is read, and declining it ends the item here.
        output = filesystem->create_stream(target, mode_write, disposition_create_new, handler_);
        if (!output || !output->is_valid())
            return false;
        input = session_->create_stream(file->path, mode_read, disposition_open_existing,
                                        handler_);
    } else {
        output = session_->create_stream(target, mode_write, disposition_create_new, handler_);
        if (!output || !output->is_valid())
            return false;
        input = file->filesystem->create_stream(file->path, mode_read, disposition_open_existing,
                                                handler_);
    }
    // The output is already open at this point. It is dropped without `commit`, and for an upload
    // its destructor then removes the temporary file.
    if (!input || !input->is_valid())
        return false;
    try {
        // To the input's end: the listed size only feeds the progress.
        std::uint64_t copied = 0;
        std::string chunk;
        // For a listed size of 70,000 the first read asks for 70,000. If 30,000 arrive, the next
        // asks for 40,000, and once all is copied the last one asks for 32,768 and gets the empty
        // chunk that ends the loop.
        for (input->read(chunk, read_size(file->size, 0)); !chunk.empty();
             input->read(chunk, read_size(file->size, copied))) {
            output->write(chunk);
            copied += chunk.size();
            // Capped at the listed size, so a file that grew meanwhile does not take up the
            // progress share of the items after it.
            show(done_before + std::min(copied, file->size));
        }
    } catch (const wyn_stream_failure& failure) {
        // Answered skip: the item failed, its target is removed with the stream.
        WYN_LOG(1) << "sftp: not copied: " << failure.what();
        return false;
    }
    // The mode of the file the input holds, never that of a link to it (a link's 0777 would
    // make a world-writable copy); a download is a new local file, within the umask.
    if (std::uint32_t mode = input->get_native_attr() & 07777) {
        if (download_)
            mode &= 0777 & ~umask_;
        // This has to come before `commit`, because the remote stream sets attributes through its
        // open handle and `commit` closes it.
        output->set_native_attributes(mode, file->modification_time);
    }
    return output->commit();
}

void wyn_sftp_delete_task::run()
{
    wyn_file_list entries;
    std::set<std::string> seen;
    // All trees are listed before anything is deleted, so the number of entries is known for the
    // captions and the percentage.
    for (const auto& [file, target] : items_)
        scan_directories(file, entries, seen);
    auto& localize = get_services()->localize;
    const std::string action = localize.load_string("IDS_DELETING_ACTION");
    const std::size_t count = entries.size();
    std::size_t k = 0;
    for (const auto& entry : entries) {
        ++k;
        progress_->set_caption(localize.format_file_operation(
            action, entry->path, count - k + 1, session_->get_session_url(), false));
        delete_file(entry);
        // With four entries the first gives 25 and the last 100. The loop does not run for an
        // empty list, so `count` is not 0 here.
        progress_->set_progress(static_cast<unsigned>(k * 100 / count));
    }
    relist();
}

void wyn_sftp_delete_task::scan_directories(const std::shared_ptr<wyn_file>& file,
                                            wyn_file_list& list, std::set<std::string>& seen)
{
    // A move hands over the files that arrived, then their folders: each goes once.
    if (!seen.insert(file->path).second)
        return;
    if (!is_folder(*file)) {
        list.push_back(file);
        return;
    }
    auto command = std::make_shared<wyn_sftp_command_get_dir>(session_->get_connection(),
                                                              call_sync, sink_);
    command->set_path(detail::remote_path(file->path));
    if (const int status = run_sync(command); status != 0) {
        // Not listed: neither it nor anything in it is deleted.
        offer(status, place_read_directory, file->path, "open_directory");
        return;
    }
    // The contents go into the list before the folder itself, because SFTP removes only empty
    // folders. A folder `a` holding `a/b` and `a/c/d` gives `a/b`, `a/c/d`, `a/c`, `a`.
    wyn_file_list entries;
    command->get_content(session_->get_server_info(), session_->get_fs(), entries);
    for (const auto& entry : entries)
        scan_directories(entry, list, seen);
    list.push_back(file);
}

void wyn_sftp_delete_task::delete_file(const std::shared_ptr<wyn_file>& file)
{
    std::shared_ptr<wyn_sftp_command> command;
    if (is_folder(*file))
        command = std::make_shared<wyn_sftp_command_del_dir>(session_->get_connection(),
                                                              call_sync, sink_);
    else
        command = std::make_shared<wyn_sftp_command_del_file>(session_->get_connection(),
                                                               call_sync, sink_);
    command->set_path(detail::remote_path(file->path));
    // A skipped failure returns normally, and the run goes on with the next entry.
    if (const int status = run_sync(command); status != 0)
        offer(status, place_delete, file->path, "delete_file");
}

}  // namespace wyn::net::ssh
