// The socket platform layer on POSIX: getaddrinfo, non-blocking connect waited for with poll,
// keep-alive with TCP_KEEPIDLE/INTVL/CNT, SO_RCVTIMEO for the login limit, sends that never raise
// SIGPIPE (MSG_NOSIGNAL), and an eventfd as the stop switch's wake handle so that a connect
// waiting in poll ends as soon as the switch is pulled. Called through socket_platform.h.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "zevod/socket_platform.h"

#ifndef MSG_NOSIGNAL
#error "Sends need MSG_NOSIGNAL so that a closed peer cannot raise SIGPIPE."
#endif

namespace zevod {

static_assert(sizeof(sockaddr_storage) <= sizeof(socket_address_t::bytes), "socket_address_t is too small.");

//============================================================================================
// Addresses
//============================================================================================

bool resolve_socket_addresses(std::string_view host, int64_t port, std::vector<socket_address_t>& out) {
    out.clear();
    std::string name(host);
    if (name.find('\0') != std::string::npos) return false;
    std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name.c_str(), service.c_str(), &hints, &answer) != 0) return false;
    for (addrinfo* a = answer; a; a = a->ai_next) {
        if (!a->ai_addr || a->ai_addrlen > sizeof(socket_address_t::bytes)) continue;
        socket_address_t address;
        address.family = a->ai_family;
        address.type = a->ai_socktype;
        address.protocol = a->ai_protocol;
        address.length = (uint32_t)a->ai_addrlen;
        std::memcpy(address.bytes, a->ai_addr, a->ai_addrlen);
        out.push_back(address);
    }
    freeaddrinfo(answer);
    return true;
}

bool p_loopback_address(const socket_address_t& address) {
    if (address.family == AF_INET && address.length >= sizeof(sockaddr_in)) {
        sockaddr_in in;
        std::memcpy(&in, address.bytes, sizeof in);
        return ((const uint8_t*)&in.sin_addr)[0] == 127;
    }
    if (address.family == AF_INET6 && address.length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 in6;
        std::memcpy(&in6, address.bytes, sizeof in6);
        if (IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && in6.sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

std::string canonical_host_name(std::string_view host) {
    std::string name(host);
    if (name.find('\0') != std::string::npos) return name;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &answer) != 0) return name;
    if (answer && answer->ai_canonname && answer->ai_canonname[0]) name = answer->ai_canonname;
    freeaddrinfo(answer);
    return name;
}

//============================================================================================
// Connecting
//============================================================================================

socket_handle_t create_socket_handle(const socket_address_t& address) {
    int fd = ::socket(address.family, address.type | SOCK_CLOEXEC, address.protocol);
    return fd < 0 ? NO_SOCKET : fd;
}

static bool set_blocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(fd, F_SETFL, flags) == 0;
}

// Waits for a connect in progress: polls of 100 ms for writability, at most 100 and none past the
// deadline, watching the switch's wake handle too, so a pulled switch ends the wait at once rather
// than at the next poll.
static connect_outcome_t wait_for_connect(int fd, socket_interrupt_t* interrupt, int64_t deadline_ns) {
    int wake = interrupt ? (int)interrupt->wake : -1;
    for (int64_t polls = 1; polls <= SOCKET_CONNECT_POLLS; polls++) {
        int64_t slice = SOCKET_CONNECT_POLL_MS;
        if (deadline_ns) {
            int64_t left = deadline_ns - base::monotonic_ns();
            if (left <= 0) break;
            slice = std::min(slice, (left + 999999) / 1000000);
        }
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
        int ready = poll(fds, 2, (int)slice);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return {false, false};
        if (fds[0].revents) {
            int error = 0;
            socklen_t size = sizeof error;
            bool connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            return {connected, false};
        }
        if (socket_interrupted(interrupt)) break;
    }
    return {false, !socket_interrupted(interrupt)};
}

connect_outcome_t connect_with_timeout(socket_handle_t handle, const socket_address_t& address,
                                       socket_interrupt_t* interrupt, int64_t deadline_ns) {
    int fd = (int)handle;
    if (!set_blocking(fd, false)) return {};
    connect_outcome_t outcome;
    int result;
    do result = ::connect(fd, (const sockaddr*)address.bytes, address.length);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        outcome.connected = true;
    else if (errno == EINPROGRESS)
        outcome = wait_for_connect(fd, interrupt, deadline_ns);
    set_blocking(fd, true);
    return outcome;
}

//============================================================================================
// Options
//============================================================================================

void enable_socket_keepalive(socket_handle_t handle) {
    int fd = (int)handle, on = 1;
    int idle = (int)(SOCKET_KEEPALIVE_IDLE_MS / 1000), interval = (int)(SOCKET_KEEPALIVE_INTERVAL_MS / 1000);
    int probes = 10;  // unanswered probes before the connection counts as dead
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

void disable_socket_delay(socket_handle_t handle) {
    int on = 1;
    setsockopt((int)handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void set_socket_read_timeout(socket_handle_t handle, int64_t seconds) {
    timeval limit{};
    limit.tv_sec = (time_t)seconds;
    setsockopt((int)handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

//============================================================================================
// Moving bytes
//============================================================================================

int64_t send_socket_once(socket_handle_t handle, const void* bytes, int64_t count) {
    ssize_t n;
    do n = ::send((int)handle, bytes, (size_t)count, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : (int64_t)n;
}

int64_t send_socket_now(socket_handle_t handle, const void* bytes, int64_t count) {
    ssize_t n;
    do n = ::send((int)handle, bytes, (size_t)count, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    return (int64_t)n;
}

int64_t receive_socket_once(socket_handle_t handle, void* buffer, int64_t count) {
    ssize_t n;
    do n = ::recv((int)handle, buffer, (size_t)count, 0);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : (int64_t)n;
}

// One poll for `events`: 1 ready, 0 not yet, -1 the wait failed.
static int wait_socket_for(socket_handle_t handle, short events, int64_t milliseconds) {
    pollfd fds{(int)handle, events, 0};
    int ready;
    do ready = poll(&fds, 1, (int)milliseconds);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    return ready > 0 ? 1 : 0;
}

int wait_socket_readable(socket_handle_t handle, int64_t milliseconds) {
    return wait_socket_for(handle, POLLIN, milliseconds);
}

int wait_socket_writable(socket_handle_t handle, int64_t milliseconds) {
    return wait_socket_for(handle, POLLOUT, milliseconds);
}

int peek_socket_byte(socket_handle_t handle, uint8_t& byte) {
    ssize_t n;
    do n = ::recv((int)handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : (int)n;
}

void shutdown_socket_handle(socket_handle_t handle) {
    ::shutdown((int)handle, SHUT_RDWR);
}

void close_socket_handle(socket_handle_t handle) {
    ::close((int)handle);
}

//============================================================================================
// The switch's wake handle
//============================================================================================

socket_handle_t make_wake_handle() {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd < 0 ? NO_SOCKET : fd;
}

void signal_wake_handle(socket_handle_t wake) {
    if (wake == NO_SOCKET) return;
    uint64_t one = 1;
    ssize_t n = write((int)wake, &one, sizeof one);
    (void)n;  // a full counter is still readable, which is all a waiter looks at
}

void drain_wake_handle(socket_handle_t wake) {
    if (wake == NO_SOCKET) return;
    uint64_t count;
    ssize_t n = read((int)wake, &count, sizeof count);
    (void)n;  // nothing to drain is fine
}

}  // namespace zevod
