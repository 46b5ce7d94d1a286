/*
 * Reads or writes one remote file over SFTP, making its libssh2 calls through the connection's
 * `sync_invoke`. The constructor picks either the file itself or a temporary one beside it, and a
 * null `handle_` afterwards means that nothing was opened. Written data gathers in `unwritten_`
 * and goes out through `flush`, which the calls that depend on the remote position or on complete
 * contents run first. `failed_` remembers a read or write fault and turns a later `commit` into a
 * discard. Writing has to end with `commit`, because the destructor removes a temporary file still
 * recorded in `temp_path_`.
 */
#include "packers/jup_net/wyn_sftp_stream.h"

#include <cerrno>

#include "core/posix/wyn_posix_stream.h"
#include "packers/jup_net/wyn_net_session.h"
#include "packers/jup_net/wyn_net_url.h"
#include "packers/jup_net/wyn_sftp_command.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net::ssh {

namespace {

constexpr unsigned c_default_read = 65535;
// 1,048,576 bytes. `write` flushes once the buffer has reached this size, so a batch can be larger
// by part of the last chunk.
constexpr std::size_t c_write_batch = 1 << 20;
// These masks are the answers the handler may give for each kind of failure. The callers rely on
// them: after abort and retry are dealt with, what remains is handled as a skip.
constexpr unsigned c_skip_answers = action_abort | action_skip | action_skip_all;
constexpr unsigned c_open_answers = c_skip_answers | action_retry;
constexpr unsigned c_exists_answers = c_skip_answers | action_overwrite | action_overwrite_all;
constexpr unsigned c_read_answers = action_abort | action_retry | action_skip;
// A failed write leaves the remote position unknown: it is not tried again.
constexpr unsigned c_write_answers = action_abort | action_skip;
constexpr unsigned long c_regular_file = 0100000;
// The type bits of a POSIX mode: 0100644 masked with this gives 0100000, a regular file, while a
// symbolic link gives 0120000.
constexpr unsigned long c_mode_type_mask = 0170000;

}  // namespace

wyn_status sftp_host_status(const ssh_sync_result& result)
{
    // The SFTP status is looked at before the transport's error: `result.code` decides only when
    // `sftp_status` is 0.
    if (result.sftp_status == LIBSSH2_FX_PERMISSION_DENIED)
        return status_error_access_denied;
    if (result.sftp_status != 0)
        return status_error_remote_server_error;
    return map_net_status(ssh_status_of(result.code));
}

// `path_` is declared before `shown_path_`, so it is already set when `shown_path_` falls back to
// it. The parameter `path` has been moved from by then and must not be used in the body.
wyn_sftp_stream::wyn_sftp_stream(std::string path, wyn_file_mode mode,
                                 wyn_create_disposition disposition,
                                 std::shared_ptr<wyn_sftp_connection> connection,
                                 wyn_error_handler& handler, std::string shown_path,
                                 std::shared_ptr<wyn_net_staged_files> staged, std::string key,
                                 std::function<std::shared_ptr<wyn_sftp_connection>()> reconnect)
    : path_(std::move(path)), shown_path_(shown_path.empty() ? path_ : std::move(shown_path)),
      connection_(std::move(connection)), handler_(handler), staged_(std::move(staged)),
      key_(std::move(key)), reconnect_(std::move(reconnect))
{
    unsigned long access = 0;
    if (mode == mode_read)
        access = LIBSSH2_FXF_READ;
    else if (mode & 1)
        access = LIBSSH2_FXF_WRITE;
    // Only the two create dispositions are staged. A write with another disposition opens the
    // existing file directly, with no create or truncate flag, so its old contents stay except
    // where they are written over.
    if ((access & LIBSSH2_FXF_WRITE) && disposition == disposition_create_always)
        open_staged(access, true);
    else if ((access & LIBSSH2_FXF_WRITE) && disposition == disposition_create_new)
        open_new(access);
    else
        open_in_place(access);
}

// A new file is staged too: a copy cut off half-way must not look whole under its name.
void wyn_sftp_stream::open_new(unsigned long access)
{
    // Even when the name is free now, `replace` stays false, so `commit` does not ask the server
    // to overwrite a file that turns up before the rename.
    if (!remote_exists(nullptr)) {
        open_staged(access, false);
        return;
    }
    const wyn_file_exception exists(status_error_path_is_exist, place_open_file, shown_path_,
                                    "open_file", 0);
    const auto answer = handler_.process_error(exists, c_exists_answers);
    if (answer == action_abort)
        throw exists;
    // With a skip neither branch opens anything: `handle_` stays null and the caller sees an
    // invalid stream.
    if (answer == action_overwrite || answer == action_overwrite_all)
        open_staged(access, true);
}

