// Sockets and the stop switch (see socket.h): the connect order, the login phase, reads and
// writes with their failure flags, and the switch's lists. Everything that calls the operating
// system goes through socket_platform.h.
#include "zevod/socket.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/message.h"
#include "zevod/socket_platform.h"

namespace zevod {

// Largest byte count handed to one send or receive call.
constexpr int64_t SOCKET_CALL_LIMIT = 2147483647;
// The first send of a plain write passes at most this many bytes.
constexpr int64_t SOCKET_FIRST_SEND = 1024;

static double seconds_since(int64_t start_ns) {
    return (double)(base::monotonic_ns() - start_ns) / 1e9;
}

//============================================================================================
// The stop switch
//============================================================================================

socket_interrupt_t::socket_interrupt_t() : wake(make_wake_handle()) {}

socket_interrupt_t::~socket_interrupt_t() {
    if (wake != NO_SOCKET) close_socket_handle(wake);
}

// Removes every occurrence, moving the list's last element into each gap.
static void remove_handle(std::vector<socket_handle_t>& list, socket_handle_t handle) {
    for (size_t i = 0; i < list.size();) {
        if (list[i] == handle) {
            list[i] = list.back();
            list.pop_back();
        } else {
            i++;
        }
    }
}

bool register_socket(socket_interrupt_t* interrupt, socket_handle_t handle) {
    if (!interrupt) return true;
    std::lock_guard lock(interrupt->mutex);
    if (interrupt->interrupted || interrupt->logins_broken) return false;
    interrupt->handles.push_back(handle);
    interrupt->logins.push_back(handle);
    return true;
}

void unregister_socket(socket_interrupt_t* interrupt, socket_handle_t handle) {
    if (!interrupt) return;
    std::lock_guard lock(interrupt->mutex);
    remove_handle(interrupt->handles, handle);
    remove_handle(interrupt->logins, handle);
}

bool socket_interrupted(socket_interrupt_t* interrupt) {
    if (!interrupt) return false;
    std::lock_guard lock(interrupt->mutex);
    return interrupt->interrupted || interrupt->logins_broken;
}

void interrupt_sockets(socket_interrupt_t& interrupt) {
    std::lock_guard lock(interrupt.mutex);
    interrupt.interrupted = true;
    signal_wake_handle(interrupt.wake);
    for (socket_handle_t handle : interrupt.handles) shutdown_socket_handle(handle);
}

void break_logins(socket_interrupt_t& interrupt) {
    std::lock_guard lock(interrupt.mutex);
    interrupt.logins_broken = true;
    signal_wake_handle(interrupt.wake);
    for (socket_handle_t handle : interrupt.logins) shutdown_socket_handle(handle);
}

void resume_logins(socket_interrupt_t& interrupt) {
    std::lock_guard lock(interrupt.mutex);
    interrupt.logins_broken = false;
    if (!interrupt.interrupted) drain_wake_handle(interrupt.wake);
}

//============================================================================================
// Opening
//============================================================================================

socket_status_t open_socket(socket_t& socket, std::string_view host, int64_t port) {
    std::vector<socket_address_t> addresses;
    if (!resolve_socket_addresses(host, port, addresses) || addresses.empty())
        return {false, base::message("could not resolve %", host)};
    return connect_socket_addresses(socket, host, port, addresses);
}

namespace {
std::atomic<double> login_seconds{(double)SOCKET_LOGIN_READ_SECONDS};
}  // namespace

void p_set_login_seconds(double seconds) {
    login_seconds = seconds;
}

// When the current wait must end: the login's deadline while logging in, else the connection's own.
static int64_t wait_deadline(const socket_t& socket) {
    return socket.logging_in ? socket.login_deadline_ns : socket.deadline_ns;
}

static int64_t login_whole_seconds() {
    return (int64_t)login_seconds.load();
}

socket_status_t connect_socket_addresses(socket_t& socket, std::string_view host, int64_t port,
                                         const std::vector<socket_address_t>& addresses) {
    base::fatal_if(socket.handle != NO_SOCKET, "A socket was opened while it was already open.");
    socket.timed_out = false;
    socket.kept_talking = false;
    socket.lost = false;
    socket.closed_because.clear();
    // The login starts with the first connect; its deadline bounds the connects as well.
    int64_t deadline = base::monotonic_ns() + (int64_t)(login_seconds.load() * 1e9);
    if (socket.deadline_ns && socket.deadline_ns < deadline) deadline = socket.deadline_ns;
    bool any_timed_out = false;
    for (const socket_address_t& address : addresses) {
        if (base::monotonic_ns() >= deadline)
            return {false,
                    base::message("could not connect to %:% within % seconds", host, port, login_whole_seconds())};
        socket_handle_t handle = create_socket_handle(address);
        if (handle == NO_SOCKET) continue;
        connect_outcome_t outcome = connect_with_timeout(handle, address, socket.interrupt, deadline);
        if (outcome.connected) {
            if (!register_socket(socket.interrupt, handle)) {
                close_socket_handle(handle);
                return {false, "the connection was stopped"};
            }
            // Failures of these options are not fatal to the connection.
            enable_socket_keepalive(handle);
            disable_socket_delay(handle);
            set_socket_read_timeout(handle, SOCKET_LOGIN_READ_SECONDS);
            socket.logging_in = true;
            socket.login_deadline_ns = deadline;
            socket.loopback = p_loopback_address(address);
            socket.handle = handle;
            return {true, ""};
        }
        close_socket_handle(handle);
        if (socket_interrupted(socket.interrupt)) return {false, "the connection was stopped"};
        any_timed_out |= outcome.timed_out;
    }
    if (any_timed_out && base::monotonic_ns() >= deadline)
        return {false, base::message("could not connect to %:% within % seconds", host, port, login_whole_seconds())};
    if (any_timed_out)
        return {false, base::message("could not connect to %:% within % seconds", host, port, SOCKET_CONNECT_SECONDS)};
    return {false, base::message("could not connect to %:%", host, port)};
}

void end_socket_login(socket_t& socket) {
    if (socket.handle != NO_SOCKET) set_socket_read_timeout(socket.handle, 0);
    socket.logging_in = false;
    socket.tls.deadline_ns = socket.deadline_ns;
    if (socket.interrupt) {
        std::lock_guard lock(socket.interrupt->mutex);
        remove_handle(socket.interrupt->logins, socket.handle);
    }
}

//============================================================================================
// Reading and writing
//============================================================================================

// Bytes received from the server so far, plain or TLS records.
static int64_t heard(const socket_t& socket) {
    return socket.heard + socket.tls.heard;
}

// A login wait that failed: timed out when the deadline has come (noting whether the server was
// still talking: it sent something since the login last sent, which a silent server never does
// and a busy one always has, however the last wait fell), or after the 59 seconds of one
// receive; else lost when `lost`.
static void note_login_failure(socket_t& socket, int64_t start_ns, bool lost) {
    int64_t deadline = wait_deadline(socket);
    if (deadline && base::monotonic_ns() >= deadline) {
        socket.timed_out = true;
        socket.kept_talking = heard(socket) != socket.heard_at_send;
    } else if (socket.logging_in && seconds_since(start_ns) >= SOCKET_TIMED_OUT_SECONDS) {
        socket.timed_out = true;
    } else if (lost) {
        socket.lost = true;
    }
}

socket_status_t start_socket_tls(socket_t& socket, std::string_view host, std::string_view pin) {
    // Someone between the two ends may have put them there.
    if (socket.received_at < socket.received.count)
        return {false, "the server sent data before the TLS handshake; the connection was closed"};
    int64_t start = base::monotonic_ns();
    socket.tls.deadline_ns = wait_deadline(socket);
    socket.tls.heard_at_send = -1;
    tls_start_t started = start_tls(socket.tls, socket.handle, host, pin);
    if (socket.tls.heard_at_send >= 0) socket.heard_at_send = socket.heard + socket.tls.heard_at_send;
    if (started.ok) return {true, ""};
    note_login_failure(socket, start, started.lost);
    return {false, started.error};
}

// One receive of at most count bytes (through TLS when on), waiting at most until the deadline
// (0: none): the count that came, or 0 when the peer closed, the receive failed or the deadline
// came first.
static int64_t receive_some(socket_t& socket, uint8_t* into, int64_t count, int64_t deadline_ns) {
    if (socket.handle == NO_SOCKET) return 0;
    if (socket.tls.context_handle) return read_tls_some(socket.tls, into, count);
    if (deadline_ns && wait_socket_readable_until(socket.handle, deadline_ns) != 1) return 0;
    int64_t n = receive_socket_once(socket.handle, into, std::min(count, SOCKET_CALL_LIMIT));
    if (n <= 0) return 0;
    socket.heard += n;
    return n;
}

// Waits with `wait` (readable or writable) in slices until the deadline: 1 ready, 0 the
// deadline came first, -1 the wait failed.
static int wait_socket_until(socket_handle_t handle, int64_t deadline_ns,
                             int (*wait)(socket_handle_t, int64_t milliseconds)) {
    for (;;) {
        int64_t left = deadline_ns - base::monotonic_ns();
        if (left <= 0) return 0;
        // Rounded up, so that a wait that runs out has reached the deadline.
        int ready = wait(handle, (left + 999999) / 1000000);
        if (ready != 0) return ready;
    }
}

int wait_socket_readable_until(socket_handle_t handle, int64_t deadline_ns) {
    if (!deadline_ns) return wait_socket_readable(handle, -1);
    return wait_socket_until(handle, deadline_ns, wait_socket_readable);
}

// Fills `into` with count bytes: what the receive buffer holds first, then straight from the
// connection when the rest is a block or more, else through the buffer (receiving whatever is
// there up to a block, so the next small reads cost no call).
static bool take_received(socket_t& socket, uint8_t* into, int64_t count, int64_t deadline_ns) {
    byte_buffer_t& held = socket.received;
    int64_t take = std::min(count, held.count - socket.received_at);
    if (take > 0) {
        std::memcpy(into, held.data + socket.received_at, (size_t)take);
        socket.received_at += take;
    }
    if (take == count) return true;
    into += take;
    count -= take;
    if (count >= SOCKET_RECEIVE_BLOCK) {
        for (int64_t got = 0; got < count;) {
            int64_t n = receive_some(socket, into + got, count - got, deadline_ns);
            if (n <= 0) return false;
            got += n;
        }
        return true;
    }
    if (held.capacity < SOCKET_RECEIVE_BLOCK) {
        held = byte_buffer_t();
        grow_buffer(held, SOCKET_RECEIVE_BLOCK);
    }
    held.count = 0;
    socket.received_at = 0;
    while (held.count < count) {
        int64_t n = receive_some(socket, held.data + held.count, SOCKET_RECEIVE_BLOCK - held.count, deadline_ns);
        if (n <= 0) return false;
        held.count += n;
    }
    std::memcpy(into, held.data, (size_t)count);
    socket.received_at = count;
    return true;
}

bool read_socket_bytes(socket_t& socket, void* buffer, int64_t count) {
    int64_t start = base::monotonic_ns();
    if (count <= 0) return true;
    int64_t deadline = wait_deadline(socket);
    bool past = deadline && start >= deadline;
    if (!past && take_received(socket, (uint8_t*)buffer, count, deadline)) return true;
    note_login_failure(socket, start, true);
    return false;
}

std::string_view take_received_view(socket_t& socket, int64_t count) {
    if (count <= 0 || socket.received.count - socket.received_at < count) return {};
    std::string_view view((const char*)socket.received.data + socket.received_at, (size_t)count);
    socket.received_at += count;
    return view;
}

// The bytes read_socket_growing reads next, after `arrived` of `count`: the first step is what any
// ordinary message fits in; each later one at most doubles.
static int64_t growing_step(int64_t count, int64_t arrived) {
    constexpr int64_t FIRST_STEP = 65536;
    return std::min(count - arrived, std::max(FIRST_STEP, arrived));
}

int64_t read_growing_capacity(const byte_buffer_t& buffer, int64_t at, int64_t count) {
    if (count <= 0) return grown_buffer_capacity(buffer.capacity, at);
    int64_t capacity = buffer.capacity;
    for (int64_t arrived = 0; arrived < count;) {
        arrived += growing_step(count, arrived);
        capacity = grown_buffer_capacity(capacity, at + arrived);
    }
    return capacity;
}

socket_read_t read_socket_growing(socket_t& socket, byte_buffer_t& buffer, int64_t at, int64_t count) {
    int64_t arrived = 0;
    while (arrived < count) {
        int64_t step = growing_step(count, arrived);
        if (!try_grow_buffer(buffer, at + arrived + step)) return socket_read_t::NO_MEMORY;
        if (!read_socket_bytes(socket, buffer.data + at + arrived, step)) return socket_read_t::FAILED;
        arrived += step;
    }
    if (count <= 0 && !try_grow_buffer(buffer, at)) return socket_read_t::NO_MEMORY;
    return socket_read_t::OK;
}

std::string socket_no_memory_failure(int64_t declared) {
    return base::message("there was no memory for a server message of % bytes", declared);
}

int wait_socket_writable_until(socket_handle_t handle, int64_t deadline_ns) {
    return wait_socket_until(handle, deadline_ns, wait_socket_writable);
}

int64_t send_socket_until(socket_handle_t handle, const void* bytes, int64_t count, int64_t deadline_ns) {
    if (!deadline_ns) return send_socket_once(handle, bytes, count);
    for (;;) {
        int ready = wait_socket_writable_until(handle, deadline_ns);
        if (ready <= 0) return ready;
        int64_t n = send_socket_now(handle, bytes, count);
        if (n != 0) return n;  // else the room was taken meanwhile: wait again
    }
}

bool write_socket_bytes(socket_t& socket, const void* bytes, int64_t count) {
    int64_t start = base::monotonic_ns();
    // While logging in, a peer that doesn't read can hold a send (once the buffers are full) only
    // until the login's deadline.
    int64_t deadline = wait_deadline(socket);
    if (socket.tls.context_handle) {
        socket.tls.deadline_ns = deadline;
        int64_t written = write_tls(socket.tls, bytes, count);
        socket.sent += written;
        socket.heard_at_send = heard(socket);
        if (written >= count) return true;
        note_login_failure(socket, start, socket.tls.lost);
        return false;
    }
    if (count <= 0) return true;
    int64_t limit = SOCKET_FIRST_SEND;
    for (int64_t put = 0; put < count;) {
        int64_t n = socket.handle == NO_SOCKET ? -1
                                               : send_socket_until(socket.handle, (const uint8_t*)bytes + put,
                                                                   std::min(count - put, limit), deadline);
        if (n <= 0) {
            note_login_failure(socket, start, true);
            return false;
        }
        put += n;
        socket.sent += n;
        socket.heard_at_send = heard(socket);
        limit = SOCKET_CALL_LIMIT;
    }
    return true;
}

bool write_socket_bytes_aside(socket_t& socket, const void* bytes, int64_t count) {
    for (int64_t put = 0; put < count;) {
        int64_t n =
            socket.handle == NO_SOCKET ? -1 : send_socket_once(socket.handle, (const uint8_t*)bytes + put, count - put);
        if (n <= 0) return false;
        put += n;
    }
    return true;
}

socket_waiting_t socket_waiting(socket_t& socket) {
    if (socket.received_at < socket.received.count)
        return {socket_waiting_state_t::DATA, socket.received.data[socket.received_at]};
    if (socket.handle == NO_SOCKET || wait_socket_readable(socket.handle, 0) != 1) return {};
    uint8_t byte = 0;
    if (peek_socket_byte(socket.handle, byte) <= 0) return {socket_waiting_state_t::CLOSED, 0};
    return {socket_waiting_state_t::DATA, byte};
}

int64_t socket_message_limit(const socket_t& socket) {
    return socket.logging_in ? SOCKET_LOGIN_MESSAGE_LIMIT : SOCKET_MESSAGE_LIMIT;
}

//============================================================================================
// Closing and failures
//============================================================================================

void close_socket(socket_t& socket) {
    if (socket.tls.context_handle) close_tls(socket.tls);
    if (socket.handle != NO_SOCKET) {
        unregister_socket(socket.interrupt, socket.handle);
        close_socket_handle(socket.handle);
    }
    socket.handle = NO_SOCKET;
    socket.received = byte_buffer_t();
    socket.received_at = 0;
}

socket_t::~socket_t() {
    close_socket(*this);
}

static std::atomic<bool> peers_judged_remote{false};

void p_judge_peers_as_remote(bool remote) {
    peers_judged_remote.store(remote);
}

bool p_peer_on_loopback(const socket_t& socket) {
    return socket.loopback && !peers_judged_remote.load();
}

bool password_may_cross_in_clear(const socket_t& socket) {
    if (socket.tls.context_handle) return true;
    return p_peer_on_loopback(socket);
}

std::string login_failure(const socket_t& socket, std::string_view cause) {
    // The silent server is the common case; one that keeps talking past the deadline gets its own
    // sentence, so it isn't taken for a server that is down.
    if (socket.timed_out && socket.kept_talking)
        return base::message("the login did not finish within % seconds", login_whole_seconds());
    if (socket.timed_out) return "the server did not answer";
    if (socket.lost) return base::message("the connection was lost during the login (%)", cause);
    return std::string(cause);
}

}  // namespace zevod
