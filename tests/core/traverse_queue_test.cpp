// The traverse queue: calls from any thread run on the idle pass, in arrival order, each
// guarded so that one failure never drops the rest.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/services/wyn_main_thread.h"
#include "core/services/wyn_traverse_queue.h"
#include "support/test_support.h"

namespace {

using jup_test::test_log;

// The stamp is "dd/mm/yy hh:mm:ss" and two spaces.
constexpr std::size_t c_stamp_size = 19;

TEST(traverse_queue, calls_of_several_threads_run_in_arrival_order_in_one_pass)
{
    wyn::wyn_traverse_queue queue;
    constexpr int c_threads = 4;
    constexpr int c_calls = 200;

    // The ticket is taken in the same critical section as the append, so ticket order is
    // arrival order.
    std::mutex arrival;
    int next_ticket = 0;
    std::vector<int> ran_tickets;
    std::vector<std::vector<int>> ran_per_thread(c_threads);

    std::vector<std::thread> threads;
    for (int t = 0; t < c_threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < c_calls; ++i) {
                std::lock_guard lock(arrival);
                const int ticket = next_ticket++;
                queue.schedule([&, t, i, ticket] {
                    ran_tickets.push_back(ticket);
                    ran_per_thread[t].push_back(i);
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    queue.process_idle();

    ASSERT_EQ(ran_tickets.size(), std::size_t(c_threads * c_calls));
    for (int k = 0; k < c_threads * c_calls; ++k)
        ASSERT_EQ(ran_tickets[k], k);
    for (int t = 0; t < c_threads; ++t) {
        ASSERT_EQ(ran_per_thread[t].size(), std::size_t(c_calls));
        for (int i = 0; i < c_calls; ++i)
            ASSERT_EQ(ran_per_thread[t][i], i);
    }

    queue.process_idle();
    EXPECT_EQ(ran_tickets.size(), std::size_t(c_threads * c_calls));
}

TEST(traverse_queue, call_scheduled_by_a_call_runs_in_the_next_pass)
{
    wyn::wyn_traverse_queue queue;
    std::vector<std::string> ran;
    queue.schedule([&] {
        ran.push_back("first");
        queue.schedule([&] { ran.push_back("from first"); });
        // Another thread can schedule while a call runs: the queue is not locked meanwhile.
        std::async(std::launch::async, [&] {
            queue.schedule([&] { ran.push_back("from thread"); });
        }).wait();
    });
    queue.schedule([&] { ran.push_back("second"); });

    queue.process_idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    queue.process_idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "from first", "from thread"}));
}

TEST(traverse_queue, idle_pass_nested_in_a_call_keeps_arrival_order)
{
    // A call that opens a modal dialog runs an event loop of its own, whose timer runs idle
    // passes while older calls of the outer pass are still waiting.
    wyn::wyn_traverse_queue queue;
    std::vector<std::string> ran;
    queue.schedule([&] {
        ran.push_back("modal opens");
        std::async(std::launch::async, [&] {
            queue.schedule([&] { ran.push_back("posted while modal"); });
        }).wait();
        queue.process_idle();
        ran.push_back("modal closes");
    });
    queue.schedule([&] { ran.push_back("row on"); });
    queue.schedule([&] { ran.push_back("notice"); });

    queue.process_idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"modal opens", "row on", "notice",
                                             "posted while modal", "modal closes"}));
    queue.process_idle();
    EXPECT_EQ(ran.size(), 5u);
}

TEST(traverse_queue, failing_call_is_logged_and_the_next_still_runs)
{
    struct failure_case {
        const char* name;
        std::function<void()> call;
        const char* logged;
    };
    const failure_case cases[] = {
        {"standard exception", [] { throw std::runtime_error("x"); }, "---EXCEPTION: x\n"},
        {"other type", [] { throw 42; }, "---EXCEPTION: unknown exception\n"},
        {"empty callable", std::function<void()>{}, "---EXCEPTION: bad_function_call\n"},
    };
    auto& log = test_log();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wyn::wyn_traverse_queue queue;
        std::vector<int> ran;
        queue.schedule([&] { ran.push_back(1); });
        queue.schedule(c.call);
        queue.schedule([&] { ran.push_back(2); });
        queue.schedule(c.call);
        queue.schedule([&] { ran.push_back(3); });
        log.clear();

        queue.process_idle();

        EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        for (const auto& line : lines)
            EXPECT_EQ(line.substr(c_stamp_size), c.logged);
    }
}

TEST(traverse_queue, empty_pass_does_nothing)
{
    wyn::wyn_traverse_queue queue;
    auto& log = test_log();
    log.clear();
    queue.process_idle();
    EXPECT_TRUE(log.lines().empty());
}

// Running the queue is main-thread work: from another thread it is logged and reported
// (the tests' registry turns the report into a failure), and still runs.
std::vector<std::string> g_violations;

TEST(traverse_queue, running_it_off_the_main_thread_is_logged_and_reported)
{
    wyn::set_main_thread();
    wyn::set_main_thread_violation_hook([](const char* entry) { g_violations.push_back(entry); });
    wyn::wyn_traverse_queue queue;
    auto& log = test_log();
    log.clear();
    int ran = 0;
    queue.schedule([&] { ++ran; });
    queue.process_idle();
    EXPECT_TRUE(g_violations.empty());
    EXPECT_TRUE(log.lines().empty());

    queue.schedule([&] { ++ran; });
    std::thread([&] { queue.process_idle(); }).join();
    wyn::set_main_thread_violation_hook(nullptr);
    EXPECT_EQ(g_violations, std::vector<std::string>{"traverse queue"});
    EXPECT_EQ(log.messages(), std::vector<std::string>{"not on the main thread: traverse queue"});
    EXPECT_EQ(ran, 2);
}

}  // namespace
