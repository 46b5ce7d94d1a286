// Checks of single files run side by side on a few threads and handed back in the order
// they were added.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "wyn_file.h"

namespace wyn::command {

// A search adds one check per candidate file as its walk comes to it; each check answers the
// file to keep or nothing. Kept files reach `on_found` on the adding thread, in the order
// their checks were added, whatever thread ran them and whenever they ended: a search finds
// the same files in the same order on any number of threads. A check that throws has its
// exception rethrown, in its place in that order, on the adding thread. The destructor
// waits for the checks that are running and drops the others.
class wyn_ordered_checks {
public:
    using check = std::function<std::shared_ptr<wyn_file>()>;
    using found_handler = std::function<void(std::shared_ptr<wyn_file>)>;

    // `threads` 0 runs every check at once on the adding thread. Fewer threads than asked
    // for run when the system has no more.
    wyn_ordered_checks(unsigned threads, found_handler on_found);
    ~wyn_ordered_checks();
    wyn_ordered_checks(const wyn_ordered_checks&) = delete;
    wyn_ordered_checks& operator=(const wyn_ordered_checks&) = delete;

    // Queues `work` for a thread of its own, or, with `side_by_side` false (or no threads),
    // runs it here at once. Then hands on what has ended at the front; waits while too many
    // checks are under way.
    void add(check work, bool side_by_side = true);
    // Waits for every check and hands on what is left.
    void finish();

private:
    struct item {
        check work;
        std::shared_ptr<wyn_file> found;
        std::exception_ptr failure;
        bool done = false;
    };

    // Runs one taken check and records its end.
    void run(item& taken);
    void run_checks();
    // Takes the ended checks at the front and hands them on outside the lock. With `wait`,
    // or while too many checks are under way, runs queued checks itself until the front has
    // ended (with `wait`: until none is left).
    void hand_on(bool wait);
    bool has_unclaimed();

    found_handler on_found_;
    std::mutex mutex_;
    // Signalled when a check is queued, and on stop.
    std::condition_variable queued_;
    // Signalled when a check has ended.
    std::condition_variable ended_;
    // Checks not yet handed on, oldest first; `front_` numbers the first of them and
    // `next_` the first that no thread has taken yet.
    std::deque<item> items_;
    std::size_t front_ = 0;
    std::size_t next_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace wyn::command
