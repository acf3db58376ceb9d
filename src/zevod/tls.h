// TLS over a connected socket: the client handshake (TLS 1.2), the server check (the system's
// trust for the host first, a pinned SHA-256 fingerprint of the certificate second) and records
// for every later read and write of the socket. Two features serve SQL Server: while
// `packet_type` is not 0 the handshake records travel inside TDS packets of that type, and a
// prepared "urgent" record (the TDS attention message) can be asked for from another thread and
// is sent by the socket's own thread while it waits for the server.
//
// Called by socket.cpp (start_socket_tls, reads, writes, close); p_fingerprint_in_error by the
// connection dialogs and the handling of failed connections. This file holds the parts that do
// not depend on the TLS library (pins, fingerprints, TDS wrapping, urgent records);
// tls_openssl.cpp holds the session itself.
//
// Threads: a tls_t belongs to the thread that owns its socket. The one shared field is
// `urgent_wanted`, which a cancelling thread raises and the owning thread reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zevod/packet.h"

namespace zevod {

using socket_handle_t = int64_t;

constexpr int64_t TLS_TDS_PIECE = 4088;  // handshake bytes per TDS packet
constexpr int64_t TLS_TDS_HEADER = 8;
constexpr int64_t TLS_RECEIVED_LIMIT = 65536;  // received bytes not yet taken by the session
constexpr int64_t TLS_URGENT_WAIT_MS = 50;     // wait slices while an urgent record is prepared

// The TLS library's session of one socket (tls_openssl.cpp).
struct tls_session_t;
struct tls_session_free_t {
    void operator()(tls_session_t* session) const;
};

struct tls_t {
    socket_handle_t socket = -1;  // the socket the records travel on
    // The session; TLS is on while it is set.
    std::unique_ptr<tls_session_t, tls_session_free_t> context_handle;
    // 0: records travel bare; else the TDS packet type that wraps handshake records (the SQL
    // Server engine sets it for its pre-login handshake and back to 0 after it).
    uint8_t packet_type = 0;
    bool lost = false;  // a send or receive on the socket failed: the connection is gone
    // Waits for the socket, to read or to send, end by then (monotonic ns; 0: no limit): the
    // socket layer sets its login deadline here while logging in. A wait that reaches it fails
    // without `lost`.
    int64_t deadline_ns = 0;
    int64_t heard = 0;                      // bytes received from the socket so far
    int64_t heard_at_send = -1;             // `heard` when bytes last went out; -1: none went yet
    uint8_t urgent[8] = {};                 // plain bytes of the urgent record
    int64_t urgent_count = 0;               // valid bytes of `urgent`; 0: no urgent record is prepared
    std::atomic<int32_t> urgent_wanted{0};  // raised by a cancelling thread
    int32_t urgent_sent = 0;                // written by the owning thread only
};

struct tls_start_t {
    bool ok = false;
    std::string error;
    bool lost = false;  // the connection was lost during the handshake
};

// Runs the client handshake on the open socket and checks the server. Any failure closes the TLS
// state again (packet_type included). Bytes that came after the last handshake record are kept
// for the first read.
tls_start_t start_tls(tls_t& tls, socket_handle_t socket, std::string_view host, std::string_view pin);
// Reads at least one and at most count plain bytes: the count read, or 0 on failure (a closing
// notification, a renegotiation request, a damaged record, a lost connection, or the deadline
// reached while waiting for the socket).
int64_t read_tls_some(tls_t& tls, void* buffer, int64_t count);
// Writes the bytes as records; gives the count of plain bytes that went out in whole records.
int64_t write_tls(tls_t& tls, const void* bytes, int64_t count);
// Ends the session without a closing message and resets the state to its initial value.
void close_tls(tls_t& tls);

// The certificate check after the system's trust refused it: accepted when the pin equals the
// certificate's fingerprint ignoring case; else "the server's certificate changed since it was
// trusted (%)" with a pin, "the server's certificate isn't trusted for % (%)" without.
struct tls_check_t {
    bool ok = false;
    std::string error;
};
tls_check_t check_tls_pin(std::string_view certificate_der, std::string_view host, std::string_view pin);
// The SHA-256 of the DER bytes as 64 lower-case hexadecimal digits.
std::string certificate_fingerprint(std::string_view certificate_der);
// The 64 characters after the first "certificate SHA-256 " of an error text, or empty.
std::string_view p_fingerprint_in_error(std::string_view text);

// Inner operations, shared with tls_openssl.cpp.
// Sends one handshake token, bare or cut into TDS packets (only the last has status 1).
bool send_tls_token(tls_t& tls, const void* bytes, int64_t count);
// Appends received handshake or record bytes to `received`, never beyond `limit` bytes in all:
// whole TDS packets up to the last of a token, or one receive. While an urgent record is
// prepared, waits in 50 ms slices and sends the urgent records asked for in between. Every wait
// ends by `deadline_ns`.
bool receive_tls_token(tls_t& tls, byte_buffer_t& received, int64_t limit);
// Writes one urgent record for every one asked for and not yet sent.
bool send_tls_urgent(tls_t& tls);
// The channel's bindings for a Windows login: "tls-unique:" and the first Finished message of the
// TLS 1.2 handshake (the client's); empty without TLS or under another version.
std::string tls_channel_bindings(const tls_t& tls);

}  // namespace zevod
