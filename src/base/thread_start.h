// A hook run first thing on every thread the program starts, so that process-wide set-up that is
// per thread (the crash handler's alternate signal stack) reaches worker threads too.
//
// The application sets the hook once at start-up, before it starts threads; every thread body
// calls thread_started before its work. Any thread.
#pragma once

namespace base {

using thread_start_hook_t = void (*)();

void set_thread_start_hook(thread_start_hook_t hook);
// Runs the hook on the calling thread; nothing when none is set.
void thread_started();

}  // namespace base
