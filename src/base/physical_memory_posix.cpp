// Physical memory on POSIX systems (see physical_memory.h): the page count times the page size.
#include <unistd.h>

#include "base/physical_memory.h"

namespace base {

int64_t physical_memory_bytes() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return (int64_t)pages * (int64_t)page_size;
}

}  // namespace base
