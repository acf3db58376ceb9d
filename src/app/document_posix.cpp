// File stamps on POSIX: size and the nanosecond last-write time from stat(2).
#include <sys/stat.h>

#include "app/document_platform.h"

namespace vornel {

file_stamp_t file_stamp_platform(const std::string& path) {
    file_stamp_t stamp;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return stamp;
    stamp.exists = true;
    stamp.size = (int64_t)st.st_size;
    stamp.modified_low = (uint64_t)st.st_mtim.tv_nsec;
    stamp.modified_high = (int64_t)st.st_mtim.tv_sec;
    return stamp;
}

}  // namespace vornel
