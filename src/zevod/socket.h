// Sockets: one TCP connection of a network engine (`socket_t`) and the stop switch of one
// thread's sockets (`socket_interrupt_t`). Opening resolves the host and connects each address in
// turn under a stoppable 10-second limit, then turns on keep-alive, turns off the Nagle delay and
// sets the 60-second receive limit of the login phase. Reads and writes report only ok or not and
// leave `timed_out` / `lost` on the socket; the caller words the failure (`login_failure`).
//
// Calling order on one connection (the engines follow it): open_socket; optionally
// start_socket_tls; the login's reads and writes; end_socket_login once the server accepted the
// login; reads and writes; close_socket.
//
// Threads: a socket_t belongs to the thread that opened it (a worker, an activity watch or a
// cancel thread). A socket_interrupt_t is shared between that thread (registering, ending logins,
// unregistering, resume_logins) and the UI thread (interrupt_sockets, break_logins); its mutex
// is always the innermost lock. The platform calls live in socket_posix.cpp.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/packet.h"
#include "zevod/tls.h"

namespace zevod {

using socket_handle_t = int64_t;
constexpr socket_handle_t NO_SOCKET = -1;

constexpr int64_t SOCKET_CONNECT_POLL_MS = 100;      // one wait for a connect to finish
constexpr int64_t SOCKET_CONNECT_POLLS = 100;        // per address: 10 seconds
constexpr int64_t SOCKET_CONNECT_SECONDS = 10;       // the figure in the time-out message
constexpr int64_t SOCKET_KEEPALIVE_IDLE_MS = 30000;  // first probe after this long without traffic
constexpr int64_t SOCKET_KEEPALIVE_INTERVAL_MS = 10000;
constexpr int64_t SOCKET_LOGIN_READ_SECONDS = 60;  // receive limit while logging in
constexpr double SOCKET_TIMED_OUT_SECONDS = 59.0;  // a failed login read after this long timed out
constexpr int64_t SOCKET_LOGIN_MESSAGE_LIMIT = 65536;
constexpr int64_t SOCKET_MESSAGE_LIMIT = 1073741824;  // 1 GiB after the login
// One receive asks for up to this many bytes; reads of messages smaller than it are served from
// the socket's receive buffer, so a reply of small rows costs a receive per block, not per row.
constexpr int64_t SOCKET_RECEIVE_BLOCK = 65536;

//============================================================================================
// The stop switch
//============================================================================================

// The stop switch of one thread's sockets, embedded in a worker core or an activity watch.
// Another thread shuts down every registered socket (interrupt_sockets, final) or only those
// still logging in (break_logins, until resume_logins). Connects in progress are not registered
// yet: they watch the switch's wake handle, which is signalled while the switch is set, so a
// waiting connect ends at once.
struct socket_interrupt_t {
    std::mutex mutex;                      // guards everything below; the innermost lock
    std::vector<socket_handle_t> handles;  // every registered open socket
    std::vector<socket_handle_t> logins;   // registered sockets still logging in (subset of handles)
    bool interrupted = false;              // final: all registered sockets were shut down
    bool logins_broken = false;            // the login sockets were shut down; until resume_logins
    socket_handle_t wake = NO_SOCKET;      // readable exactly while interrupted or logins_broken

