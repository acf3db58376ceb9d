// Loopback peers for transport tests: listeners on 127.0.0.0/8 or ::1 that accept and answer,
// accept and stay silent, or never accept at all (a full backlog, so connects hang like a
// silent host). Tests never reach any other address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace test {

// A listening socket on a loopback address; port 0 picks a free port.
struct loopback_listener_t {
    int fd = -1;
    int port = 0;

    explicit loopback_listener_t(const char* address = "127.0.0.1", int wanted_port = 0, int backlog = 16) {
        bool v6 = std::strchr(address, ':') != nullptr;
        sockaddr_storage storage{};
        socklen_t length;
        if (v6) {
            auto* in6 = (sockaddr_in6*)&storage;
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons((uint16_t)wanted_port);
            inet_pton(AF_INET6, address, &in6->sin6_addr);
            length = sizeof *in6;
        } else {
            auto* in = (sockaddr_in*)&storage;
            in->sin_family = AF_INET;
            in->sin_port = htons((uint16_t)wanted_port);
            inet_pton(AF_INET, address, &in->sin_addr);
            length = sizeof *in;
        }
        fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (v6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        if (bind(fd, (sockaddr*)&storage, length) != 0 || listen(fd, backlog) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        getsockname(fd, (sockaddr*)&storage, &length);
        port = ntohs(v6 ? ((sockaddr_in6*)&storage)->sin6_port : ((sockaddr_in*)&storage)->sin_port);
    }
    ~loopback_listener_t() {
        if (fd >= 0) ::close(fd);
    }
    loopback_listener_t(const loopback_listener_t&) = delete;
    loopback_listener_t& operator=(const loopback_listener_t&) = delete;

    // The next connection, or -1 when none came within the wait.
    int accept_one(int wait_ms = 5000) const {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait_ms) != 1) return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

// A port on 127.0.0.1 with nothing listening: connects to it are refused.
inline int refusing_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &in.sin_addr);
    bind(fd, (sockaddr*)&in, sizeof in);  // bound but never listening
    socklen_t length = sizeof in;
    getsockname(fd, (sockaddr*)&in, &length);
    ::close(fd);
    return ntohs(in.sin_port);
}

// A listener that never accepts, with its backlog filled: further connects neither complete
// nor fail, like a host that drops every packet.
struct silent_listener_t {
    loopback_listener_t listener{"127.0.0.1", 0, 0};
    std::vector<int> fillers;
    int port = listener.port;

    silent_listener_t() {
        for (int i = 0; i < 64; i++) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_port = htons((uint16_t)port);
            inet_pton(AF_INET, "127.0.0.1", &in.sin_addr);
            ::connect(fd, (sockaddr*)&in, sizeof in);
            fillers.push_back(fd);
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 200) == 0) break;  // this one hangs: the backlog is full
        }
    }
    ~silent_listener_t() {
        for (int fd : fillers) ::close(fd);
    }
};

// Receives exactly `count` bytes; false when the peer closed or failed first.
inline bool recv_exact(int fd, void* buffer, size_t count) {
    for (size_t got = 0; got < count;) {
        ssize_t n = ::recv(fd, (char*)buffer + got, count - got, 0);
        if (n <= 0) return false;
        got += (size_t)n;
    }
    return true;
}
// Sends all `count` bytes, or stops at the first failure (never raising SIGPIPE).
inline void send_exact(int fd, const void* bytes, size_t count) {
    for (size_t put = 0; put < count;) {
        ssize_t n = ::send(fd, (const char*)bytes + put, count - put, MSG_NOSIGNAL);
        if (n <= 0) return;
        put += (size_t)n;
    }
}

// A peer that sends `bytes` to the next connection, whole or one byte per send (so the client
// sees them cut at every boundary), and keeps the connection until the client closes it. The
// listener and the bytes must outlive the thread.
inline std::thread serve_bytes(const loopback_listener_t& listener, const std::string& bytes, bool drip) {
    return std::thread([&listener, &bytes, drip] {
        int fd = listener.accept_one();
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (drip)
            for (char c : bytes) send_exact(fd, &c, 1);
        else
            send_exact(fd, bytes.data(), bytes.size());
        char ignored;
        (void)!::recv(fd, &ignored, 1, 0);  // until the client closes
        ::close(fd);
    });
}

}  // namespace test
