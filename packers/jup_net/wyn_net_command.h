// The base of every protocol exchange: one request and its answer, or a composite chain of
// them. A command attaches itself to its connection, sends its lines, and ends exactly once:
// complete (`finalize`), failed (`report_error`, `on_error`) or cancelled (`cancel`).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "packers/jup_net/wyn_net_connection.h"
#include "packers/jup_net/wyn_net_defs.h"
#include "packers/jup_net/wyn_net_progress.h"
#include "wyn_defs.h"

namespace wyn::net {

class wyn_net_command : public wyn_net_inbound_handler,
                        public wyn_net_outbound_handler,
                        public wyn_net_object,
                        public std::enable_shared_from_this<wyn_net_command> {
public:
    using complete_callback = std::function<void()>;
    using error_callback = std::function<void(const wyn_net_result&)>;

    enum run_state : int { state_new = 0, state_running = 1, state_complete = 2, state_failed = 3 };

    wyn_net_command(std::shared_ptr<wyn_net_connection> connection, wyn_call_type call_type,
                    std::shared_ptr<wyn_net_progress> progress);

    std::string receiver_name() const override { return get_name(); }
    // The short name in log lines ("USER", "*LOGIN").
    virtual std::string get_name() const = 0;
    virtual bool is_critical() const { return true; }
    // Composites also wire their sub-commands here.
    virtual void set_callback(complete_callback complete, error_callback error);
    // A running command whose progress reports a cancel is cancelled.
    virtual void on_idle();
    // Marks the command running and starts it; `from` names the caller in the log.
    virtual void invoke(const std::string& from);
    // Attaches to a connected connection and sends; fails with not_connected otherwise.
    virtual void do_invoke();
    virtual void send_command() {}
    // The first of these three ends the command; later calls, and a `cancel` after them,
    // do nothing. Each callback therefore runs at most once, and none after a cancel.
    virtual void report_error(const wyn_net_result& result);
    virtual void finalize();
    bool on_send(std::string&) override { return true; }
    // The server kept silent while this command waited: error_reading.
    void on_recv_timeout() override;
    // The connection ended while this command waited on it: error_reading.
    void on_recv_closed() override;

    // Writes a line to the server and enters it into the progress (a password masked).
    void send(const std::string& line);
    // The relay composites give their sub-commands as error callback.
    void on_error(const wyn_net_result& result);
    // Ends the command as failed without running a callback. A protocol may tell the server
    // (FTP aborts an exchange whose reply is still owed).
    virtual void cancel();
    void reset_callbacks();
    // Enters `text` without its last line feed into the progress, if there is one; an empty
    // text enters nothing.
    void progress_from_data(std::string text, wyn_progress_entry_type type);

    // New to running; a command that has ended stays as it is.
    void set_running()
    {
        int expected = state_new;
        state_.compare_exchange_strong(expected, state_running);
    }
    int get_state() const { return state_.load(); }
    bool is_finished() const { return get_state() >= state_complete; }
    // Waits until the command has ended or `timeout` has passed; true when it has ended.
    // Any thread.
    bool wait_finished(std::chrono::milliseconds timeout) const;
    wyn_call_type get_call_type() const { return call_type_; }
    const std::shared_ptr<wyn_net_connection>& get_connection() const { return connection_; }
    const std::shared_ptr<wyn_net_progress>& get_progress() const { return progress_; }

protected:
    // False once the command has ended: a parser drops data that still reaches it.
    bool is_running() const;

private:
    // Takes the end guard; false when the command had ended already.
    bool take_end(complete_callback* complete, error_callback* error);
    // Sets the final state and wakes the threads that wait for it.
    void end_in(run_state state);

    std::shared_ptr<wyn_net_connection> connection_;
    complete_callback complete_callback_;
    error_callback error_callback_;
    std::atomic<int> state_{state_new};
    const wyn_call_type call_type_;
    std::shared_ptr<wyn_net_progress> progress_;
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_signal_;
    bool ended_ = false;
};

}  // namespace wyn::net
