// Start-up's platform layer on Linux: the program's own folder from /proc/self/exe.
#include <unistd.h>

#include "app/startup_platform.h"

namespace vornel {

std::string program_folder() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace vornel