    socket_interrupt_t();
    ~socket_interrupt_t();
    socket_interrupt_t(const socket_interrupt_t&) = delete;
    socket_interrupt_t& operator=(const socket_interrupt_t&) = delete;
};

// Sets `interrupted` and shuts down every registered socket; the owning thread closes them.
void interrupt_sockets(socket_interrupt_t& interrupt);
// Sets `logins_broken` and shuts down the registered sockets still in their login phase.
void break_logins(socket_interrupt_t& interrupt);
// Clears `logins_broken`; `interrupted` is never cleared.
void resume_logins(socket_interrupt_t& interrupt);

// Inner operations of the switch (a null switch accepts and is never set).
bool register_socket(socket_interrupt_t* interrupt, socket_handle_t handle);
void unregister_socket(socket_interrupt_t* interrupt, socket_handle_t handle);
bool socket_interrupted(socket_interrupt_t* interrupt);

//============================================================================================
// The connection
//============================================================================================

struct socket_t {
    socket_handle_t handle = NO_SOCKET;
    tls_t tls;  // TLS is on while tls.context_handle is set
    // The stop switch this socket registers with; set by the engine before open_socket. Null:
    // the socket cannot be stopped from outside (a cancel thread's own connection).
    socket_interrupt_t* interrupt = nullptr;
    bool loopback = false;    // the address that accepted the connection is a loopback address
    bool logging_in = false;  // login phase: 60-second receive limit, listed in the switch's logins
    bool timed_out = false;   // a login wait failed at the deadline or after at least 59 seconds
    // The whole login ends by then (monotonic ns), counted from the first connect: every wait of
    // the login (connects, the TLS handshake, each receive) ends by it, and a peer that keeps
    // sending can't hold the login open either.
    int64_t login_deadline_ns = 0;
    // With timed_out: the server had sent something since the login last sent (rather than
    // staying silent after the login's last request).
    bool kept_talking = false;
    int64_t heard = 0;  // bytes received on the plain socket so far (TLS counts its own)
    // What had been heard (plain and TLS) when bytes last went out, the TLS handshake's included.
    int64_t heard_at_send = 0;
    bool lost = false;  // a read or write failed in any other way
    // Why this client closed the connection itself (the result's memory budget, the user's stop,
    // a reply it could not read), for the statements that find it closed; empty when the
    // connection was lost or is open. Kept past the close, cleared by the next connect.
    std::string closed_because;
    // Every wait of the connection ends by then (monotonic ns; 0: none), the login's included: a
    // cancel's own connection has one, so a server that never answers can't hold the cancel.
    int64_t deadline_ns = 0;
    int64_t sent = 0;  // plain bytes handed to the connection so far; never reset here
    // Plain bytes received ahead of the reads that take them: `received_at` up to
    // `received.count` are waiting. Emptied on close.
    byte_buffer_t received;
    int64_t received_at = 0;

