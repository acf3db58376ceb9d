// The thread-start hook; see thread_start.h.
#include "base/thread_start.h"

#include <atomic>

namespace base {

namespace {

std::atomic<thread_start_hook_t> hook{nullptr};

}  // namespace

void set_thread_start_hook(thread_start_hook_t h) {
    hook.store(h);
}

void thread_started() {
    if (thread_start_hook_t h = hook.load()) h();
}

}  // namespace base
