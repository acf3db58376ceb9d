// Copies of a secret left in this process's memory: what tests scan for after every holder of a
// password or key is gone, to see that each buffer that held it was wiped before it was freed.
//
// The scan reads the process's own memory through /proc/self/mem (the sanitizer's quarantine
// keeps freed blocks unreused, so a forgotten wipe is easier to see, not harder), and keeps what
// it looks for shifted by one so that the needle itself is no copy.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace test {

// Every byte one above the text's: a needle that is no copy of the text.
inline std::string shifted(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(c + 1);
    return out;
}

inline std::string unshifted(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(c - 1);
    return out;
}

// Copies of the text whose every byte is one below `needle`'s, in this process's writable
// private memory (heap, anonymous maps, stacks); file-backed maps are the program's own data.
// -1 when the memory can't be read.
inline int64_t copies_in_memory(const std::string& needle) {
    constexpr size_t CHUNK = size_t(1) << 20;
    constexpr size_t LARGEST_REGION = size_t(256) << 20;  // the sanitizer's shadow maps are larger
    if (needle.empty()) return -1;
    int mem = open("/proc/self/mem", O_RDONLY);
    if (mem < 0) return -1;
    // The scan's buffer is a map of its own, left out of the scan.
    auto* buffer = static_cast<unsigned char*>(
        mmap(nullptr, CHUNK + needle.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (buffer == MAP_FAILED) {
        close(mem);
        return -1;
    }
    const uintptr_t own = reinterpret_cast<uintptr_t>(buffer);
    const int first = static_cast<unsigned char>(needle[0] - 1);
    int64_t copies = 0;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, path;
        uint64_t inode = 0;
        fields >> range >> perms >> offset >> device >> inode >> path;
        uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p' || inode != 0) continue;
        if (end - start > LARGEST_REGION || start == own || path == "[vvar]") continue;
        for (uintptr_t at = start; at < end; at += CHUNK) {
            size_t length = std::min<uintptr_t>(CHUNK + needle.size() - 1, end - at);
            ssize_t got = pread(mem, buffer, length, static_cast<off_t>(at));
            if (got < static_cast<ssize_t>(needle.size())) continue;
            // Candidates by their first byte (memchr is many times faster than a loop of the
            // sanitized build), each then compared whole.
            const size_t last = std::min(static_cast<size_t>(got) - needle.size(), CHUNK - 1);
            for (size_t i = 0; i <= last; i++) {
                const void* hit = memchr(buffer + i, first, last + 1 - i);
                if (hit == nullptr) break;
                i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - buffer);
                size_t j = 1;
                while (j < needle.size() &&
                       static_cast<unsigned char>(buffer[i + j] + 1) == static_cast<unsigned char>(needle[j]))
                    j++;
                if (j == needle.size()) copies++;
            }
        }
    }
    munmap(buffer, CHUNK + needle.size());
    close(mem);
    return copies;
}

}  // namespace test
