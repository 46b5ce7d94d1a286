#include "core/commands/wyn_copy_pool.h"

#include <algorithm>
#include <utility>

namespace wyn::command {

namespace {

constexpr unsigned c_max_workers = 8;
// Jobs waiting per worker: enough that none runs dry while the feeding thread makes a folder,
// and that the files of several folders wait at once for the workers to spread over.
constexpr std::size_t c_queued_per_worker = 64;

[[noreturn]] void throw_cancel()
{
    throw wyn_exception(status_break_by_user, "break of execution");
}

}  // namespace

wyn_error_action wyn_copy_questions::process_error(const wyn_file_exception& e, unsigned allowed)
{
    wyn_properties scratch;
    return process_error2(e, allowed, scratch);
}

wyn_error_action wyn_copy_questions::process_error2(const wyn_file_exception& e, unsigned allowed,
                                                    wyn_properties& properties)
{
    std::lock_guard lock(asking_);
    if (halted_) throw_cancel();
    return handler_.process_error2(e, allowed, properties);
}

unsigned wyn_copy_pool::worker_count()
{
    return std::min(c_max_workers, std::thread::hardware_concurrency());
}

wyn_copy_pool::wyn_copy_pool(unsigned workers, wyn_copy_questions& questions)
    : questions_(questions), queue_limit_(workers * c_queued_per_worker), spread_(workers)
{
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { run(); });
}

wyn_copy_pool::~wyn_copy_pool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        drop_waiting_jobs();
    }
    join();
}

void wyn_copy_pool::add(job work, std::size_t folder)
{
    std::unique_lock lock(mutex_);
    if (!stopping_ && waiting_ >= queue_limit_) {
        // Woken once half the queue has gone, not for every job taken.
        feeder_waits_ = true;
        has_room_.wait(lock, [&] { return stopping_ || waiting_ <= queue_limit_ / 2; });
        feeder_waits_ = false;
    }
    if (stopping_) {
        lock.unlock();
        join();
        rethrow_failure();
        throw_cancel();
    }
    // A folder whose files come in several runs (a subfolder's between them) keeps one lane,
    // so its files still start in the order handed.
    auto same = std::find_if(lanes_.rbegin(), lanes_.rend(),
                             [&](const lane& waiting) { return waiting.folder == folder; });
    if (same == lanes_.rend()) {
        lanes_.push_back(lane{folder, {}, 0});
        same = lanes_.rbegin();
    }
    same->jobs.push_back(std::move(work));
    ++waiting_;
    lock.unlock();
    has_work_.notify_one();
}

void wyn_copy_pool::finish()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    join();
    rethrow_failure();
}

void wyn_copy_pool::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        drop_waiting_jobs();
    }
    questions_.halt();
    join();
    rethrow_failure();
}

void wyn_copy_pool::check_stopping() const
{
    if (stopping_) throw_cancel();
}

// Of the first few folders with files waiting, the one with the fewest workers in it (the
// earliest of those): each folder's lock is held by as few workers as the queue allows.
wyn_copy_pool::lane_list::iterator wyn_copy_pool::pick_lane()
{
    auto best = lanes_.end();
    std::size_t seen = 0;
    for (auto it = lanes_.begin(); it != lanes_.end() && seen < spread_; ++it) {
        if (it->jobs.empty()) continue;
        ++seen;
        if (best == lanes_.end() || it->running < best->running) best = it;
        if (best->running == 0) break;
    }
    return best;
}

// Lanes with a worker in them stay until it leaves: the worker holds on to its lane.
void wyn_copy_pool::drop_waiting_jobs()
{
    for (auto it = lanes_.begin(); it != lanes_.end();) {
        it->jobs.clear();
        it = it->running == 0 ? lanes_.erase(it) : std::next(it);
    }
    waiting_ = 0;
}

void wyn_copy_pool::run()
{
    auto current = lanes_.end();
    const auto leave_lane = [&] {
        if (current == lanes_.end()) return;
        if (--current->running == 0 && current->jobs.empty()) lanes_.erase(current);
        current = lanes_.end();
    };
    for (;;) {
        job work;
        bool wake_feeder = false;
        {
            std::unique_lock lock(mutex_);
            leave_lane();
            has_work_.wait(lock, [&] { return stopping_ || closed_ || waiting_ > 0; });
            if (stopping_ || waiting_ == 0) return;
            current = pick_lane();
            work = std::move(current->jobs.front());
            current->jobs.pop_front();
            ++current->running;
            --waiting_;
            wake_feeder = feeder_waits_ && waiting_ <= queue_limit_ / 2;
        }
        if (wake_feeder) has_room_.notify_one();
        try {
            work();
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                leave_lane();
                // After a stop every job gives up with the cancel; only the first failure
                // is the copy's.
                if (!stopping_) failure_ = std::current_exception();
                stopping_ = true;
                drop_waiting_jobs();
            }
            questions_.halt();
            has_room_.notify_all();
            has_work_.notify_all();
            return;
        }
    }
}

void wyn_copy_pool::join()
{
    has_work_.notify_all();
    has_room_.notify_all();
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
    // No worker is left to ask: the feeding thread's own questions (folder modes after an
    // abort, say) are asked again.
    questions_.resume();
}

void wyn_copy_pool::rethrow_failure()
{
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace wyn::command
