// The road from any thread to the main thread.
#pragma once

#include <list>
#include <mutex>

#include "wyn_faces.h"

namespace wyn {

class wyn_traverse_queue : public wyn_traverse_queue_face {
public:
    void schedule(std::function<void()> f) override;
    // Every call is guarded: whatever one throws is logged and the next still runs.
    void process_idle() override;

private:
    std::list<std::function<void()>> pending_;
    std::mutex mutex_;
    // Taken out of `pending_` but not run yet; main thread only. A member rather than a local
    // of `process_idle`, so that an idle pass nested inside a call (a modal dialog's event
    // loop) first finishes the older calls and the order of arrival holds.
    std::list<std::function<void()>> ready_;
};

}  // namespace wyn
