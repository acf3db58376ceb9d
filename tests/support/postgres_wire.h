// PostgreSQL wire messages for scripted loopback peers: framing a backend message, big-endian
// integers, and reading what the client sent.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace test {

// One message: its type byte, then the length (itself included) and the body.
inline std::string pg_message(char type, const std::string& body) {
    uint32_t n = (uint32_t)body.size() + 4;
    std::string m(1, type);
    m += {(char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n};
    return m + body;
}
inline std::string be16(uint16_t v) {
    return {(char)(v >> 8), (char)v};
}
inline std::string be32(uint32_t v) {
    return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

// What arrived within wait_ms for the first byte, then 50 ms more after each piece; "" when
// nothing came or the client closed.
inline std::string pg_receive(int fd, int wait_ms = 2000) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    for (int wait = wait_ms; poll(&p, 1, wait) == 1; wait = 50) {
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, (size_t)n);
    }
    return got;
}
inline void pg_send(int fd, const std::string& bytes) {
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

}  // namespace test
