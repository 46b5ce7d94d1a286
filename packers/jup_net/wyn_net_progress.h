// Where network commands report the lines they send and receive, and ask whether the user
// has cancelled; the adapter binds that to a host progress and its window.
#pragma once

#include <memory>
#include <string>

#include "wyn_progress.h"

namespace wyn::net {

// Adds nothing and is never cancelled.
class wyn_net_progress {
public:
    virtual ~wyn_net_progress() = default;
    virtual void add_text(const std::string& text, wyn_progress_entry_type type) {}
    virtual bool is_cancelled() { return false; }
};

// Owns a host progress of the network kind whose window shows while the adapter lives:
// opened and closed through the traverse queue, so on the main thread. Any thread.
class wyn_net_progress_adapter final : public wyn_net_progress {
public:
    wyn_net_progress_adapter();
    ~wyn_net_progress_adapter() override;

    void add_text(const std::string& text, wyn_progress_entry_type type) override;
    bool is_cancelled() override;

    const std::shared_ptr<wyn_progress>& progress() const { return progress_; }

private:
    std::shared_ptr<wyn_progress> progress_;
};

}  // namespace wyn::net
