// Fuzz target for the build id read from the first bytes of an ELF file (a crashed run's
// modules are looked up only when theirs is the id its log names): any bytes. An id found is
// lower-case hexadecimal of bytes that stand in the file, and the file's bytes past the
// program headers' reach (what is cut off when more of the file than the head is read) never
// change an id found into none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vuzar/app/crash_trace.h"

// Names the failed check's line before stopping, so a finding reads at once.
#define check(condition)   \
    ((condition) ? (void)0 \
                 : (std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition), std::abort()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view head((const char*)data, size);
    const std::string id = vuzar::crash_p_build_id(head);
    if (id.empty()) return 0;
    check(id.size() % 2 == 0 && id.find_first_not_of("0123456789abcdef") == std::string::npos);
    std::string bytes;
    for (size_t i = 0; i < id.size(); i += 2) bytes += (char)std::stoi(id.substr(i, 2), nullptr, 16);
    check(head.find(bytes) != std::string_view::npos);
    check(!vuzar::crash_p_build_id(std::string(head) + std::string(64, '\0')).empty());
    return 0;
}
