/*
 * Runs checks on several threads but hands the files they find to one callback in the order the
 * checks were added. add queues a check, a thread claims it through next_, and run stores its
 * result in the item. hand_on then takes ended items off the front and calls on_found_ on the
 * thread that called add or finish, without holding mutex_. That mutex guards the queue, its
 * counters and stop_. Call finish before destruction, or results still queued are dropped.
 */
#include "core/commands/wyn_ordered_checks.h"

#include <system_error>

namespace wyn::command {

namespace {

// Checks not yet handed on at most: enough to keep every thread busy past a slow file.
constexpr std::size_t c_most_pending = 1024;

}  // namespace

wyn_ordered_checks::wyn_ordered_checks(unsigned threads, found_handler on_found)
    : on_found_(std::move(on_found))
{
    try {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run_checks(); });
    } catch (const std::system_error&) {
        // No more threads to be had: those that started do the work.
    }
}

wyn_ordered_checks::~wyn_ordered_checks()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a thread between testing its condition and falling asleep cannot
        // miss the wake-up.
        stop_ = true;
    }
    queued_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void wyn_ordered_checks::add(check work, bool side_by_side)
{
    // Without threads the queue stays empty, so each check runs here and is delivered at once.
    if (threads_.empty() || !side_by_side) {
        std::shared_ptr<wyn_file> found;
        std::exception_ptr failure;
        try {
            found = work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock lock(mutex_);
        if (items_.empty()) {
            lock.unlock();
            if (failure) std::rethrow_exception(failure);
            if (found) on_found_(std::move(found));
            return;
        }
        // Its turn comes after the checks still under way.
        items_.push_back(item{{}, std::move(found), failure, true});
    } else {
        std::lock_guard lock(mutex_);
        items_.push_back(item{std::move(work), {}, {}, false});
    }
    queued_.notify_one();
    hand_on(false);
}

void wyn_ordered_checks::finish()
{
    hand_on(true);
}

// Call with mutex_ held, as it moves next_. Both counters number items from the first one added,
// so the index is next_ - front_. Items added as done can be handed on unclaimed, leaving next_
// behind: with front_ 5 and next_ 4 it moves to 5, and if item 5 is done, to 6.
bool wyn_ordered_checks::has_unclaimed()
{
    if (next_ < front_) next_ = front_;
    while (next_ - front_ < items_.size() && items_[next_ - front_].done) ++next_;
    return next_ - front_ < items_.size();
}

void wyn_ordered_checks::run(item& taken)
{
    std::shared_ptr<wyn_file> found;
    std::exception_ptr failure;
    try {
        found = taken.work();
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    taken.found = std::move(found);
    taken.failure = failure;
    // Frees what the check captured. Once done is set and the lock released, hand_on may move the
    // item away, so nothing may touch it afterwards.
    taken.work = nullptr;
    taken.done = true;
    ended_.notify_all();
}

void wyn_ordered_checks::run_checks()
{
    for (;;) {
        item* taken = nullptr;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stop_ || has_unclaimed(); });
            if (stop_) return;
            // Only ended checks leave the queue, so this one stays where it is.
            taken = &items_[next_++ - front_];
        }
        run(*taken);
    }
}

void wyn_ordered_checks::hand_on(bool wait)
{
    for (;;) {
        std::vector<item> ended;
        item* taken = nullptr;
        {
            std::unique_lock lock(mutex_);
            // With 1024 items queued even add has to wait for the front, which bounds the queue.
            const bool must = wait || items_.size() >= c_most_pending;
            if (must && !items_.empty() && !items_.front().done) {
                // Rather than sleep until the front has ended, this thread runs a check too.
                if (has_unclaimed())
                    taken = &items_[next_++ - front_];
                else
                    ended_.wait(lock, [this] { return items_.empty() || items_.front().done; });
            }
            while (!taken && !items_.empty() && items_.front().done) {
                ended.push_back(std::move(items_.front()));
                items_.pop_front();
                ++front_;
            }
            if (!taken && ended.empty()) return;
        }
        if (taken) {
            run(*taken);
            continue;
        }
        for (auto& one : ended) {
            // A failure surfaces at its own place in the order: files found before it are
            // delivered, those taken off the queue after it are not.
            if (one.failure) std::rethrow_exception(one.failure);
            if (one.found) on_found_(std::move(one.found));
        }
        if (!wait) return;
    }
}

}  // namespace wyn::command
