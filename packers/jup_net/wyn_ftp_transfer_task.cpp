// The FTP download and upload tasks.
#include <random>

#include "packers/jup_net/wyn_ftp_file_commands.h"
#include "packers/jup_net/wyn_ftp_session.h"
#include "packers/jup_net/wyn_ftp_task.h"
#include "packers/jup_net/wyn_net_task_support.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net::ftp {

using detail::is_folder;
using detail::is_folder_flags;

namespace {

// The root is special so that it gives "/a.txt" and not "//a.txt"; "/pub" gives "/pub/a.txt".
std::string join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

// Sets the byte counts for a run. It has to come before the first `show`, which divides by
// `total_`.
void wyn_ftp_transfer_task::start_figures()
{
    std::uint64_t total = 0;
    for (const auto& [file, target] : items_)
        if (!is_folder(*file))
            total += file->size;
    // A list of only folders and empty files adds up to 0. The 1 keeps the division in `show`
    // defined, and the closing `show(total_)` then gives 1 * 100 / 1 = 100.
    total_ = total == 0 ? 1 : total;
    done_ = 0;
    estimater_.start(total_);
}

// Takes the bytes done since the start of the task, not an increment.
void wyn_ftp_transfer_task::show(std::uint64_t done)
{
    estimater_.update(done);
    // Multiplied before the integer division, which would otherwise give 0 until the end: 50 of
    // 200 bytes is 5000 / 200 = 25. A count above the total is held at 100.
    last_percent_ = static_cast<unsigned>(std::min<std::uint64_t>(done * 100 / total_, 100));
    progress_->set_details(get_services()->localize.format_details(estimater_, true));
    // Throws once the user has cancelled.
    progress_->set_progress(last_percent_);
}

// `index` counts from 0, so the number shown includes the current item: of three items the first
// shows 3 and the last shows 1. The closing `show` can throw on a cancel, which then happens
// before the item is begun.
void wyn_ftp_transfer_task::show_item(const std::string& action, const std::string& target,
                                      std::size_t index, bool upload)
{
    progress_->set_caption(get_services()->localize.format_file_operation(
        action, target, items_.size() - index, session_->get_session_url(), upload));
    show(done_);
}

// Works through the items in list order. An item that returns false is left out of `transferred_`
// and the next one follows; only an exception ends the run early.
void wyn_ftp_download_task::run()
{
    begin_run();
    start_figures();
    const std::string action = get_services()->localize.load_string("IDS_DOWNLOADING_ACTION");
    std::size_t index = 0;
    for (const auto& [file, target] : items_) {
        // Asked for before each item, because the session used for the last one may have to be
        // replaced by now.
        session_ = detail::live_session(session_, path_, handler_);
        WYN_LOG(1) << "FTP_DOWNLOAD: " << print::print_path(file->path) << " -> "
                   << print::print_path(target);
        show_item(action, target, index++, false);
        if (is_folder(*file)) {
            if (make_folder(target))
                transferred_.push_back(file->path);
            // Folders add nothing to `done_`, just as `start_figures` left them out of the total.
            continue;
        }
        if (download_file(file, target))
            transferred_.push_back(file->path);
        // Added for a failed file too, so that the next one starts at its planned place: with
        // files of 100 and 300 bytes the second starts at 100 either way.
        done_ += file->size;
    }
    // Every byte is done: also a task of empty files ends at 100.
    show(total_);
}

// Made before anything inside it; one that exists already is no failure: a copy merges.
bool wyn_ftp_download_task::make_folder(const std::string& target)
{
    return detail::make_host_folder(target, handler_);
}

// Returns true only once the target is committed. False means that this item failed, and the
// caller goes on with the next.
bool wyn_ftp_download_task::download_file(const std::shared_ptr<wyn_file>& file,
                                          const std::string& target)
{
    auto filesystem = get_services()->filesystem_man.get_by_path(target, handler_);
    if (!filesystem)
        return false;
    // Opened here, so that the question about an existing target comes from this thread;
    // the stream stages the data and leaves an older target as it is until `commit`.
    auto stream = filesystem->create_stream(target, mode_write, disposition_create_new, handler_);
    if (!stream || !stream->is_valid())
        return false;
    auto command = std::make_shared<wyn_ftp_command_download_file>(session_->get_connection(),
                                                                   call_sync, sink());
    // The figures cover the whole task, not just this file: for the second of two files of 100 and
    // 300 bytes, `total` is 400, `base` is 100 and `file_size` is 300.
    command->total = total_;
    command->base = done_;
    command->file_size = file->size;
    command->progress = progress_;
    command->estimater = &estimater_;
    command->set_path(detail::remote_path(file->path));
    command->set_target(stream);
    const auto result = run_command(command, "run");
    if (result.status != net_success || command->file_handler()->failure()) {
        // The failed command may stay in the session's queue for a while: the uncommitted
        // target goes with this function's reference.
        command->file_handler()->release_stream();
    }
    // The file handler's own failure comes first and is offered even when the command itself ended
    // in success.
    if (const auto failure = command->file_handler()->failure()) {
        offer(failure, file->path);
        return false;
    }
    if (result.status != net_success) {
        // A cancelled transfer also ends without success, so the cancel is looked at before the
        // result is offered to the user as an error.
        check_cancel();
        offer(result, file->path);
        return false;
    }
    // Receiving all the bytes is not enough: if the commit returns false, the item does not count
    // as transferred.
    return stream->commit();
}

// `changed` lives here and not in `upload_items`, so that the folders touched so far are still
// known when an exception ends the upload. They are notified on both ways out, and the exception
// then goes on to the caller.
void wyn_ftp_upload_task::run()
{
    begin_run();
    start_figures();
    // The cached listings hold for one run only; the server's folders may have changed since an
    // earlier one.
    listings_.clear();
    std::set<std::string> changed;
    try {
        upload_items(changed);
    } catch (...) {
        notify_changed(changed);
        throw;
    }
    notify_changed(changed);
}

void wyn_ftp_upload_task::upload_items(std::set<std::string>& changed)
{
    const std::string action = get_services()->localize.load_string("IDS_UPLOADING_ACTION");
    std::size_t index = 0;
    for (const auto& [file, target] : items_) {
        session_ = detail::live_session(session_, path_, handler_);
        show_item(action, target, index++, true);
        WYN_LOG(1) << "FTP_UPLOAD: " << print::print_path(file->path) << " -> "
                   << print::print_path(target);
        std::string folder;
        url::split_path(detail::remote_path(target), &folder, nullptr);
        // Noted before the transfer, so that a folder is notified even if its item fails or throws
        // half-way. The set keeps one entry for many files in the same folder.
        changed.insert(folder);
        const bool done = is_folder(*file) ? make_folder(file, target) : upload_file(file, target);
        if (done)
            transferred_.push_back(file->path);
        if (!is_folder(*file))
            done_ += file->size;
    }
    show(total_);
}

// Looks `name` up in the cached listing of `folder`, which is fetched on first use. True means
// that the question was answered: `flags` then holds the entry's flags, or is empty if there is no
// such name. False means that the listing failed and has been offered already, so callers just
// return.
bool wyn_ftp_upload_task::find_entry(const std::string& folder, const std::string& name,
                                     std::optional<std::uint32_t>& flags,
                                     const std::string& item)
{
    // `make_folder` passes the same variable twice; an answer from the first call must not survive
    // into the second.
    flags.reset();
    auto known = listings_.find(folder);
    if (known == listings_.end()) {
        auto entries = list_folder(folder);
        if (!entries) {
            check_cancel();
            // Without the listing an existing file could be replaced unasked.
            offer(wyn_file_exception(status_error_remote_server_error, place_read_directory,
                                     item, "open_directory", 0));
            return false;
        }
        // This creates the cache entry even when the folder is empty, so an empty folder is not
        // listed again for the next item.
        auto& names = listings_[folder];
        for (const auto& entry : *entries) {
            std::string entry_name;
            // Keys are the last part of the path, split the same way as the callers split their
            // targets, so that both sides compare alike.
            url::split_path(detail::remote_path(entry->path), nullptr, &entry_name);
            names[entry_name] = entry->flags;
        }
        known = listings_.find(folder);
    }
    const auto it = known->second.find(name);
    if (it != known->second.end())
        flags = it->second;
    return true;
}

// Returns true if the folder is there at the end, whether made now or found. A file of the same
// name cannot be merged with, so the item fails.
bool wyn_ftp_upload_task::make_folder(const std::shared_ptr<wyn_file>& file,
                                      const std::string& target)
{
    const std::string remote = detail::remote_path(target);
    std::string folder, name;
    url::split_path(remote, &folder, &name);
    std::optional<std::uint32_t> existing;
    if (!find_entry(folder, name, existing, target))
        return false;
    if (existing && is_folder_flags(*existing))
        return true;
    if (existing) {
        offer(wyn_file_exception(status_error_path_is_exist, place_make_directory, target,
                                 "make_directory", 0));
        return false;
    }
    auto command = std::make_shared<wyn_ftp_command_in_dir<wyn_ftp_command_mkd>>(
        session_->get_connection(), call_sync, sink());
    command->set_path(remote, true);
    const auto result = run_command(command, "run");
    if (result.status != net_success) {
        check_cancel();
        // Refused because it is there by now: merged like one that was there before.
        listings_.erase(folder);
        // With the cached listing erased, this asks the server again; the old one would only
        // repeat that the name is absent.
        if (find_entry(folder, name, existing, target) && existing && is_folder_flags(*existing))
            return true;
        offer(result, file->path);
        return false;
    }
    // Keeps the cache in step with the server, so that a later item with this target finds the
    // folder.
    listings_[folder][name] = file_flag_directory;
    // Creates an empty listing for the new folder. Files that go into it are then found absent
    // without asking the server for a listing.
    listings_[remote];
    return true;
}

// Makes a hidden name beside the target, such as ".a.txt.jup-0012ab34" for "a.txt", and draws
// again while the listing holds it. `find_entry` must have loaded the folder's listing before, or
// there is nothing to compare with.
std::string wyn_ftp_upload_task::temporary_name(const std::string& folder, const std::string& name)
{
    // One generator per thread, seeded once, needs no lock.
    static thread_local std::mt19937 random{std::random_device{}()};
    const auto& names = listings_[folder];
    for (;;) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        std::string candidate = "." + name + ".jup-" + suffix;
        if (!names.count(candidate))
            return candidate;
    }
}

