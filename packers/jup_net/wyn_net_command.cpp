/*
 * Carries a command from its start to a single end. Starting it attaches it to a connected
 * connection and calls the protocol's send step; the answer, a time-out or a closed connection
 * then leads to one of the ending methods. Each of them first takes the same guard under the
 * mutex, so the first wins when a cancel on one thread meets an answer on another. Callbacks are
 * moved out under that lock and run after it is released, so they may call back into the command.
 */
#include "packers/jup_net/wyn_net_command.h"

#include <cassert>

#include "packers/jup_net/wyn_net_print.h"
#include "wyn_log.h"

namespace wyn::net {

wyn_net_command::wyn_net_command(std::shared_ptr<wyn_net_connection> connection,
                                 wyn_call_type call_type,
                                 std::shared_ptr<wyn_net_progress> progress)
    : connection_(std::move(connection)), call_type_(call_type), progress_(std::move(progress))
{
}

void wyn_net_command::set_callback(complete_callback complete, error_callback error)
{
    std::lock_guard lock(mutex_);
    complete_callback_ = std::move(complete);
    error_callback_ = std::move(error);
}

void wyn_net_command::reset_callbacks()
{
    std::lock_guard lock(mutex_);
    complete_callback_ = nullptr;
    error_callback_ = nullptr;
}

bool wyn_net_command::is_running() const
{
    std::lock_guard lock(mutex_);
    return !ended_;
}

// Hands the callbacks to the one caller that finds `ended_` unset. A null pointer means that
// callback is dropped: `cancel` passes two and so runs neither.
bool wyn_net_command::take_end(complete_callback* complete, error_callback* error)
{
    std::lock_guard lock(mutex_);
    if (ended_)
        return false;
    ended_ = true;
    if (complete)
        *complete = std::move(complete_callback_);
    if (error)
        *error = std::move(error_callback_);
    complete_callback_ = nullptr;
    error_callback_ = nullptr;
    return true;
}

// The state is stored under the mutex although it is atomic: otherwise it could change between a
// waiter's check and its sleep, and the wake-up would be lost.
void wyn_net_command::end_in(run_state state)
{
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    ended_signal_.notify_all();
}

bool wyn_net_command::wait_finished(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return ended_signal_.wait_for(lock, timeout, [this] { return is_finished(); });
}

void wyn_net_command::on_idle()
{
    if (get_state() == state_running && progress_ && progress_->is_cancelled())
        cancel();
}

void wyn_net_command::invoke(const std::string& from)
{
    WYN_LOG(2) << "NET: command is invoked: command = " << print::print_command(*this)
               << " from " << from;
    // Changes nothing when the queue has already marked the command running.
    set_running();
    // A command cancelled before it started stays failed and is not run.
    if (get_state() != state_running || !is_running())
        return;
    do_invoke();
}

void wyn_net_command::do_invoke()
{
    assert(connection_ && "connection");
    if (connection_->is_connected()) {
        // Attached before the first line goes out, so a quick answer finds its receiver.
        connection_->attach_receiver(shared_from_this());
        send_command();
    } else {
        report_error({net_not_connected, {}});
    }
}

void wyn_net_command::send(const std::string& line)
{
    assert(connection_ && "connection");
    if (!is_running())
        return;
    progress_from_data(line.rfind("PASS ", 0) == 0 ? "PASS ***" : line, progress_entry_command);
    connection_->send(line);
}

void wyn_net_command::progress_from_data(std::string text, wyn_progress_entry_type type)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (progress_ && !text.empty())
        progress_->add_text(text, type);
}

void wyn_net_command::finalize()
{
    complete_callback complete;
    if (!take_end(&complete, nullptr))
        return;
    WYN_LOG(2) << "NET: command is finalized: command = " << print::print_command(*this);
    if (connection_)
        connection_->detach(this, this);
    // Runs before the final state is set, so a thread woken by `end_in` sees what the callback
    // did.
    if (complete)
        complete();
    end_in(state_complete);
}

void wyn_net_command::report_error(const wyn_net_result& result)
{
    error_callback error;
    if (!take_end(nullptr, &error))
        return;
    WYN_LOG(0) << "NET: error is reported: command = " << print::print_command(*this) << ", "
               << print::print_net_result(result);
    if (connection_)
        connection_->detach(this, this);
    if (error)
        error(result);
    else
        WYN_LOG(1) << "NET: no error callback is specified";
    end_in(state_failed);
}

// Ends the command as `report_error` does, but leaves the connection's receiver and sender as they
// are.
void wyn_net_command::on_error(const wyn_net_result& result)
{
    error_callback error;
    if (!take_end(nullptr, &error))
        return;
    WYN_LOG(0) << "COMMAND: error happens during " << get_name();
    if (error)
        error(result);
    end_in(state_failed);
}

void wyn_net_command::on_recv_timeout()
{
    report_error({net_error_reading, {}});
}

void wyn_net_command::on_recv_closed()
{
    report_error({net_error_reading, {}});
}

void wyn_net_command::cancel()
{
    if (!take_end(nullptr, nullptr))
        return;
    end_in(state_failed);
    if (connection_)
        connection_->detach(this, this);
}

}  // namespace wyn::net
