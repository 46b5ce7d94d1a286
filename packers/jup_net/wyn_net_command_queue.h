// Runs the commands of one session (or of the HTTP service) one after another: scheduled
// from any thread, started from an idle pass, removed once finished.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "packers/jup_net/wyn_net_command.h"

namespace wyn::net {

class wyn_net_command_queue {
public:
    // Queues the command; a nested one runs at once and is never queued; for a synchronous
    // one the caller advances the queue itself every 10 ms until the command has finished,
    // and returns as soon as it has.
    // Any thread.
    void run_command(const std::shared_ptr<wyn_net_command>& command, const std::string& from);
    // One step: every command's idle tick, the finished ones removed, the head started when
    // it is new. At most one command starts per step, outside the lock.
    void on_idle();
    // Cancels `command` (when given) and every queued command; the next step removes them.
    void cancel_on_error(const std::shared_ptr<wyn_net_command>& command);
    bool empty() const;
    // Commands are queued and every one of them has ended (they wait for the idle pass to be
    // taken off).
    bool holds_only_ended() const;
    // The commands that have started and not ended.
    std::list<std::shared_ptr<wyn_net_command>> running() const;

private:
    std::list<std::shared_ptr<wyn_net_command>> commands_;
    mutable std::mutex mutex_;
};

}  // namespace wyn::net