wyn_sftp_stream::~wyn_sftp_stream()
{
    // After a finished `commit` both `handle_` and `temp_path_` are empty and this does nothing.
    // After an exception or an early return it closes the handle and removes the temporary file.
    discard();
}

namespace {

// A write that failed on its way to the server is a write fault, not a failed download.
wyn_status stream_status(const ssh_sync_result& result, wyn_error_place place)
{
    const wyn_status status = sftp_host_status(result);
    // Only the download status is exchanged. A refusal by the server, such as permission denied,
    // keeps its own status for writes too.
    return place == place_write && status == status_error_cant_download
               ? status_error_write_data_fault
               : status;
}

}  // namespace

wyn_error_action wyn_sftp_stream::offer(const ssh_sync_result& result, wyn_error_place place,
                                        const char* operation, unsigned allowed) const
{
    const wyn_file_exception e(stream_status(result, place), place, shown_path_, operation,
                               static_cast<unsigned>(result.sftp_status));
    const auto answer = handler_.process_error(e, allowed);
    if (answer == action_abort)
        throw e;
    return answer;
}

void wyn_sftp_stream::fail_item(const ssh_sync_result& result, wyn_error_place place,
                                const char* operation)
{
    // Set before the throw, so that a caller who catches the failure and still calls `commit` gets
    // false and no renamed file.
    failed_ = true;
    throw wyn_stream_failure(wyn_file_exception(stream_status(result, place), place, shown_path_,
                                                operation,
                                                static_cast<unsigned>(result.sftp_status)));
}

bool wyn_sftp_stream::remote_exists(unsigned long* permissions)
{
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    // LSTAT looks at the name itself and not at what a link points to, so a link whose target is
    // gone still counts as existing. Any failure of the request counts as not there.
    const auto result = connection_->sync_invoke([&] {
        return libssh2_sftp_stat_ex(connection_->sftp(), path_.data(),
                                    static_cast<unsigned>(path_.size()), LIBSSH2_SFTP_LSTAT,
                                    &attributes);
    });
    if (result.result != 0)
        return false;
    if (permissions)
        *permissions = attributes.permissions;
    return true;
}

void wyn_sftp_stream::open_in_place(unsigned long flags)
{
    for (;;) {
        const auto result = connection_->open_file(&handle_, path_, flags, 0644);
        // The handle decides, not the result. 0644 would matter only for a file being created,
        // which these flags do not ask for.
        if (handle_) {
            return;
        }
        if (offer(result, place_open_file, "open_file", c_open_answers) != action_retry)
            return;
        reconnect_if_lost();
    }
}

// A retry after the connection ended goes to the server's new session.
void wyn_sftp_stream::reconnect_if_lost()
{
    // Called only from the open loops, while `handle_` is null: a handle belongs to the connection
    // that opened it and could not be carried over to another.
    if (!reconnect_ || (connection_->is_connected() && !connection_->is_peer_gone()))
        return;
    // When no new connection is to be had the old one stays, and the next try fails and is offered
    // again.
    if (auto fresh = reconnect_())
        connection_ = std::move(fresh);
}

// The new contents go to a name of their own beside the target, with the target's
// permissions, until `commit`.
bool wyn_sftp_stream::open_staged(unsigned long access, bool replace)
{
    replace_ = replace;
    unsigned long permissions = 0;
    const bool exists = remote_exists(&permissions);
    // A target with mode 0100755 gives 0755 here. A missing target, a link (0120777) or anything
    // else that is not a regular file gives 0644.
    const long mode = (exists && (permissions & c_mode_type_mask) == c_regular_file)
                          ? static_cast<long>(permissions & 07777)
                          : 0644;
    std::string folder;
    url::split_path(path_, &folder, nullptr);
    for (;;) {
        // EXCL makes the server refuse a name that is taken, so a name is asked for on each try
        // instead of once before the loop.
        const std::string temp = posix::temporary_name(folder);
        const auto result = connection_->open_file(
            &handle_, temp, access | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL, mode);
        if (handle_) {
            // Recorded only after the open succeeded, so `discard` cannot remove a file that this
            // stream did not create.
            temp_path_ = temp;
            return true;
        }
        if (offer(result, place_open_file, "open_file", c_open_answers) != action_retry)
            return false;
        reconnect_if_lost();
    }
}

void wyn_sftp_stream::read(std::string& chunk, unsigned max)
{
    const unsigned size = max == 0 ? c_default_read : max;
    for (;;) {
        if (!handle_) {
            chunk.clear();
            return;
        }
        chunk.resize(size);
        const auto result = connection_->sync_invoke(
            [&] { return static_cast<int>(libssh2_sftp_read(handle_, chunk.data(), size)); });
        if (result.result >= 0) {
            // Cut to what arrived, which may be less than was asked for. An empty chunk means the
            // end of the file, or a stream without a handle.
            chunk.resize(static_cast<std::size_t>(result.result));
            return;
        }
        chunk.clear();
        // A retry reads again through the same handle, and the buffer is resized at the top of the
        // loop. A skip ends in `fail_item`, so a fault is never mistaken for the end of the file.
        if (offer(result, place_read, "read_file", c_read_answers) == action_retry)
            continue;
        fail_item(result, place_read, "read_file");
    }
}

