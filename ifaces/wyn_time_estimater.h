// The progress record of one long operation, from which speed and time left are estimated.
#pragma once

#include <chrono>
#include <cstdint>

namespace wyn {

// Filled and read by the thread of the operation that owns it. The estimates answer
// `c_not_determined` while they cannot be known yet.
class wyn_time_estimater {
public:
    using clock = std::chrono::system_clock;
    static constexpr std::uint64_t c_not_determined = UINT64_MAX;
    // Below this many whole seconds of progress the speed is too noisy to show.
    static constexpr std::int64_t c_min_elapsed_seconds = 5;

    std::uint64_t total_bytes = 0;
    std::uint64_t done_bytes = 0;
    clock::time_point start_time{};
    clock::time_point last_time{};

    // At the start of the operation: the whole amount, nothing done, both times `now`.
    void start(std::uint64_t total, clock::time_point now = clock::now())
    {
        total_bytes = total;
        done_bytes = 0;
        start_time = now;
        last_time = now;
    }

    // On progress: the amount done so far and when it was reached.
    void update(std::uint64_t done, clock::time_point now = clock::now())
    {
        done_bytes = done;
        last_time = now;
    }

    // Bytes per second over the whole operation so far.
    std::uint64_t get_speed() const
    {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(last_time - start_time).count();
        // Signed on purpose: a clock set back makes the span negative, which is no speed.
        if (elapsed < c_min_elapsed_seconds) return c_not_determined;
        return done_bytes / static_cast<std::uint64_t>(elapsed);
    }

    // Seconds left at the speed so far.
    std::uint64_t get_estimation() const
    {
        const std::uint64_t speed = get_speed();
        if (speed == c_not_determined || speed == 0) return c_not_determined;
        // Done can pass total (a file grew while it was copied): nothing is left then.
        if (done_bytes >= total_bytes) return 0;
        return (total_bytes - done_bytes) / speed;
    }
};

}  // namespace wyn
