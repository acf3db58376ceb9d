// The platform layer under the sockets and the TLS layer: the few operating-system calls they
// make, so that another platform can be put beside socket_posix.cpp. Called by socket.cpp and
// tls_openssl.cpp only (and by tests that build addresses).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zevod/socket.h"

namespace zevod {

// Resolves host and port (decimal) for stream sockets of any family, in the resolver's order.
bool resolve_socket_addresses(std::string_view host, int64_t port, std::vector<socket_address_t>& out);
// 127.0.0.0/8, ::1, and IPv4-mapped addresses (::ffff:a.b.c.d) whose first byte is 127.
bool p_loopback_address(const socket_address_t& address);
socket_handle_t create_socket_handle(const socket_address_t& address);
struct connect_outcome_t {
    bool connected = false;
    bool timed_out = false;
};
// A non-blocking connect waited for in polls of 100 ms, at most 100 and never past the deadline
// (monotonic ns; 0: none); the switch stops it.
connect_outcome_t connect_with_timeout(socket_handle_t handle, const socket_address_t& address,
                                       socket_interrupt_t* interrupt, int64_t deadline_ns = 0);
void enable_socket_keepalive(socket_handle_t handle);
void disable_socket_delay(socket_handle_t handle);
// The receive limit in whole seconds; 0 means none.
void set_socket_read_timeout(socket_handle_t handle, int64_t seconds);
// One send or receive call of at most `count` bytes: the bytes moved, or -1 (0 for a receive
// when the peer closed). Sends never raise SIGPIPE.
int64_t send_socket_once(socket_handle_t handle, const void* bytes, int64_t count);
// One send of what fits now, without waiting: the bytes moved, 0 when none fit, -1 on a failure.
int64_t send_socket_now(socket_handle_t handle, const void* bytes, int64_t count);
// Waits up to `milliseconds` until the socket takes more bytes: 1 ready, 0 not yet, -1 the wait
// failed.
int wait_socket_writable(socket_handle_t handle, int64_t milliseconds);
// The same until the monotonic deadline (built on wait_socket_writable, socket.cpp; never 0 for
// no limit): 1 ready, 0 the deadline came first, -1 the wait failed.
int wait_socket_writable_until(socket_handle_t handle, int64_t deadline_ns);
// Sends at most `count` bytes, waiting for room at most until the monotonic deadline (0: as
// long as the send blocks): the bytes moved, 0 when the deadline came first, -1 on a failure.
// The login's sends go through it, so a peer that doesn't read can't hold one past the deadline.
int64_t send_socket_until(socket_handle_t handle, const void* bytes, int64_t count, int64_t deadline_ns);
int64_t receive_socket_once(socket_handle_t handle, void* buffer, int64_t count);
// Waits up to `milliseconds` for readable data: 1 ready, 0 not yet, -1 the wait failed.
int wait_socket_readable(socket_handle_t handle, int64_t milliseconds);
// Waits for readable data until the monotonic deadline (0: without limit): 1 ready, 0 the deadline
// came first, -1 the wait failed. A shut-down socket counts as ready (its receive then fails).
// Built on wait_socket_readable (socket.cpp).
int wait_socket_readable_until(socket_handle_t handle, int64_t deadline_ns);
// Peeks one byte: 1 and the byte, 0 when the peer closed, -1 on an error.
int peek_socket_byte(socket_handle_t handle, uint8_t& byte);
void shutdown_socket_handle(socket_handle_t handle);
void close_socket_handle(socket_handle_t handle);
// The switch's wake handle: made, signalled, drained and closed.
socket_handle_t make_wake_handle();
void signal_wake_handle(socket_handle_t wake);
void drain_wake_handle(socket_handle_t wake);

}  // namespace zevod
