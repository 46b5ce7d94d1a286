/*
 * Remembers one thread id and compares callers with it. The id and the hook are atomic, so threads
 * may check while another sets them.
 */
#include "core/services/wyn_main_thread.h"

#include <atomic>
#include <thread>

#include "wyn_log.h"

namespace wyn {

namespace {

std::atomic<std::thread::id>& main_thread_id()
{
    // A default id matches no running thread and means that none is recorded yet;
    // check_main_thread() then lets every caller pass.
    static std::atomic<std::thread::id> id{};
    return id;
}

std::atomic<void (*)(const char*)>& violation_hook()
{
    static std::atomic<void (*)(const char*)> hook{nullptr};
    return hook;
}

}  // namespace

void set_main_thread()
{
    main_thread_id().store(std::this_thread::get_id());
}

bool is_main_thread()
{
    const std::thread::id main = main_thread_id().load();
    return main != std::thread::id() && main == std::this_thread::get_id();
}

void check_main_thread(const char* entry)
{
    const std::thread::id main = main_thread_id().load();
    if (main == std::thread::id() || main == std::this_thread::get_id()) return;
    WYN_LOG(0) << "not on the main thread: " << entry;
    // Loaded once, so removing the hook meanwhile cannot turn the tested pointer null before the
    // call.
    if (const auto hook = violation_hook().load()) hook(entry);
}

void set_main_thread_violation_hook(void (*hook)(const char* entry))
{
    violation_hook().store(hook);
}

}  // namespace wyn
