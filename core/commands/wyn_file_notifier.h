// Receives the entries a tree walk finds, as it finds them.
#pragma once

#include <memory>

#include "wyn_file.h"

namespace wyn::command {

// Called on the walking (worker) thread. Every operation does nothing by default.
class wyn_file_notifier {
public:
    virtual ~wyn_file_notifier() = default;
    // The walk starts in `filesystem`.
    virtual void notify_start(std::shared_ptr<wyn_filesystem> filesystem) {}
    // The walk is over; hand on whatever is pending.
    virtual void notify_complete() {}
    // `file` matched.
    virtual void notify_file(std::shared_ptr<wyn_file> file) {}
};

}  // namespace wyn::command
