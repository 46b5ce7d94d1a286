/*
 * Keeps commands in a list and starts only its head, so a later command waits until the earlier
 * ones have ended and been taken off. Each idle pass ticks the queued commands, removes finished
 * ones and picks a new head; the pick is invoked after the lock is released. Scheduling,
 * cancelling and the queries share the list under one mutex.
 */
#include "packers/jup_net/wyn_net_command_queue.h"

#include <algorithm>
#include <chrono>

#include "packers/jup_net/wyn_net_print.h"
#include "wyn_log.h"

namespace wyn::net {

void wyn_net_command_queue::run_command(const std::shared_ptr<wyn_net_command>& command,
                                        const std::string& from)
{
    WYN_LOG(2) << "NET: command is scheduled: command = " << print::print_command(*command)
               << ", " << print::print_call_type(command->get_call_type()) << " from " << from;
    // Behind a running head a nested command would wait for that head to end, so it bypasses the
    // list.
    if (command->get_call_type() == call_nested) {
        command->invoke("run_command");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
    }
    if (command->get_call_type() != call_sync)
        return;
    // Commands end by themselves, also through the connection's time-outs, so this ends.
    // The queue is advanced every 10 ms; the command's end wakes the caller at once.
    while (!command->is_finished()) {
        on_idle();
        command->wait_finished(std::chrono::milliseconds(10));
    }
}

void wyn_net_command_queue::on_idle()
{
    std::shared_ptr<wyn_net_command> picked;
    {
        std::lock_guard lock(mutex_);
        for (auto it = commands_.begin(); it != commands_.end();) {
            const auto& command = *it;
            command->on_idle();
            // Removing the head makes the next entry first within the same pass: with a complete A
            // before a new B, A is erased and B is picked at once.
            if (it == commands_.begin() && command->get_state() == wyn_net_command::state_new) {
                picked = command;
                // Marked under the lock, so two steps on two threads never start it twice.
                picked->set_running();
            }
            const int state = command->get_state();
            if (state == wyn_net_command::state_failed) {
                // Logged before the erase, because `command` refers into the list node that the
                // erase destroys.
                WYN_LOG(2) << "NET: failed command is removed: command = "
                           << print::print_command(*command);
                it = commands_.erase(it);
            } else if (state == wyn_net_command::state_complete) {
                WYN_LOG(2) << "NET: complete command is removed: command: "
                           << print::print_command(*command);
                it = commands_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Invoked without the lock: a command may end at once, and its callback may schedule another,
    // which locks the same mutex.
    if (picked)
        picked->invoke("on_idle");
}

void wyn_net_command_queue::cancel_on_error(const std::shared_ptr<wyn_net_command>& command)
{
    // `command` may be one that is not in the list, such as a nested one; if it is queued too, its
    // second cancel has no effect.
    if (command) {
        WYN_LOG(2) << "NET: command is cancelled: command = " << print::print_command(*command);
        command->cancel();
    }
    std::lock_guard lock(mutex_);
    for (const auto& queued : commands_) {
        WYN_LOG(2) << "NET: command is cancelled: command = " << print::print_command(*queued);
        queued->cancel();
    }
}

std::list<std::shared_ptr<wyn_net_command>> wyn_net_command_queue::running() const
{
    std::list<std::shared_ptr<wyn_net_command>> out;
    std::lock_guard lock(mutex_);
    for (const auto& command : commands_)
        if (command->get_state() == wyn_net_command::state_running)
            out.push_back(command);
    return out;
}

bool wyn_net_command_queue::holds_only_ended() const
{
    std::lock_guard lock(mutex_);
    // An empty range would satisfy `all_of`, so it is ruled out first.
    if (commands_.empty())
        return false;
    return std::all_of(commands_.begin(), commands_.end(),
                       [](const auto& command) { return command->is_finished(); });
}

bool wyn_net_command_queue::empty() const
{
    std::lock_guard lock(mutex_);
    return commands_.empty();
}

}  // namespace wyn::net
