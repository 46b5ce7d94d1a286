/*
 * Moves one file over FTP by chaining small commands and pumping bytes between the data connection
 * and a host stream. A download goes through TYPE, SIZE, the data connection and RETR, each
 * completion callback invoking the next step; an upload leaves out SIZE and ends with STOR. The
 * file handler does the reading and writing and reports progress. An exception from the host is
 * kept in the handler, and its callback fails the command. The handler must exist before the data
 * connection is created or started, because the commands attach it there.
 */
#include "packers/jup_net/wyn_ftp_file_commands.h"

#include <algorithm>

#include "wyn_faces.h"
#include "wyn_log.h"

namespace wyn::net::ftp {

namespace {

constexpr std::size_t c_ftp_receive_chunk = 64 * 1024;

}  // namespace

// A total of 0 becomes 1 because update_progress divides by it; a task of empty files then shows 0
// percent instead of dividing by zero.
wyn_net_file_handler::wyn_net_file_handler(std::shared_ptr<wyn_stream> stream,
                                           std::shared_ptr<wyn_progress> progress,
                                           wyn_time_estimater* estimater, std::uint64_t total,
                                           std::uint64_t base, std::uint64_t file_size)
    : stream_(std::move(stream)),
      progress_(std::move(progress)),
      estimater_(estimater),
      total_(total == 0 ? 1 : total),
      base_(base),
      file_size_(file_size)
{
}

void wyn_net_file_handler::release_stream()
{
    // Declared before the lock, so it is destroyed after the unlock: if this was the last
    // reference, the stream closes without stream_mutex_ held. Taking the lock also waits for a
    // write or read in progress to finish.
    std::shared_ptr<wyn_stream> released;
    std::lock_guard lock(stream_mutex_);
    released.swap(stream_);
}

std::exception_ptr wyn_net_file_handler::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

// Must be called from inside a catch block, as current_exception is empty elsewhere. Only the
// first failure is stored and reported. The callback runs after mutex_ is released, so it may call
// failure() without deadlocking.
void wyn_net_file_handler::fail()
{
    {
        std::lock_guard lock(mutex_);
        if (failure_)
            return;
        failure_ = std::current_exception();
    }
    WYN_LOG(1) << "ftp: file_handler - the transfer is stopped by the host";
    if (on_failure_)
        on_failure_();
}

void wyn_net_file_handler::on_recv(const std::string& data)
{
    if (failure())
        return;
    // The inner scope frees stream_mutex_ before the progress update and, when write throws,
    // before the catch block. The failure callback can therefore call release_stream. An empty
    // chunk is not written but still updates the progress, which is where a cancel shows up.
    try {
        {
            std::lock_guard lock(stream_mutex_);
            if (!stream_)
                return;
            if (!data.empty())
                stream_->write(data);
        }
        moved_ += data.size();
        update_progress(data.size());
    } catch (...) {
        fail();
    }
}

// False means the stream gave no more bytes, a normal end. A failed or released stream answers
// true with an empty chunk instead, so that stopping early is not taken for the end of the file.
bool wyn_net_file_handler::on_send(std::string& chunk)
{
    chunk.clear();
    if (failure())
        return true;
    try {
        {
            std::lock_guard lock(stream_mutex_);
            if (!stream_)
                return true;
            stream_->read(chunk, c_ftp_send_chunk);
        }
        moved_ += chunk.size();
        update_progress(chunk.size());
    } catch (...) {
        chunk.clear();
        fail();
        // The data connection is closed by the failure; it must not end as complete.
        return true;
    }
    return !chunk.empty();
}

void wyn_net_file_handler::update_progress(std::uint64_t count)
{
    // Capped at the listed size, so a file that has grown does not use up the share of the files
    // after it. With total 1000, base 400 and file_size 200, 300 moved bytes count as 200: done is
    // 600, shown as 60 percent. The cap of 100 below covers a base and file size that add up to
    // more than total.
    transferred_ = std::min(transferred_ + count, file_size_);
    if (!progress_)
        return;
    const std::uint64_t done = base_ + transferred_;
    if (estimater_)
        estimater_->update(done);
    // Throws once the user has cancelled.
    progress_->set_progress(static_cast<unsigned>(std::min<std::uint64_t>(done * 100 / total_, 100)));
    if (estimater_)
        progress_->set_details(get_services()->localize.format_details(*estimater_, true));
}

wyn_ftp_command_upload_download_base::wyn_ftp_command_upload_download_base(
    std::shared_ptr<wyn_net_connection> connection, wyn_call_type call_type,
    std::shared_ptr<wyn_net_progress> progress)
    : wyn_ftp_command_transfer(std::move(connection), call_type, std::move(progress))
{
    // Any mode but 0 sends "TYPE I", so the bytes travel unchanged; "TYPE A" would allow line ends
    // to be converted.
    type_command()->mode = 1;
}

void wyn_ftp_command_upload_download_base::make_file_handler(std::shared_ptr<wyn_stream> stream)
{
    // The figures are copied into the handler here, so changing total, base or file_size
    // afterwards has no effect on it.
    file_handler_ = std::make_shared<wyn_net_file_handler>(std::move(stream), progress, estimater,
                                                           total, base, file_size);
    // The command owns the handler, which owns the callback; a shared pointer in the capture would
    // keep all of them alive forever. The is_running check ignores a failure that comes after the
    // command has ended. The host's own exception stays in the handler, as only a generic error is
    // passed on.
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    file_handler_->set_failure_callback([weak] {
        auto self = std::static_pointer_cast<wyn_ftp_command_upload_download_base>(weak.lock());
        if (self && self->is_running())
            self->fail_transfer({net_error_generic, {}});
    });
}

wyn_ftp_command_download_file::wyn_ftp_command_download_file(
    std::shared_ptr<wyn_net_connection> connection, wyn_call_type call_type,
    std::shared_ptr<wyn_net_progress> progress)
    : wyn_ftp_command_upload_download_base(connection, call_type, progress),
      size_(std::make_shared<wyn_ftp_command_size>(connection, call_nested, progress)),
      retr_(std::make_shared<wyn_ftp_command_retr>(connection, call_nested, progress))
{
}

void wyn_ftp_command_download_file::set_path(const std::string& path)
{
    size_->path = path;
    retr_->path = path;
}

void wyn_ftp_command_download_file::set_target(std::shared_ptr<wyn_stream> stream)
{
    make_file_handler(std::move(stream));
}

void wyn_ftp_command_download_file::set_callback(complete_callback complete, error_callback error)
{
    wyn_ftp_command_upload_download_base::set_callback(std::move(complete), std::move(error));
    bind_part(*size_, &wyn_ftp_command_download_file::on_size_complete);
    bind_part(*retr_, &wyn_ftp_command_download_file::on_transfer_complete);
    // The control connection is silent while the file moves: data counts as an answer.
    watch_data(*retr_);
}

void wyn_ftp_command_download_file::do_invoke()
{
    // This command sends no line of its own; the chain starts with its TYPE part.
    type_command()->invoke("do_invoke");
}

void wyn_ftp_command_download_file::on_type_complete()
{
    size_->invoke("on_type_complete");
}

void wyn_ftp_command_download_file::on_size_complete()
{
    // The size reply serves only as a step in the chain: its completion opens the way to the data
    // connection.
    invoke_pasv("on_size_complete");
}

void wyn_ftp_command_download_file::do_init_transfer()
{
    retr_->invoke("do_init_transfer");
}

std::shared_ptr<wyn_net_incoming_connection>
wyn_ftp_command_download_file::do_create_data_connection()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - create data connection";
    auto connection = std::make_shared<wyn_net_incoming_connection>(get_connection()->transport());
    connection->set_quiet(true);
    connection->set_read_size(c_ftp_receive_chunk);
    // Attached before the connection is handed back, so the first bytes to arrive already have
    // somewhere to go.
    connection->attach_receiver(file_handler_);
    return connection;
}

