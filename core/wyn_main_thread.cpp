/*
 * Keeps one thread id in an atomic, so any thread may ask while it is being recorded.
 */
#include "core/wyn_main_thread.h"

#include <atomic>
#include <thread>

namespace wyn {

namespace {

std::atomic<std::thread::id>& main_thread_id()
{
    // Created on first use, so it is ready whichever function runs first.
    static std::atomic<std::thread::id> id{};
    return id;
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

}  // namespace wyn
