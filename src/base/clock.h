// Monotonic time for deadlines and durations (never the wall clock).
#pragma once

#include <cstdint>

namespace base {

// Nanoseconds on the monotonic clock since an arbitrary fixed start.
int64_t monotonic_ns();
inline int64_t monotonic_ms() { return monotonic_ns() / 1000000; }

}  // namespace base
