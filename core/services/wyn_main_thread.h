// Which thread is the main one: the thread that runs the idle routine and every window.
#pragma once

namespace wyn {

// Records the calling thread as the main thread. Called once at start-up (and by tests that
// start a registry).
void set_main_thread();
// True on the thread recorded by `set_main_thread`; false anywhere before it was called.
bool is_main_thread();

// The check at an entry documented as main-thread-only. Off the main thread (once one was
// recorded) it logs one line at level 0, "not on the main thread: ENTRY", and calls the
// installed hook; the call then goes on. Cheap: one comparison on the main thread.
void check_main_thread(const char* entry);
// Installs the function `check_main_thread` calls on a violation (tests install one that
// fails the test); null removes it.
void set_main_thread_violation_hook(void (*hook)(const char* entry));

}  // namespace wyn
