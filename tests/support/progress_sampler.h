// Every distinct caption and percentage a progress shows while it is watched, looked at
// every millisecond from a thread of its own: steps that last longer than that are all seen.
// With a handshake folder, a test server's steps wait for the looks instead (the server writes
// the number of the step that waits to "request"; the sampler answers in "ack" with the
// number it had read before its latest look), so that no step is missed however loaded the
// machine is.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wyn_progress.h"

namespace jup_test {

class progress_sampler {
public:
    explicit progress_sampler(std::shared_ptr<wyn::wyn_progress> progress,
                              std::string handshake = {})
        : progress_(std::move(progress)), handshake_(std::move(handshake))
    {
        if (!handshake_.empty())
            answer("0");
        thread_ = std::thread([this] {
            while (!stop_) {
                const std::string request = read_request();
                sample();
                if (!request.empty())
                    answer(request);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~progress_sampler() { finish(); }
    progress_sampler(const progress_sampler&) = delete;
    progress_sampler& operator=(const progress_sampler&) = delete;

    // Stops sampling after a last look; a server's steps no longer wait.
    void finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        sample();
        if (!handshake_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(handshake_ + "/ack", ignored);
            std::filesystem::remove(handshake_ + "/request", ignored);
        }
    }

    std::vector<std::string> captions;
    std::vector<unsigned> percents;

private:
    std::string read_request() const
    {
        if (handshake_.empty())
            return {};
        std::ifstream in(handshake_ + "/request");
        std::string number;
        in >> number;
        return number;
    }
    // Written whole, then renamed: the server never reads half a number.
    void answer(const std::string& number) const
    {
        const std::string part = handshake_ + "/ack.part";
        std::ofstream(part) << number;
        std::rename(part.c_str(), (handshake_ + "/ack").c_str());
    }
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
    const std::string handshake_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace jup_test
