// Every distinct caption and percentage a progress shows while it is watched, looked at
// every millisecond from a thread of its own: steps that last longer than that are all seen.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wyn_progress.h"

namespace jup_test {

class progress_sampler {
public:
    explicit progress_sampler(std::shared_ptr<wyn::wyn_progress> progress)
        : progress_(std::move(progress)), thread_([this] {
              while (!stop_) {
                  sample();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~progress_sampler() { finish(); }
    progress_sampler(const progress_sampler&) = delete;
    progress_sampler& operator=(const progress_sampler&) = delete;

    // Stops sampling after a last look.
    void finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        sample();
    }

    std::vector<std::string> captions;
    std::vector<unsigned> percents;

private:
    void sample()
    {
        const auto caption = progress_->get_caption();
        const auto percent = progress_->get_percent();
        if (captions.empty() || captions.back() != caption)
            captions.push_back(caption);
        if (percents.empty() || percents.back() != percent)
            percents.push_back(percent);
    }

    std::shared_ptr<wyn::wyn_progress> progress_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace jup_test
