// Replaces the global operator new and delete so a test can count heap allocations while
// `counting` is set, and make every single allocation larger than `fail_above` fail as if memory
// ran out (the sanitizers' own operator new aborts instead). Include it in one file of a test
// program of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace counting_new {
inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> allocations{0};
inline std::atomic<size_t> fail_above{0};  // 0: none fails
}  // namespace counting_new

// These are the replacements themselves: malloc and free are their right pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    if (counting_new::counting.load(std::memory_order_relaxed))
        counting_new::allocations.fetch_add(1, std::memory_order_relaxed);
    size_t limit = counting_new::fail_above.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