void wyn_ftp_command_download_file::on_cancelled()
{
    // The base class cannot reach the private parts of this class, so they are cancelled here
    // after its own clean-up.
    wyn_ftp_command_upload_download_base::on_cancelled();
    size_->cancel();
    retr_->cancel();
}

wyn_ftp_command_upload_file::wyn_ftp_command_upload_file(
    std::shared_ptr<wyn_net_connection> connection, wyn_call_type call_type,
    std::shared_ptr<wyn_net_progress> progress)
    : wyn_ftp_command_upload_download_base(connection, call_type, progress),
      stor_(std::make_shared<wyn_ftp_command_stor>(connection, call_nested, progress))
{
}

wyn_ftp_command_upload_file::~wyn_ftp_command_upload_file()
{
    WYN_LOG(2) << "transfer command destroyed";
}

void wyn_ftp_command_upload_file::set_source(std::shared_ptr<wyn_stream> stream)
{
    make_file_handler(std::move(stream));
}

void wyn_ftp_command_upload_file::set_callback(complete_callback complete, error_callback error)
{
    wyn_ftp_command_upload_download_base::set_callback(std::move(complete), std::move(error));
    bind_part(*stor_, &wyn_ftp_command_upload_file::on_transfer_complete);
    watch_data(*stor_);
    // Weak for the same reason as in make_file_handler: stor_ belongs to this command and holds
    // the callback.
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    stor_->start_callback = [weak] {
        auto self = std::static_pointer_cast<wyn_ftp_command_upload_file>(weak.lock());
        if (self && self->is_running())
            self->on_start_transfer();
    };
}

void wyn_ftp_command_upload_file::do_invoke()
{
    type_command()->invoke("init_transfer");
}

void wyn_ftp_command_upload_file::do_init_transfer()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - call STOR";
    stor_->invoke("do_init_transfer");
}

void wyn_ftp_command_upload_file::do_start_data_transfer()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - data connection is ready to start transfer";
    data_ready_ = true;
    try_start_transfer();
}

void wyn_ftp_command_upload_file::on_start_transfer()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - STOR command is ready to start transfer";
    stor_ready_ = true;
    try_start_transfer();
}

void wyn_ftp_command_upload_file::try_start_transfer()
{
    // Each caller sets its own flag first, so whichever comes second finds both set. The exchange
    // stands last so that a call made too early does not use it up: if STOR is answered before the
    // data connection opens, the first call returns with started_ still false and the second
    // starts the data. If both come at once, only one gets past the exchange.
    if (!stor_ready_ || !data_ready_ || started_.exchange(true))
        return;
    const auto& connection = data_connection();
    if (!connection || !file_handler_)
        return;
    WYN_LOG(2) << "ftp: " << get_name() << " command - the data starts";
    connection->attach_sender(file_handler_);
}

std::shared_ptr<wyn_net_incoming_connection>
wyn_ftp_command_upload_file::do_create_data_connection()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - create data connection";
    // No sender is attached yet, unlike the receiver of a download: the server must accept STOR
    // before any byte is sent, so try_start_transfer does it.
    auto connection = std::make_shared<wyn_net_incoming_connection>(get_connection()->transport());
    connection->set_quiet(true);
    return connection;
}

void wyn_ftp_command_upload_file::on_cancelled()
{
    wyn_ftp_command_upload_download_base::on_cancelled();
    stor_->cancel();
}

}  // namespace wyn::net::ftp
