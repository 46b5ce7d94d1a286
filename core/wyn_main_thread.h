// Which thread is the main one: the thread that runs the idle routine and every window.
#pragma once

namespace wyn {

// Records the calling thread as the main thread. Called once at start-up (and by tests that
// start a registry).
void set_main_thread();
// True on the thread recorded by `set_main_thread`; false anywhere before it was called.
bool is_main_thread();

}  // namespace wyn
