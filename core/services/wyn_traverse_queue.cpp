#include "core/services/wyn_traverse_queue.h"

#include "core/services/wyn_main_thread.h"
#include "wyn_log.h"

namespace wyn {

void wyn_traverse_queue::schedule(std::function<void()> f)
{
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(f));
}

void wyn_traverse_queue::process_idle()
{
    check_main_thread("traverse queue");
    {
        std::lock_guard lock(mutex_);
        ready_.splice(ready_.end(), pending_);
    }
    while (!ready_.empty()) {
        const std::function<void()> call = std::move(ready_.front());
        ready_.pop_front();
        // A worker may be waiting on what a later call does: one failure must not drop the
        // rest of the queue, whatever was thrown.
        try {
            call();
        } catch (const std::exception& e) {
            WYN_LOG(1) << "---EXCEPTION: " << e.what();
        } catch (...) {
            WYN_LOG(1) << "---EXCEPTION: unknown exception";
        }
    }
}

}  // namespace wyn