void wyn_sftp_stream::write(const std::string& data)
{
    if (!handle_)
        return;
    unwritten_ += data;
    if (unwritten_.size() >= c_write_batch)
        flush();
}

// libssh2 sends one call's buffer as a train of packets and then waits for their answers:
// large calls keep the line busy.
void wyn_sftp_stream::flush()
{
    // The buffer is emptied before sending, so a batch that failed part-way is not sent a second
    // time by a later `flush`.
    const std::string data = std::move(unwritten_);
    unwritten_.clear();
    if (!handle_)
        return;
    std::size_t done = 0;
    // One call may take only part of the data: if 300,000 of 1,048,576 bytes are accepted, the
    // next call starts at 300,000 with 748,576 left.
    while (done < data.size()) {
        auto result = connection_->sync_invoke([&] {
            return static_cast<int>(
                libssh2_sftp_write(handle_, data.data() + done, data.size() - done));
        });
        if (result.result > 0) {
            done += static_cast<std::size_t>(result.result);
            continue;
        }
        // No bytes taken from a non-empty rest is treated as an error, since repeating the call
        // could go on without end.
        if (result.result == 0)
            result.code = boost::system::error_code(EIO, boost::system::system_category());
        // Set before `offer`, which may throw on abort, so the stream is marked as failed
        // whichever way this is left.
        failed_ = true;
        offer(result, place_write, "write_file", c_write_answers);
        fail_item(result, place_write, "write_file");
    }
}

std::uint32_t wyn_sftp_stream::get_native_attr() const
{
    if (!handle_)
        return 0;
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const auto result = connection_->sync_invoke([&] {
        return libssh2_sftp_fstat_ex(handle_, &attributes, 0);
    });
    // 0 stands for attributes that could not be read. No failure is offered for that;
    // `get_native_attr` callers have to treat 0 as unknown.
    return result.result == 0 ? static_cast<std::uint32_t>(attributes.permissions) : 0;
}

void wyn_sftp_stream::set_native_attributes(std::uint32_t native, wyn_time modification)
{
    if (!handle_)
        return;
    // Only the permissions and the times go back: sending the other fields as read would set
    // the size too. SFTP sets both times or neither; the access time follows the other.
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    attributes.flags = LIBSSH2_SFTP_ATTR_PERMISSIONS;
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100644
    // becomes 0644.
    attributes.permissions = native & 07777;
    if (!is_not_a_date_time(modification) && modification.time_since_epoch().count() >= 0) {
        // Data still buffered would move the time again when it is written.
        try {
            flush();
        } catch (const wyn_stream_failure&) {
            return;  // answered skip: the stream refuses to commit
        }
        attributes.flags |= LIBSSH2_SFTP_ATTR_ACMODTIME;
        attributes.mtime = static_cast<unsigned long>(modification.time_since_epoch().count());
        attributes.atime = attributes.mtime;
    }
    const auto result = connection_->sync_invoke([&] {
        return libssh2_sftp_fstat_ex(handle_, &attributes, 1);
    });
    if (result.result != 0)
        offer(result, place_set_attributes, "set_attr", c_skip_answers);
}

void wyn_sftp_stream::seek(std::int64_t offset, wyn_seek_direction direction)
{
    if (!handle_)
        return;
    // Buffered bytes belong at the old position and have to be sent before it moves.
    flush();
    std::int64_t base = 0;
    if (direction == seek_current) {
        base = tell();
    } else if (direction == seek_end) {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        const auto result = connection_->sync_invoke([&] {
            return libssh2_sftp_fstat_ex(handle_, &attributes, 0);
        });
        if (result.result != 0) {
            offer(result, place_seek, "seek_file", action_abort | action_skip);
            return;
        }
        base = static_cast<std::int64_t>(attributes.filesize);
    }
    // A target before the start is held at 0: base 100 with offset -150 gives 0. Without this the
    // negative number would become a huge unsigned one.
    const auto position = static_cast<libssh2_uint64_t>(std::max<std::int64_t>(0, base + offset));
    connection_->sync_invoke([&] {
        // libssh2 only changes the offset kept in the handle and returns nothing, so the 0 is
        // there just to give `sync_invoke` a result.
        libssh2_sftp_seek64(handle_, position);
        return 0;
    });
}

