#include "core/commands/wyn_copy_pool.h"

#include <algorithm>
#include <utility>

namespace wyn::command {

namespace {

constexpr unsigned c_max_workers = 8;
// Jobs waiting per worker: enough that none runs dry while the feeding thread makes a folder.
constexpr std::size_t c_queued_per_worker = 16;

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
    : questions_(questions), queue_limit_(workers * c_queued_per_worker)
{
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { run(); });
}

wyn_copy_pool::~wyn_copy_pool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    join();
}

void wyn_copy_pool::add(job work)
{
    std::unique_lock lock(mutex_);
    has_room_.wait(lock, [&] { return stopping_ || queue_.size() < queue_limit_; });
    if (stopping_) {
        lock.unlock();
        join();
        rethrow_failure();
        throw_cancel();
    }
    queue_.push_back(std::move(work));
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
        queue_.clear();
    }
    questions_.halt();
    join();
    rethrow_failure();
}

void wyn_copy_pool::check_stopping() const
{
    if (stopping_) throw_cancel();
}

void wyn_copy_pool::run()
{
    for (;;) {
        job work;
        {
            std::unique_lock lock(mutex_);
            has_work_.wait(lock, [&] { return stopping_ || closed_ || !queue_.empty(); });
            if (stopping_ || queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        has_room_.notify_one();
        try {
            work();
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                // After a stop every job gives up with the cancel; only the first failure
                // is the copy's.
                if (!stopping_) failure_ = std::current_exception();
                stopping_ = true;
                queue_.clear();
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
