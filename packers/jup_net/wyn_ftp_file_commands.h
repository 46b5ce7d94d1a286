// One file moved by one command: the download (TYPE I, SIZE, a data connection, RETR) writes
// what arrives into a host stream, the upload (TYPE I, a data connection, STOR) sends a host
// stream once both the server and the data connection are ready. The streams are opened by
// the caller on its own thread before the command runs; the commands never open or commit
// them. Nothing is resumed: a file always moves from its first byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "packers/jup_net/wyn_ftp_transfer.h"
#include "wyn_file.h"
#include "wyn_progress.h"
#include "wyn_time_estimater.h"

namespace wyn::net::ftp {

// "SIZE path"; any 2xx is accepted (the size is not read).
class wyn_ftp_command_size final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "SIZE"; }
    std::string path;

protected:
    std::string verb() const override { return "SIZE"; }
    std::string argument() const override { return path; }
};

class wyn_ftp_command_retr final : public wyn_ftp_command_data {
public:
    using wyn_ftp_command_data::wyn_ftp_command_data;
    std::string get_name() const override { return "RETR"; }
    std::string path;

protected:
    std::string verb() const override { return "RETR"; }
    std::string argument() const override { return path; }
};

class wyn_ftp_command_stor final : public wyn_ftp_command_data {
public:
    using wyn_ftp_command_data::wyn_ftp_command_data;
    std::string get_name() const override { return "STOR"; }
    std::string path;

protected:
    std::string verb() const override { return "STOR"; }
    std::string argument() const override { return path; }
};

// Bytes of one upload read at a time.
inline constexpr unsigned c_ftp_send_chunk = 64 * 1024;

// Sits between a data connection and a host stream on the reactor thread: writes what
// arrives, reads what is to be sent, and updates the host progress after every chunk.
// Nothing the host throws there (a failed write or read, the break of a cancelled progress)
// leaves it: the first failure is kept, no further byte moves, and the failure callback
// runs once; the owner hands the kept exception to its own thread.
class wyn_net_file_handler final : public wyn_net_inbound_handler,
                                   public wyn_net_outbound_handler {
public:
    wyn_net_file_handler(std::shared_ptr<wyn_stream> stream, std::shared_ptr<wyn_progress> progress,
                         wyn_time_estimater* estimater, std::uint64_t total, std::uint64_t base,
                         std::uint64_t file_size);

    std::string receiver_name() const override { return "file_handler"; }
    void on_recv(const std::string& data) override;
    // Up to c_ftp_send_chunk bytes; false at the end of the stream.
    bool on_send(std::string& chunk) override;

    // Set before any data moves.
    void set_failure_callback(std::function<void()> callback) { on_failure_ = std::move(callback); }
    // The host's exception that stopped the transfer; empty while none did.
    std::exception_ptr failure() const;
    // Bytes that went through the stream.
    std::uint64_t moved() const { return moved_.load(); }
    // Lets go of the stream after a failed or cancelled transfer, so that an uncommitted
    // target is removed now, not when the failed command leaves the session's queue. No
    // further byte moves.
    void release_stream();

private:
    void update_progress(std::uint64_t count);
    void fail();

    std::mutex stream_mutex_;
    std::shared_ptr<wyn_stream> stream_;
    std::shared_ptr<wyn_progress> progress_;
    wyn_time_estimater* estimater_;
    const std::uint64_t total_;
    const std::uint64_t base_;
    const std::uint64_t file_size_;
    std::uint64_t transferred_ = 0;
    std::atomic<std::uint64_t> moved_{0};
    std::function<void()> on_failure_;
    mutable std::mutex mutex_;
    std::exception_ptr failure_;
};

// What both file commands share: TYPE I, the figures of the progress display and the file
// handler. Set the figures, then the path, then the stream, then the callbacks.
class wyn_ftp_command_upload_download_base : public wyn_ftp_command_transfer {
public:
    wyn_ftp_command_upload_download_base(std::shared_ptr<wyn_net_connection> connection,
                                         wyn_call_type call_type,
                                         std::shared_ptr<wyn_net_progress> progress);

    // Bytes of the whole task, of its files before this one, and of this file as listed.
    std::uint64_t total = 1;
    std::uint64_t base = 0;
    std::uint64_t file_size = 1;
    std::shared_ptr<wyn_progress> progress;
    wyn_time_estimater* estimater = nullptr;

    const std::shared_ptr<wyn_net_file_handler>& file_handler() const { return file_handler_; }

protected:
    void make_file_handler(std::shared_ptr<wyn_stream> stream);

    std::shared_ptr<wyn_net_file_handler> file_handler_;
};

// "*DOWNLOAD": TYPE I, SIZE, PASV (or PORT), RETR; the data goes into the target stream.
class wyn_ftp_command_download_file final : public wyn_ftp_command_upload_download_base {
public:
    wyn_ftp_command_download_file(std::shared_ptr<wyn_net_connection> connection,
                                  wyn_call_type call_type,
                                  std::shared_ptr<wyn_net_progress> progress);

    std::string get_name() const override { return "*DOWNLOAD"; }
    void set_callback(complete_callback complete, error_callback error) override;
    void do_invoke() override;

    // The server's path of the file.
    void set_path(const std::string& path);
    // The open stream the data is written to; the caller commits it.
    void set_target(std::shared_ptr<wyn_stream> stream);

protected:
    void on_type_complete() override;
    void do_init_transfer() override;
    std::shared_ptr<wyn_net_incoming_connection> do_create_data_connection() override;
    void on_cancelled() override;

private:
    void on_size_complete();

    std::shared_ptr<wyn_ftp_command_size> size_;
    std::shared_ptr<wyn_ftp_command_retr> retr_;
};

// "*UPLOAD": TYPE I, PASV (or PORT), STOR; the source stream is sent once STOR was answered
// 125 or 150 and the data connection is open, in whichever order they come.
class wyn_ftp_command_upload_file final : public wyn_ftp_command_upload_download_base {
public:
    wyn_ftp_command_upload_file(std::shared_ptr<wyn_net_connection> connection,
                                wyn_call_type call_type,
                                std::shared_ptr<wyn_net_progress> progress);
    ~wyn_ftp_command_upload_file() override;

    std::string get_name() const override { return "*UPLOAD"; }
    void set_callback(complete_callback complete, error_callback error) override;
    void do_invoke() override;

    // The server's path to store to.
    void set_path(const std::string& path) { stor_->path = path; }
    // The open stream to send.
    void set_source(std::shared_ptr<wyn_stream> stream);

protected:
    void do_init_transfer() override;
    void do_start_data_transfer() override;
    std::shared_ptr<wyn_net_incoming_connection> do_create_data_connection() override;
    void on_cancelled() override;

private:
    void on_start_transfer();
    void try_start_transfer();

    std::shared_ptr<wyn_ftp_command_stor> stor_;
    std::atomic<bool> stor_ready_{false};
    std::atomic<bool> data_ready_{false};
    std::atomic<bool> started_{false};
};

}  // namespace wyn::net::ftp