    socket_t() = default;
    ~socket_t();  // closes an open socket
    socket_t(const socket_t&) = delete;
    socket_t& operator=(const socket_t&) = delete;
};

struct socket_status_t {
    bool ok = false;
    std::string error;  // empty when ok
};

// One resolved address, in the platform's own form.
struct socket_address_t {
    int family = 0, type = 0, protocol = 0;
    uint32_t length = 0;
    alignas(8) uint8_t bytes[128] = {};
};

// Resolves the host (any family, stream sockets) and connects. Failures: "could not resolve %",
// "the connection was stopped", "could not connect to %:% within % seconds" (10 per address, or
// the login's whole deadline when that came first), "could not connect to %:%". Clears timed_out
// and lost first, and starts the login's deadline.
socket_status_t open_socket(socket_t& socket, std::string_view host, int64_t port);
// The connecting steps of open_socket over addresses already resolved, tried in order.
socket_status_t connect_socket_addresses(socket_t& socket, std::string_view host, int64_t port,
                                         const std::vector<socket_address_t>& addresses);
// Starts TLS on the open socket in its login phase (start_tls); the TLS layer's error text is
// passed on, and timed_out or lost set as for a read. Bytes already received and not taken
// could not have come through TLS: they fail the start.
socket_status_t start_socket_tls(socket_t& socket, std::string_view host, std::string_view pin);
// Ends the login phase: no receive limit, the socket leaves the switch's logins.
void end_socket_login(socket_t& socket);
// Reads exactly count plain bytes (through TLS when on), first from the receive buffer; a count
// of 0 or less succeeds without touching the socket. A read smaller than a block receives a
// whole block's worth of what is there; a larger one receives straight into `buffer`.
bool read_socket_bytes(socket_t& socket, void* buffer, int64_t count);
// The next count bytes as a view into the receive buffer when it holds them all (taken, as a
// read would take them), else an empty view and nothing taken. The view lasts until the next
// read of the socket: a reader that gets it needs no copy of a message it takes apart at once.
std::string_view take_received_view(socket_t& socket, int64_t count);
// The bytes waiting in the receive buffer, without taking them.
inline std::string_view peek_received(const socket_t& socket) {
    return {(const char*)socket.received.data + socket.received_at,
            (size_t)(socket.received.count - socket.received_at)};
}
enum class socket_read_t : uint8_t {
    OK = 0,
    FAILED = 1,     // the socket failed (its lost / timed_out flags say how)
    NO_MEMORY = 2,  // the buffer could not grow to what arrived; the socket is left mid-message
};
// Reads exactly count bytes into the buffer from `at` on, growing it only as bytes arrive (by
// at most twice what came so far), so a length the peer declares but never sends costs nothing.
socket_read_t read_socket_growing(socket_t& socket, byte_buffer_t& buffer, int64_t at, int64_t count);
// The capacity `buffer` has once read_socket_growing took `count` bytes into it at `at`: what a
// reply's memory budget counts of it before the read.
int64_t read_growing_capacity(const byte_buffer_t& buffer, int64_t at, int64_t count);
// The sentence for a NO_MEMORY read.
std::string socket_no_memory_failure(int64_t declared);

// Writes all count bytes (through TLS when on); a count of 0 or less succeeds. A closed peer
// never raises a signal.
bool write_socket_bytes(socket_t& socket, const void* bytes, int64_t count);
inline bool write_socket_bytes(socket_t& socket, std::string_view bytes) {
    return write_socket_bytes(socket, bytes.data(), (int64_t)bytes.size());
}
// Writes all count bytes on the plain socket from a thread other than the one that reads it (the
// caller holds the engine's write lock): touches only the handle, none of the counters and flags
// the reading thread keeps (`heard`, `heard_at_send`, `sent`, `lost`). False when a send failed.
bool write_socket_bytes_aside(socket_t& socket, const void* bytes, int64_t count);

enum class socket_waiting_state_t : uint8_t {
    NOTHING = 0,  // closed socket, nothing waiting, or the poll failed
    DATA = 1,     // a byte is waiting (the first one received and not yet taken)
    CLOSED = 2,   // the peer closed the connection or it failed
};
struct socket_waiting_t {
    socket_waiting_state_t state = socket_waiting_state_t::NOTHING;
    uint8_t byte = 0;
};
// Whether an idle connection has something waiting (in the receive buffer first); never blocks.
socket_waiting_t socket_waiting(socket_t& socket);
// The largest message an engine takes in: 65536 bytes while logging in, 1 GiB after.
int64_t socket_message_limit(const socket_t& socket);
// Ends TLS (no closing message), unregisters and closes the handle; the flags and `sent` stay.
void close_socket(socket_t& socket);
// "the server did not answer" when timed out waiting for a silent server, "the login did not
// finish within % seconds" when the server was still sending at the deadline, "the connection was
// lost during the login (%)" when lost, else the cause unchanged.
std::string login_failure(const socket_t& socket, std::string_view cause);
// A password may cross this connection in clear, or sealed with a key that came over it in
// clear: only inside TLS, or to a loopback address, where nothing leaves the machine. Every
// engine asks this one question before it sends such a password.
bool password_may_cross_in_clear(const socket_t& socket);
// The peer is on a loopback address, where nothing leaves the machine (as the tests judge it).
bool p_peer_on_loopback(const socket_t& socket);
// Tests: judge every peer as remote (a loopback peer standing in for an open network), or by its
// address again.
void p_judge_peers_as_remote(bool remote);
// Tests: the length of the whole-login deadline (normally SOCKET_LOGIN_READ_SECONDS).
void p_set_login_seconds(double seconds);
// The text every refusal ends with.
inline constexpr std::string_view TURN_ON_TLS = "turn on TLS for this connection";

// The resolver's canonical name for the host, or the host unchanged.
std::string canonical_host_name(std::string_view host);

}  // namespace zevod
