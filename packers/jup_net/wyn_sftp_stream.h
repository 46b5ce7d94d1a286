// One open remote file as a host stream. Calls run in the caller's thread (a worker's, never
// the reactor's) through the connection's gate. Open, read and write failures are offered to
// the stream's handler (abort throws; skip ends the file as not copied).
//
// Writing never loses what was there and never shows a partial file under the target's name:
// the contents go to a temporary file beside the target, which `commit` puts in its place.
// Create new offers overwrite for an existing file, and its commit does not replace a file
// that appeared meanwhile. A stream dropped without `commit` removes what it wrote; what it
// could not remove (the connection was gone) is recorded for the server's next session.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "packers/jup_net/wyn_net_staged_files.h"
#include "packers/jup_net/wyn_ssh_connection.h"
#include "wyn_exception.h"
#include "wyn_file.h"

namespace wyn::net::ssh {

// The host status of a failed SFTP request: permission denied 1000, any other refusal 1022,
// other failures as the session shows network failures.
wyn_status sftp_host_status(const ssh_sync_result& result);

class wyn_sftp_stream final : public wyn_stream {
public:
    // `path` is the remote path, `shown_path` the one failures name (the caller's URL; the
    // remote path when empty). Opens at once; `is_valid` tells whether it did. A temporary
    // file that cannot be removed is left in `staged` under the session key `key`. A retried
    // open whose connection has ended opens through the connection `reconnect` gives.
    wyn_sftp_stream(std::string path, wyn_file_mode mode, wyn_create_disposition disposition,
                    std::shared_ptr<wyn_sftp_connection> connection, wyn_error_handler& handler,
                    std::string shown_path = {},
                    std::shared_ptr<wyn_net_staged_files> staged = {}, std::string key = {},
                    std::function<std::shared_ptr<wyn_sftp_connection>()> reconnect = {});
    ~wyn_sftp_stream() override;

    bool is_valid() override { return handle_ != nullptr; }
    // At most `max` bytes, 65535 when `max` is 0.
    void read(std::string& chunk, unsigned max) override;
    void write(const std::string& data) override;
    std::uint32_t get_native_attr() const override;
    // The permissions; the time is not applied to a remote file.
    void set_native_attributes(std::uint32_t native, wyn_time modification) override;
    void seek(std::int64_t offset, wyn_seek_direction direction) override;
    std::int64_t tell() override;
    // Cutting a remote file is not supported: offered as not implemented.
    void set_eof() override;
    bool commit() override;

private:
    void open_in_place(unsigned long flags);
    void open_new(unsigned long access);
    void reconnect_if_lost();
    bool open_staged(unsigned long access, bool replace);
    bool remote_exists(unsigned long* permissions);
    // Offers a failure; abort throws. Returns the answer.
    wyn_error_action offer(const ssh_sync_result& result, wyn_error_place place,
                           const char* operation, unsigned allowed) const;
    [[noreturn]] void fail_item(const ssh_sync_result& result, wyn_error_place place,
                                const char* operation);
    // Writes what `write` kept back.
    void flush();
    void close();
    void remove_remote(const std::string& path);
    void discard();

    std::string path_;
    std::string shown_path_;
    std::shared_ptr<wyn_sftp_connection> connection_;
    LIBSSH2_SFTP_HANDLE* handle_ = nullptr;
    wyn_error_handler& handler_;
    // Staged: the temporary file written in place of `path_`, and whether it may replace a
    // file of that name.
    std::string temp_path_;
    bool replace_ = false;
    std::shared_ptr<wyn_net_staged_files> staged_;
    std::string key_;
    std::function<std::shared_ptr<wyn_sftp_connection>()> reconnect_;
    bool failed_ = false;
    // Written, not yet sent: sent in batches.
    std::string unwritten_;
};

}  // namespace wyn::net::ssh