// Settles the question about an existing target first, then opens the source, sends it under a
// temporary name and renames it at the end. Up to the rename, nothing under the target's name is
// touched.
bool wyn_ftp_upload_task::upload_file(const std::shared_ptr<wyn_file>& file,
                                      const std::string& target)
{
    const std::string remote = detail::remote_path(target);
    std::string folder, name;
    url::split_path(remote, &folder, &name);
    std::optional<std::uint32_t> existing;
    if (!find_entry(folder, name, existing, target))
        return false;
    if (existing) {
        if (is_folder_flags(*existing)) {
            offer(wyn_file_exception(status_error_path_is_exist, place_create, target, "upload",
                                     0));
            return false;
        }
        // STOR would replace it unasked: the question a local target gets.
        const wyn_file_exception exists(status_error_path_is_exist, place_create, target,
                                        "upload", 0);
        const auto answer = handler_.process_error(
            exists, action_abort | action_skip | action_skip_all | action_overwrite |
                        action_overwrite_all);
        // Abort ends the whole run: the exception leaves `upload_items`, and `run` notifies the
        // changed folders on the way.
        if (answer == action_abort)
            throw exists;
        // The remote file stays as it is and the upload goes on with the next item.
        if (answer != action_overwrite)
            return false;
    }
    // The item's own file system is preferred; the path is looked up only when it has none.
    auto source_fs = file->filesystem;
    if (!source_fs)
        source_fs = get_services()->filesystem_man.get_by_path(file->path, handler_);
    if (!source_fs)
        return false;
    // Opened before the upload command exists, so a source that cannot be read leaves nothing on
    // the server.
    auto source = source_fs->create_stream(file->path, mode_read, disposition_open_existing,
                                           handler_);
    if (!source || !source->is_valid())
        return false;
    // Written under another name until complete: an old file stays whole, and a transfer cut
    // off half-way never looks like a whole file under the target's name.
    const std::string stored = join(folder, temporary_name(folder, name));
    auto command = std::make_shared<wyn_ftp_command_upload_file>(session_->get_connection(),
                                                                 call_sync, sink());
    command->total = total_;
    command->base = done_;
    command->file_size = file->size;
    command->progress = progress_;
    command->estimater = &estimater_;
    command->set_path(stored);
    command->set_source(source);
    const auto result = run_command(command, "run");
    // Removal comes before the offer and the cancel check, so that it is done whichever way these
    // end. The handler's failure is offered with the source path, any other with the target.
    const auto failure = command->file_handler()->failure();
    if (failure || result.status != net_success) {
        // Whatever arrived of it is no file of the user's.
        remove_staged_file(stored);
        if (failure)
            offer(failure, file->path);
        check_cancel();
        if (!failure)
            offer_upload(result, target);
        return false;
    }
    // Only `replace` may delete a file under the target's name, so it is chosen only after the
    // user agreed to overwrite one.
    if (!(existing ? replace(stored, remote, target) : rename_new(stored, remote, target)))
        return false;
    // Recorded as a file, without the directory flag, so that a later item with the same target
    // leads to the overwrite question.
    listings_[folder][name] = 0;
    return true;
}

