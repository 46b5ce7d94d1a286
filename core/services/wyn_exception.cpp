/*
 * Carries failures from where they happen to whoever decides on them. A handler turns a file
 * exception into an answer: it throws, ignores with a log line or ignores silently. A wyn_error
 * instead blocks the asking thread in wait_decision() until another thread calls set_decision(). A
 * shared registry of waiting questions lets abort_pending_questions() release them all at
 * quitting.
 */
#include "wyn_exception.h"

#include <set>
#include <sstream>

#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn {

wyn_exception::wyn_exception(wyn_status status, std::string text)
    : text_(std::move(text)), status_(status)
{
}

// The base is initialised before the members, so format() reads `path` before it is moved into
// path_. It also runs before the members exist and must work from its arguments alone.
wyn_file_exception::wyn_file_exception(wyn_status status, wyn_error_place place,
                                       std::string path, const char* operation,
                                       unsigned system_error)
    : wyn_exception(status, format(status, path, operation, system_error)),
      place_(place),
      path_(std::move(path))
{
}

wyn_file_exception::wyn_file_exception(wyn_status status, wyn_error_place place,
                                       std::string path, std::string text)
    : wyn_exception(status, std::move(text)), place_(place), path_(std::move(path))
{
}

// A null operation leaves its place blank. A system error of 0 means there is none and drops the
// last line; 2 adds "system-specific error code is: 2".
std::string wyn_file_exception::format(wyn_status status, const std::string& path,
                                       const char* operation, unsigned system_error)
{
    std::ostringstream s;
    s << "error happens during " << (operation ? operation : "") << "\n"
      << " - status is " << print::print_status(status) << "\n"
      << " - file is: " << print::print_path(path);
    if (system_error != 0)
        s << "\n - system-specific error code is: " << system_error;
    return s.str();
}

// Questions waiting for an answer, so that quitting can answer them.
namespace {

// The mutex guards both fields. The pointers are not owned: each stays in the set only while its
// thread is inside wait_decision().
struct pending_questions {
    std::mutex mutex;
    std::set<wyn_error*> waiting;
    bool quitting = false;
};

pending_questions& pending()
{
    static pending_questions instance;
    return instance;
}

}  // namespace

wyn_error::wyn_error(const wyn_file_exception& e, unsigned allowed)
    : exception(e), allowed_actions(allowed)
{
}

// Blocks until a decision other than action_none is set; one set before the call returns at once.
// Where both locks are held, the registry's is taken before the question's own, here and in
// abort_pending_questions(), so the two cannot deadlock.
wyn_error_action wyn_error::wait_decision()
{
    auto& registry = pending();
    {
        std::lock_guard lock(registry.mutex);
        if (registry.quitting) {
            std::lock_guard own(mutex_);
            if (decision_ == action_none)
                decision_ = action_abort;
            return decision_;
        }
        // Done under the same lock as the quitting check. Otherwise quitting could begin between
        // the two, miss this question and leave it waiting forever.
        registry.waiting.insert(this);
    }
    wyn_error_action decision;
    {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wake-ups and an answer that arrived before the wait began.
        cond_.wait(lock, [this] { return decision_ != action_none; });
        decision = decision_;
    }
    std::lock_guard lock(registry.mutex);
    registry.waiting.erase(this);
    return decision;
}

void wyn_error::set_decision(wyn_error_action action, const wyn_properties& properties)
{
    {
        // Both values change under one lock, so a thread that sees the decision also finds the
        // properties that came with it.
        std::lock_guard lock(mutex_);
        decision_ = action;
        properties_ = properties;
    }
    cond_.notify_one();
}

void wyn_error::set_decision(wyn_error_action action)
{
    set_decision(action, {});
}

wyn_error_action wyn_error::get_decision() const
{
    std::lock_guard lock(mutex_);
    return decision_;
}

wyn_properties wyn_error::get_properties() const
{
    std::lock_guard lock(mutex_);
    return properties_;
}

void wyn_error::abort_pending_questions()
{
    auto& registry = pending();
    // Held through the loop: a woken wait_decision() needs this lock to unregister, so it cannot
    // return and let its question be destroyed while the loop still uses it.
    std::lock_guard lock(registry.mutex);
    registry.quitting = true;
    for (wyn_error* error : registry.waiting) {
        {
            std::lock_guard own(error->mutex_);
            // An answer already given is kept; only open questions become aborts.
            if (error->decision_ == action_none)
                error->decision_ = action_abort;
        }
        error->cond_.notify_all();
    }
}

// Until this is called, each new undecided question is aborted without waiting.
void wyn_error::reset_quitting()
{
    auto& registry = pending();
    std::lock_guard lock(registry.mutex);
    registry.quitting = false;
}

// By default the properties stay untouched and the plain question is asked.
wyn_error_action wyn_error_handler::process_error2(const wyn_file_exception& e, unsigned allowed,
                                                   wyn_properties&)
{
    return process_error(e, allowed);
}

wyn_error_action wyn_throw_error_handler::process_error(const wyn_file_exception& e, unsigned)
{
    // Throws a plain wyn_file_exception, so a more derived type is lost here, unlike in
    // offer_failure().
    throw wyn_file_exception(e);
}

wyn_error_action wyn_ignore_error_handler::process_error(const wyn_file_exception& e, unsigned)
{
    process_wyn_exception(e, false);
    return action_ignore;
}

wyn_error_action wyn_silent_error_handler::process_error(const wyn_file_exception&, unsigned)
{
    return action_ignore;
}

void process_wyn_exception(const wyn_exception& e, bool show)
{
    if (show)
        get_services()->dialogs.report_error(e);
    WYN_LOG(0) << "wyn::exception: " << e.what();
}

void process_std_exception(const std::exception& e)
{
    WYN_LOG(0) << "std::exception: " << e.what();
}

void process_wyn_exception_thread(const wyn_exception& e, bool show)
{
    // The queued task may run after `e` is gone, so it carries its own copy, reduced to status and
    // text.
    wyn_exception copy(e.get_status(), e.what());
    get_services()->traverse_queue.schedule([copy, show] { process_wyn_exception(copy, show); });
}

}  // namespace wyn
