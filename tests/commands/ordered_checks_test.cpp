// Checks run side by side and handed back in the order they were added.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/commands/wyn_ordered_checks.h"

namespace {

using wyn::command::wyn_ordered_checks;

std::shared_ptr<wyn::wyn_file> named(int n)
{
    return std::make_shared<wyn::wyn_file>(nullptr, std::to_string(n), 0, wyn::c_not_a_date_time, 0,
                                           0);
}

// Holds every check until the last one added has ended, so that later checks end first.
class reversed_ends {
public:
    explicit reversed_ends(int count) : left_(count) {}
    // Check `n` of `count`: ends once every check after it has.
    void run(int n)
    {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return left_ == n + 1; });
        --left_;
        ended_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int left_;
};

TEST(ordered_checks, FoundFilesComeInTheOrderAddedWhateverOrderTheyEnd)
{
    for (const unsigned threads : {0u, 1u, 4u}) {
        SCOPED_TRACE(threads);
        // Only 0 and 1 can end in the order added when the checks wait on each other.
        const int count = threads == 4 ? 4 : 12;
        reversed_ends gate(threads == 4 ? count : 0);
        std::vector<std::string> found;
        wyn_ordered_checks checks(
            threads, [&](std::shared_ptr<wyn::wyn_file> file) { found.push_back(file->path); });
        for (int n = 0; n < count; ++n) {
            // Every third one finds nothing; one in four runs here, in its turn.
            const bool here = threads != 4 && n % 4 == 1;
            checks.add(
                [&gate, n, threads]() -> std::shared_ptr<wyn::wyn_file> {
                    if (threads == 4) gate.run(n);
                    return n % 3 == 2 ? nullptr : named(n);
                },
                !here);
        }
        checks.finish();
        std::vector<std::string> expected;
        for (int n = 0; n < count; ++n)
            if (n % 3 != 2) expected.push_back(std::to_string(n));
        EXPECT_EQ(found, expected);
    }
}

TEST(ordered_checks, AFailureIsRethrownInItsTurnAfterWhatCameBefore)
{
    for (const unsigned threads : {0u, 3u}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> found;
        wyn_ordered_checks checks(
            threads, [&](std::shared_ptr<wyn::wyn_file> file) { found.push_back(file->path); });
        try {
            for (int n = 0; n < 50; ++n)
                checks.add([n]() -> std::shared_ptr<wyn::wyn_file> {
                    if (n == 20) throw std::runtime_error("check 20");
                    return named(n);
                });
            checks.finish();
            FAIL() << "the failure was lost";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "check 20");
        }
        ASSERT_GE(found.size(), 20u);
        for (int n = 0; n < 20; ++n) EXPECT_EQ(found[n], std::to_string(n));
        EXPECT_LE(found.size(), 20u);
    }
}

TEST(ordered_checks, ManyMoreChecksThanCanWaitAtOnceAllArrive)
{
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::vector<std::string> found;
    {
        wyn_ordered_checks checks(
            4, [&](std::shared_ptr<wyn::wyn_file> file) { found.push_back(file->path); });
        for (int n = 0; n < 5000; ++n)
            checks.add([&, n] {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                --running;
                return named(n);
            });
        checks.finish();
    }
    ASSERT_EQ(found.size(), 5000u);
    for (int n = 0; n < 5000; ++n) ASSERT_EQ(found[n], std::to_string(n));
    // The four threads, and the adding thread while it waits for the front.
    EXPECT_LE(most.load(), 5);
}

}  // namespace
