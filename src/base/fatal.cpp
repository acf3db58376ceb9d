#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace base {

void fatal(std::string_view sentence) {
    std::fprintf(stderr, "fatal: %.*s\n", (int)sentence.size(), sentence.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace base