std::int64_t wyn_sftp_stream::tell()
{
    if (!handle_)
        return -1;
    // Without the flush the position would leave out the bytes that `write` has accepted but not
    // sent.
    flush();
    std::int64_t position = 0;
    connection_->sync_invoke([&] {
        position = static_cast<std::int64_t>(libssh2_sftp_tell64(handle_));
        return 0;
    });
    return position;
}

void wyn_sftp_stream::set_eof()
{
    const wyn_file_exception refused(status_error_not_implemented, place_truncate, shown_path_,
                                     "set_eof: a remote file is not cut", 0);
    if (handler_.process_error(refused, action_abort | action_skip) == action_abort)
        throw refused;
}

void wyn_sftp_stream::close()
{
    if (!handle_)
        return;
    auto* handle = handle_;
    // Cleared before the close request, so a second `close` does nothing and the handle is not
    // freed twice.
    handle_ = nullptr;
    connection_->sync_invoke([handle] { return libssh2_sftp_close_handle(handle); });
}

void wyn_sftp_stream::remove_remote(const std::string& path)
{
    // This also runs from the destructor and while a failure is being handled, so a refused
    // removal is logged and recorded, not offered to the handler.
    const auto result = connection_->sync_invoke([&] {
        return libssh2_sftp_unlink_ex(connection_->sftp(), path.data(),
                                      static_cast<unsigned>(path.size()));
    });
    if (result.result == 0)
        return;
    WYN_LOG(0) << "sftp: a partial file is left behind: " << wyn::print::print_path(path);
    if (staged_)
        staged_->leave(key_, path);
}

void wyn_sftp_stream::discard()
{
    // Dropped first, since the contents are given up and must not be sent. The file is closed
    // before it is removed, and for a stream opened in place only the close happens.
    unwritten_.clear();
    close();
    if (!temp_path_.empty())
        remove_remote(temp_path_);
    temp_path_.clear();
}

bool wyn_sftp_stream::commit()
{
    if (handle_ && !failed_) {
        try {
            flush();
        } catch (const wyn_stream_failure&) {
            // Answered skip: the file did not arrive whole.
        }
    }
    // `flush` has set `failed_` if it threw above, so the skipped file ends here.
    if (!handle_ || failed_) {
        discard();
        return false;
    }
    auto* handle = handle_;
    handle_ = nullptr;
    // Closed here and not through `close`, because the result is needed: contents may take their
    // final name only after the server has confirmed the close.
    const auto closed =
        connection_->sync_invoke([handle] { return libssh2_sftp_close_handle(handle); });
    if (closed.result != 0) {
        // Cleaned up before the offer, which throws on abort.
        discard();
        offer(closed, place_write, "write_file", action_abort | action_skip);
        return false;
    }
    if (temp_path_.empty())
        return true;
    // Kept as a lambda because it may run twice: once directly and once after the old file has
    // been removed.
    const auto rename = [&] {
        return connection_->sync_invoke([&] {
            return libssh2_sftp_rename_ex(connection_->sftp(), temp_path_.data(),
                                          static_cast<unsigned>(temp_path_.size()), path_.data(),
                                          static_cast<unsigned>(path_.size()),
                                          (replace_ ? LIBSSH2_SFTP_RENAME_OVERWRITE : 0) |
                                              LIBSSH2_SFTP_RENAME_ATOMIC |
                                              LIBSSH2_SFTP_RENAME_NATIVE);
        });
    };
    auto result = rename();
    if (result.result == 0) {
        temp_path_.clear();
        return true;
    }
    // Servers of protocol version 3 (OpenSSH) do not rename onto an existing name: the old
    // file goes first, now that the new one is complete. A new file replaces nothing: one
    // that appeared meanwhile stays, and the refused rename is reported.
    bool old_removed = false;
    if (replace_ && remote_exists(nullptr)) {
        const auto removed = connection_->sync_invoke([&] {
            return libssh2_sftp_unlink_ex(connection_->sftp(), path_.data(),
                                          static_cast<unsigned>(path_.size()));
        });
        old_removed = removed.result == 0;
        // If the old file could not be removed, that refusal becomes the reported failure and the
        // rename is not tried again.
        result = old_removed ? rename() : removed;
    }
    if (result.result == 0) {
        temp_path_.clear();
        return true;
    }
    std::string shown = shown_path_;
    if (old_removed) {
        // The contents are whole under the temporary name only: kept, and said with it.
        shown = temp_path_;
        // Forgetting the name keeps the destructor from deleting what is now the only copy.
        temp_path_.clear();
        WYN_LOG(0) << "sftp: the new file stays under its temporary name: "
                   << wyn::print::print_path(shown);
    } else {
        discard();
    }
    const wyn_file_exception e(sftp_host_status(result), place_rename, shown, "commit_file",
                               static_cast<unsigned>(result.sftp_status));
    if (handler_.process_error(e, action_abort | action_skip) == action_abort)
        throw e;
    return false;
}

}  // namespace wyn::net::ssh
