// prefer_huge_pages (see huge_pages.h) through madvise(MADV_HUGEPAGE).
#include <sys/mman.h>

#include <cstdint>

#include "base/huge_pages.h"

#if !defined(__linux__) || !defined(MADV_HUGEPAGE)
#error "prefer_huge_pages needs madvise(MADV_HUGEPAGE); give this platform its own huge_pages file"
#endif

namespace base {

void prefer_huge_pages(void* data, size_t bytes) {
    if (bytes < HUGE_PAGE_BUFFER) return;
    constexpr uintptr_t PAGE = uintptr_t{2} << 20;
    const uintptr_t first = ((uintptr_t)data + PAGE - 1) & ~(PAGE - 1);
    const uintptr_t end = ((uintptr_t)data + bytes) & ~(PAGE - 1);
    if (end > first) (void)madvise((void*)first, end - first, MADV_HUGEPAGE);
}

}  // namespace base