// An FTP rename has two halves: the old name, then the new one. `source_taken` tells which was
// refused: false means the old name, true with a false result means the new one. Nothing is
// offered here; the callers choose what a refusal means.
bool wyn_ftp_upload_task::rename_remote(const std::string& from, const std::string& to,
                                        bool& source_taken)
{
    auto command = std::make_shared<wyn_ftp_command_rename_file>(session_->get_connection(),
                                                                 call_sync, cleanup_sink());
    command->set_paths(from, to, {});
    const auto result = run_command(command, "run");
    source_taken = command->source_accepted();
    return result.status == net_success;
}

// A refused rename leaves no partial file: the staged one is deleted, and the item fails.
bool wyn_ftp_upload_task::rename_new(const std::string& temporary, const std::string& remote,
                                     const std::string& target)
{
    bool source_taken = false;
    if (rename_remote(temporary, remote, source_taken))
        return true;
    WYN_LOG(0) << "ftp: the server refused to rename the uploaded file to "
               << print::print_path(remote) << ", the uploaded file is deleted";
    remove_staged_file(temporary);
    offer(wyn_file_exception(status_error_remote_server_error, place_rename, target,
                             "rename_file", 0));
    return false;
}

// Tries a plain rename first, as it leaves no moment without a file under the target's name. Only
// if the server took the old name but refused the new one is the old file deleted and the rename
// tried again.
bool wyn_ftp_upload_task::replace(const std::string& temporary, const std::string& remote,
                                  const std::string& target)
{
    bool source_taken = false;
    if (rename_remote(temporary, remote, source_taken))
        return true;
    const std::string temporary_url = session_->get_session_url() + temporary;
    // The server refused the temporary name itself, so deleting the old file would not help. The
    // old file stays and only the staged one goes.
    if (!source_taken) {
        remove_staged_file(temporary);
        offer(wyn_file_exception(status_error_remote_server_error, place_rename, target,
                                 "rename_file", 0));
        return false;
    }
    // Some servers refuse to rename onto an existing name: the old file goes first.
    WYN_LOG(1) << "ftp: " << wyn::print::print_path(remote)
               << " is not replaced by a rename, it is deleted first";
    // The old file could not be deleted and is still the user's copy, so the staged one can go.
    if (!remove_remote_file(remote, true)) {
        remove_staged_file(temporary);
        offer(wyn_file_exception(status_error_remote_server_error, place_rename, target,
                                 "rename_file", 0));
        return false;
    }
    // From here on the staged file is the only copy left, so a failure no longer deletes it; the
    // error names its place on the server instead.
    if (rename_remote(temporary, remote, source_taken))
        return true;
    // The old file is gone; the new one is complete under the temporary name.
    offer(wyn_file_exception(status_error_remote_server_error, place_rename, temporary_url,
                             "rename_file", 0));
    return false;
}

}  // namespace wyn::net::ftp
