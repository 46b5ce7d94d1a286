// The threads of a local copy of many small files: a few workers that copy while the
// command's own thread walks the tree, and the one door through which all of them ask.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "core/commands/wyn_command_error_handler.h"

namespace wyn::command {

// The questions of a copy that works on several threads. They are asked one at a time
// through the command's handler: a thread whose question comes while another's is open
// waits for that answer first, so an answer for all given to one thread is the answer of
// every thread. While halted (the copy is ending on a failure or a cancel) a question not
// yet asked is not asked: it throws the cancel instead. Any thread may call it.
class wyn_copy_questions : public wyn_error_handler {
public:
    explicit wyn_copy_questions(wyn_command_error_handler& handler) : handler_(handler) {}

    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override;
    wyn_error_action process_error2(const wyn_file_exception& e, unsigned allowed,
                                    wyn_properties& properties) override;

    void halt() { halted_ = true; }
    void resume() { halted_ = false; }

private:
    wyn_command_error_handler& handler_;
    std::mutex asking_;
    std::atomic<bool> halted_{false};
};

// A few threads that run the jobs handed to them. Each job names the target folder it
// writes into; the jobs of one folder start in the order handed (the feeding thread gives
// them in tree order), while the workers spread over the first few folders waiting, so
// they do not all queue for the lock of one folder: the files of folders copied at the same
// time may land in another order than the tree's. The first job that throws stops the pool:
// the jobs not yet started are dropped, the questions are halted so that no other thread
// asks after the answer that ended the copy, and the failure is rethrown to the feeding
// thread by `add`, `finish` or `stop`. A running job sees `stopping()` at its next step and
// gives up. Only the feeding thread calls `add`, `finish` and `stop`.
class wyn_copy_pool {
public:
    using job = std::function<void()>;

    // Files below this size are handed to the workers; larger ones gain nothing from them.
    static constexpr std::uint64_t c_small_file_limit = 1 << 20;

    // The number of workers for this machine; below two the copy stays on its own thread.
    static unsigned worker_count();

    wyn_copy_pool(unsigned workers, wyn_copy_questions& questions);
    ~wyn_copy_pool();
    wyn_copy_pool(const wyn_copy_pool&) = delete;
    wyn_copy_pool& operator=(const wyn_copy_pool&) = delete;

    // Queues `work`, which writes into the target folder numbered `folder` (one number for all
    // the files of one folder), waiting while the queue is full. Throws a worker's failure.
    void add(job work, std::size_t folder);
    // Waits until every queued job has run and the workers have left; throws a worker's
    // failure.
    void finish();
    // The feeding thread failed (or was cancelled): drops the jobs not yet started, waits for
    // the running ones to give up, and throws a worker's failure if one came first (the
    // feeding thread's own may be only its consequence). Returns when there was none.
    void stop();
    // True once the pool is stopping; the copy of a file in progress throws then.
    bool stopping() const { return stopping_.load(); }
    // Throws the cancel when the pool is stopping: where a running job gives up.
    void check_stopping() const;

private:
    // The jobs of one target folder not yet started, and the workers in it now.
    struct lane {
        std::size_t folder;
        std::deque<job> jobs;
        unsigned running = 0;
    };
    using lane_list = std::list<lane>;

    // The lane the next worker takes a job from, under `mutex_`; the end when none waits.
    lane_list::iterator pick_lane();
    void drop_waiting_jobs();
    void run();
    void join();
    void rethrow_failure();

    wyn_copy_questions& questions_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable has_work_;
    std::condition_variable has_room_;
    lane_list lanes_;
    std::size_t waiting_ = 0;
    std::size_t queue_limit_;
    std::size_t spread_;
    bool feeder_waits_ = false;
    bool closed_ = false;
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_;
};

}  // namespace wyn::command
