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
};

}  // namespace wyn
