// The TLS parts that do not depend on the TLS library (see tls.h): certificate pins and
// fingerprints, TDS wrapping of handshake tokens, receiving tokens and records from the socket,
// and urgent records.
#include "zevod/tls.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/message.h"
#include "zevod/crypto.h"
#include "zevod/socket_platform.h"

namespace zevod {

constexpr int64_t TLS_CALL_LIMIT = 2147483647;  // bytes handed to one send call
constexpr std::string_view FINGERPRINT_LEAD = "certificate SHA-256 ";

//============================================================================================
// Pins
//============================================================================================

std::string certificate_fingerprint(std::string_view certificate_der) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : sha256(certificate_der)) {
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

tls_check_t check_tls_pin(std::string_view certificate_der, std::string_view host, std::string_view pin) {
    std::string fingerprint = certificate_fingerprint(certificate_der);
    if (!pin.empty() && base::p_equal_ignore_case(pin, fingerprint)) return {true, ""};
    std::string shown = std::string(FINGERPRINT_LEAD) + fingerprint;
    if (!pin.empty()) return {false, base::message("the server's certificate changed since it was trusted (%)", shown)};
    return {false, base::message("the server's certificate isn't trusted for % (%)", host, shown)};
}

std::string_view p_fingerprint_in_error(std::string_view text) {
    size_t at = text.find(FINGERPRINT_LEAD);
    if (at == std::string_view::npos) return {};
    std::string_view rest = text.substr(at + FINGERPRINT_LEAD.size());
    return rest.size() >= 64 ? rest.substr(0, 64) : std::string_view();
}

//============================================================================================
// Tokens on the socket
//============================================================================================

// Sends every byte, waiting for room at most until the deadline. A send that fails marks the
// connection lost; one that reaches the deadline does not (the socket layer says it timed out).
static bool send_all(tls_t& tls, const uint8_t* bytes, int64_t count) {
    for (int64_t put = 0; put < count;) {
        int64_t n = send_socket_until(tls.socket, bytes + put, std::min(count - put, TLS_CALL_LIMIT), tls.deadline_ns);
        if (n <= 0) {
            if (n < 0) tls.lost = true;
            return false;
        }
        put += n;
        tls.heard_at_send = tls.heard;
    }
    return true;
}

// Waits for bytes to read, at most until the deadline. A wait that fails marks the connection
// lost; one that reaches the deadline does not (the socket layer says it timed out).
static bool wait_for_bytes(tls_t& tls) {
    int ready = wait_socket_readable_until(tls.socket, tls.deadline_ns);
    if (ready < 0) tls.lost = true;
    return ready == 1;
}

// One receive of at most count bytes after the wait: the count, or 0 when nothing came.
static int64_t receive_once(tls_t& tls, uint8_t* buffer, int64_t count) {
    if (!wait_for_bytes(tls)) return 0;
    int64_t n = receive_socket_once(tls.socket, buffer, count);
    if (n <= 0) {
        tls.lost = true;
        return 0;
    }
    tls.heard += n;
    return n;
}

static bool receive_all(tls_t& tls, uint8_t* buffer, int64_t count) {
    for (int64_t got = 0; got < count;) {
        int64_t n = receive_once(tls, buffer + got, count - got);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

bool send_tls_token(tls_t& tls, const void* bytes, int64_t count) {
    if (tls.packet_type == 0) return send_all(tls, (const uint8_t*)bytes, count);
    // Each piece behind a TDS header: type, status (1 on the last piece), length big-endian,
    // two zero bytes, packet number 1, window 0.
    uint8_t packet[TLS_TDS_HEADER + TLS_TDS_PIECE];
    for (int64_t at = 0; at < count;) {
        int64_t piece = std::min(count - at, TLS_TDS_PIECE);
        int64_t length = piece + TLS_TDS_HEADER;
        bool last = at + piece == count;
        uint8_t header[TLS_TDS_HEADER] = {
            tls.packet_type, (uint8_t)(last ? 1 : 0), (uint8_t)(length >> 8), (uint8_t)length, 0, 0, 1, 0};
        std::copy(header, header + TLS_TDS_HEADER, packet);
        std::copy((const uint8_t*)bytes + at, (const uint8_t*)bytes + at + piece, packet + TLS_TDS_HEADER);
        if (!send_all(tls, packet, length)) return false;
        at += piece;
    }
    return true;
}

bool receive_tls_token(tls_t& tls, byte_buffer_t& received, int64_t limit) {
    if (tls.packet_type != 0) {
        // Whole TDS packets until the last of the token. A bad length or a token too large for
        // the buffer fails without marking the connection lost.
        for (;;) {
            uint8_t header[TLS_TDS_HEADER];
            if (!receive_all(tls, header, TLS_TDS_HEADER)) return false;
            int64_t length = header[2] << 8 | header[3];
            if (length <= TLS_TDS_HEADER) return false;
            int64_t at = received.count, payload = length - TLS_TDS_HEADER;
            if (at + payload > limit) return false;
            grow_buffer(received, at + payload);
            if (!receive_all(tls, received.data + at, payload)) return false;
            if (header[1] & 1) return true;
        }
    }
    int64_t room = limit - received.count;
    if (room <= 0) return false;
    if (tls.urgent_count != 0) {
        // Urgent records leave while the thread waits: send what was asked for, then wait a
        // short slice for the server, and again.
        for (;;) {
            if (!send_tls_urgent(tls)) return false;
            int64_t slice_end = base::monotonic_ns() + TLS_URGENT_WAIT_MS * 1000000;
            if (tls.deadline_ns) slice_end = std::min(slice_end, tls.deadline_ns);
            int ready = wait_socket_readable_until(tls.socket, slice_end);
            if (ready == 1) break;
            if (ready < 0) {
                tls.lost = true;
                return false;
            }
            if (tls.deadline_ns && slice_end == tls.deadline_ns) return false;
        }
    }
    int64_t at = received.count;
    grow_buffer(received, at + room);
    int64_t n = receive_once(tls, received.data + at, room);
    received.count = at + n;
    return n > 0;
}

//============================================================================================
// Urgent records
//============================================================================================

bool send_tls_urgent(tls_t& tls) {
    if (tls.urgent_count <= 0) return true;
    while (tls.urgent_sent != tls.urgent_wanted.load()) {
        if (write_tls(tls, tls.urgent, tls.urgent_count) != tls.urgent_count) return false;
        tls.urgent_sent++;
    }
    return true;
}

}  // namespace zevod
