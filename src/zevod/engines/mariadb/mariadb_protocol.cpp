// The MariaDB/MySQL protocol layer (see mariadb_protocol.h). Index:
//   Packets        framing, length-encoded values
//   Greeting       the server's first packet
//   Passwords      the two password methods and the sealing input
//   Login          SSL request, handshake response, method switches, the SHA-2 full exchange
//   Server packets OK, ERR, progress reports, session tracking
//   Columns        type names, value kinds, code pages of collations
//   Reply decoder  the state machine over one text-protocol reply
#include "zevod/engines/mariadb/mariadb_protocol.h"

#include <cstring>
#include <new>

#include "base/ascii.h"
#include "base/message.h"
#include "base/utf8.h"
#include "zevod/crypto.h"
#include "zevod/rsa_seal.h"
#include "zevod/sha1.h"

namespace zevod {

//============================================================================================
// Packets
//============================================================================================

packet_status_t read_mariadb_packet(socket_t& socket, byte_buffer_t& buffer, uint8_t& sequence, result_t* budget) {
    buffer.count = 0;
    int64_t limit = socket_message_limit(socket);
    for (;;) {
        uint8_t header[4];
        if (!read_socket_bytes(socket, header, 4)) return {false, ""};
        int64_t length = header[0] | (header[1] << 8) | (header[2] << 16);
        if (header[3] != sequence) return {false, "the server's packets came out of order"};
        sequence++;
        if (buffer.count + length > limit)
            return {false, base::message("the server sent a message larger than % bytes", limit)};
        if (budget && !hold_read_growth(*budget, buffer, buffer.count, length))
            return {false, result_stop_reason(*budget, 0)};
        // Grown as the bytes come: a header's length costs nothing until its bytes arrive.
        socket_read_t read = read_socket_growing(socket, buffer, buffer.count, length);
        if (read == socket_read_t::NO_MEMORY) return {false, socket_no_memory_failure(buffer.count + length)};
        if (read != socket_read_t::OK) return {false, ""};
        if (length < MARIADB_PACKET_MAX) return {true, ""};
    }
}

packet_status_t read_mariadb_payload(socket_t& socket, byte_buffer_t& buffer, uint8_t& sequence,
                                     std::string_view& payload, result_t* budget) {
    // A whole packet (not one of a long payload's pieces) already received: its header says how
    // long, and the bytes lie right behind it.
    std::string_view waiting = peek_received(socket);
    if (waiting.size() >= 4 && (uint8_t)waiting[3] == sequence) {
        size_t length = (uint8_t)waiting[0] | (uint8_t)waiting[1] << 8 | (uint8_t)waiting[2] << 16;
        if (length < (size_t)MARIADB_PACKET_MAX && (int64_t)length <= socket_message_limit(socket) &&
            waiting.size() >= 4 + length) {
            payload = take_received_view(socket, 4 + (int64_t)length).substr(4);
            sequence++;
            return {true, ""};
        }
    }
    packet_status_t status = read_mariadb_packet(socket, buffer, sequence, budget);
    payload = buffer.view();
    return status;
}

bool write_mariadb_packet(socket_t& socket, std::string_view payload, uint8_t& sequence) {
    // One header and up to 16 MB at a time; small payloads go out in one write.
    size_t at = 0;
    for (;;) {
        size_t length = std::min(payload.size() - at, (size_t)MARIADB_PACKET_MAX);
        std::string packet;
        packet.reserve(4 + length);
        packet.push_back((char)(length & 0xFF));
        packet.push_back((char)((length >> 8) & 0xFF));
        packet.push_back((char)((length >> 16) & 0xFF));
        packet.push_back((char)sequence++);
        packet.append(payload.substr(at, length));
        bool written = write_socket_bytes(socket, packet);
        // The payload may be a password: a login's clear-text answer, a statement that sets one.
        wipe_secret(packet);
        if (!written) return false;
        at += length;
        if (length < (size_t)MARIADB_PACKET_MAX) return true;
    }
}

uint64_t read_lenenc_int(packet_reader_t& reader, bool* is_null) {
    if (is_null) *is_null = false;
    uint8_t first = read_u8(reader);
    if (first < 0xFB) return first;
    switch (first) {
        case 0xFB:
            if (is_null) *is_null = true;
            return 0;
        case 0xFC:
            return read_le16(reader);
        case 0xFD:
            return read_le24(reader);
        case 0xFE:
            return read_le64(reader);
        default:
            reader.failed = true;  // 0xFF starts no value
            return 0;
    }
}

std::string_view read_lenenc_text(packet_reader_t& reader, bool* is_null) {
    bool null = false;
    uint64_t length = read_lenenc_int(reader, &null);
    if (is_null) *is_null = null;
    if (null || reader.failed) return {};
    if (length > (uint64_t)packet_bytes_left(reader)) {
        reader.failed = true;
        return {};
    }
    return read_text(reader, (int64_t)length);
}

void append_lenenc_int(byte_buffer_t& buffer, uint64_t value) {
    if (value < 0xFB) {
        append_u8(buffer, (uint8_t)value);
    } else if (value <= 0xFFFF) {
        append_u8(buffer, 0xFC);
        append_le16(buffer, (uint32_t)value);
    } else if (value <= 0xFFFFFF) {
        append_u8(buffer, 0xFD);
        append_u8(buffer, value & 0xFF);
        append_le16(buffer, (uint32_t)(value >> 8));
    } else {
        append_u8(buffer, 0xFE);
        append_le32(buffer, (uint32_t)value);
        append_le32(buffer, (uint32_t)(value >> 32));
    }
}

//============================================================================================
// Greeting
//============================================================================================

std::string_view p_mariadb_version_text(std::string_view version) {
    constexpr std::string_view prefix = "5.5.5-";
    if (version.substr(0, prefix.size()) == prefix && version.find("MariaDB") != std::string_view::npos)
        return version.substr(prefix.size());
    return version;
}

bool read_mariadb_greeting(std::string_view payload, mariadb_greeting_t& greeting, std::string& error) {
    packet_reader_t reader{payload};
    uint8_t protocol = read_u8(reader);
    if (protocol != 10) {
        error = reader.failed ? "the server sent an empty greeting"
                              : base::message("the server speaks protocol version %, not 10", (int)protocol);
        return false;
    }
    greeting.server_version = std::string(p_mariadb_version_text(read_zero_terminated_text(reader)));
    greeting.connection_id = read_le32(reader);
    std::string nonce(read_bytes(reader, 8));
    skip_packet_bytes(reader, 1);
    uint64_t capabilities = read_le16(reader);
    if (packet_bytes_left(reader) > 0) {
        skip_packet_bytes(reader, 1);  // the server's collation
        greeting.status = read_le16(reader);
        capabilities |= (uint64_t)read_le16(reader) << 16;
        uint8_t nonce_length = read_u8(reader);
        skip_packet_bytes(reader, 6);
        uint32_t extended = read_le32(reader);
        if (!(capabilities & mariadb_capability::LONG_PASSWORD)) capabilities |= (uint64_t)extended << 32;
        if (capabilities & mariadb_capability::SECURE_CONNECTION) {
            int64_t rest = std::max<int64_t>(13, (int64_t)nonce_length - 8);
            std::string_view part = read_bytes(reader, std::min(rest, packet_bytes_left(reader)));
            if (!part.empty() && part.back() == '\0') part.remove_suffix(1);
            nonce += part;
        }
        if (capabilities & mariadb_capability::PLUGIN_AUTH) {
            std::string_view rest = read_bytes(reader, packet_bytes_left(reader));
            greeting.plugin = std::string(rest.substr(0, rest.find('\0')));
        }
    }
    if (reader.failed) {
        error = "the server sent a malformed greeting";
        return false;
    }
    greeting.capabilities = capabilities;
    greeting.nonce = nonce.substr(0, 20);
    return true;
}

//============================================================================================
// Passwords
//============================================================================================

static std::string_view digest_view(const uint8_t* bytes, size_t n) {
    return {(const char*)bytes, n};
}

std::string scramble_native_password(std::string_view password, std::string_view nonce) {
    if (password.empty()) return {};
    sha1_digest_t stage1 = sha1(password);
    sha1_digest_t stage2 = sha1(digest_view(stage1.data(), stage1.size()));
    std::string mixed(nonce);
    mixed += digest_view(stage2.data(), stage2.size());
    sha1_digest_t stage3 = sha1(mixed);
    std::string out(20, '\0');
    for (size_t i = 0; i < 20; i++) out[i] = (char)(stage1[i] ^ stage3[i]);
    // The first two stages stand in for the password (the server stores the second).
    wipe_secret(stage1);
    wipe_secret(stage2);
    wipe_secret(mixed);
    return out;
}

std::string scramble_caching_sha2_password(std::string_view password, std::string_view nonce) {
    if (password.empty()) return {};
    sha256_digest_t stage1 = sha256(password);
    sha256_digest_t stage2 = sha256(digest_view(stage1.data(), stage1.size()));
    std::string mixed(digest_view(stage2.data(), stage2.size()));
    mixed += nonce;
    sha256_digest_t stage3 = sha256(mixed);
    std::string out(32, '\0');
    for (size_t i = 0; i < 32; i++) out[i] = (char)(stage1[i] ^ stage3[i]);
    wipe_secret(stage1);
    wipe_secret(stage2);
    wipe_secret(mixed);
    return out;
}

// The password and its terminating zero, in one block sized beforehand: a string that grew by the
// zero would leave a copy of the password in the block it moved out of.
static std::string zero_terminated_password(std::string_view password) {
    std::string out;
    out.reserve(password.size() + 1);
    out.append(password).push_back('\0');
    return out;
}

std::string mariadb_sealing_input(std::string_view password, std::string_view nonce) {
    std::string out = zero_terminated_password(password);
    if (!nonce.empty())
        for (size_t i = 0; i < out.size(); i++) out[i] = (char)(out[i] ^ nonce[i % nonce.size()]);
    return out;
}

//============================================================================================
// Login
//============================================================================================

namespace {

constexpr std::string_view NATIVE = "mysql_native_password";
constexpr std::string_view CACHING_SHA2 = "caching_sha2_password";
constexpr std::string_view CLEAR_PASSWORD = "mysql_clear_password";

// What the client asks for, of what the server offers.
constexpr uint64_t CLIENT_WANTED =
    mariadb_capability::LONG_PASSWORD | mariadb_capability::LONG_FLAG | mariadb_capability::PROTOCOL_41 |
    mariadb_capability::TRANSACTIONS | mariadb_capability::SECURE_CONNECTION | mariadb_capability::MULTI_STATEMENTS |
    mariadb_capability::MULTI_RESULTS | mariadb_capability::PS_MULTI_RESULTS | mariadb_capability::PLUGIN_AUTH |
    mariadb_capability::PLUGIN_AUTH_LENENC | mariadb_capability::SESSION_TRACK | mariadb_capability::DEPRECATE_EOF |
    mariadb_capability::MARIADB_PROGRESS;

struct login_run_t {
    socket_t& socket;
    byte_buffer_t& buffer;
    const mariadb_login_t& login;
    mariadb_login_status_t& status;
    uint8_t sequence = 0;
    std::string nonce;
    std::string plugin;
    bool secure = false;  // TLS is on: a password may travel in clear inside it
    std::string answer;   // the method's last answer: the password itself after a clear-text switch

    ~login_run_t() { wipe_secret(answer); }
};

bool fail(login_run_t& run, std::string cause) {
    run.status.ok = false;
    run.status.error = login_failure(run.socket, cause);
    return false;
}

bool read_packet(login_run_t& run) {
    packet_status_t status = read_mariadb_packet(run.socket, run.buffer, run.sequence);
    if (status.ok) return true;
    return fail(run, status.error.empty() ? "the server closed the connection" : status.error);
}

bool send_packet(login_run_t& run, std::string_view payload) {
    if (write_mariadb_packet(run.socket, payload, run.sequence)) return true;
    return fail(run, "the login could not be sent");
}

// The first answer of a login method to the nonce; false for a method that can't be answered.
bool method_answer(login_run_t& run, std::string_view plugin, std::string& answer) {
    wipe_secret(answer);  // a server may switch methods again after a clear-text answer
    if (plugin == NATIVE) {
        answer = scramble_native_password(run.login.password, run.nonce);
        return true;
    }
    if (plugin == CACHING_SHA2) {
        answer = scramble_caching_sha2_password(run.login.password, run.nonce);
        return true;
    }
    if (plugin == CLEAR_PASSWORD) {
        // The password itself: only inside TLS or to this machine, never on an open wire.
        if (!password_may_cross_in_clear(run.socket))
            return fail(run, base::message("the server asks for the password in clear text; %", TURN_ON_TLS));
        answer = zero_terminated_password(run.login.password);
        return true;
    }
    return fail(run, base::message("the server asks for the login method %, which isn't supported", plugin));
}

void append_handshake_head(byte_buffer_t& out, uint64_t capabilities) {
    append_le32(out, (uint32_t)capabilities);
    append_le32(out, 1u << 24);  // largest packet the client takes: 16 MB, continued beyond
    append_u8(out, MARIADB_UTF8MB4_COLLATION);
    for (int i = 0; i < 19; i++) append_u8(out, 0);
    append_le32(out, (uint32_t)(capabilities >> 32));
}

// The full SHA-2 exchange after the server asked for it (the cached check failed or was empty).
bool full_sha2_exchange(login_run_t& run) {
    if (run.secure) {
        std::string clear = zero_terminated_password(run.login.password);
        bool sent = send_packet(run, clear);
        wipe_secret(clear);
        return sent;
    }
    // A key that arrives on an open wire may be anybody's: whoever sent it opens the password.
    if (!password_may_cross_in_clear(run.socket))
        return fail(run, base::message("the server would send the key to seal the password with over an "
                                       "unprotected connection; %",
                                       TURN_ON_TLS));
    if (!send_packet(run, std::string_view("\x02", 1))) return false;  // ask for the server's key
    if (!read_packet(run)) return false;
    std::string_view payload = run.buffer.view();
    if (payload.empty() || (uint8_t)payload[0] != 0x01) {
        mariadb_error_t refused;
        if (read_mariadb_error(payload, refused))
            return fail(run, base::message("%; turn on TLS for this connection", mariadb_coded_error(refused)));
        return fail(run, "the server sent no key to seal the password with; turn on TLS for this connection");
    }
    std::string sealed, error;
    // The password xor the nonce, which the wire carried: as good as the password.
    std::string input = mariadb_sealing_input(run.login.password, run.nonce);
    bool sealed_ok = encrypt_rsa(payload.substr(1), input, sealed, error);
    wipe_secret(input);
    if (!sealed_ok) return fail(run, base::message("the password could not be sealed (%)", error));
    return send_packet(run, sealed);
}

}  // namespace

mariadb_login_status_t login_mariadb(socket_t& socket, byte_buffer_t& buffer, const mariadb_login_t& login) {
    mariadb_login_status_t status;
    login_run_t run{socket, buffer, login, status, 0, {}, {}, false, {}};
    if (!read_packet(run)) return status;
    std::string_view first = buffer.view();
    if (!first.empty() && (uint8_t)first[0] == 0xFF) {
        mariadb_error_t error;
        if (read_mariadb_error(first, error))
            fail(run, base::message("the server refused the connection (%)", mariadb_coded_error(error)));
        else
            fail(run, "the server refused the connection");
        return status;
    }
    std::string error;
    if (!read_mariadb_greeting(first, status.greeting, error)) {
        fail(run, error);
        return status;
    }
    const mariadb_greeting_t& greeting = status.greeting;
    uint64_t needed = mariadb_capability::PROTOCOL_41 | mariadb_capability::SECURE_CONNECTION;
    if ((greeting.capabilities & needed) != needed) {
        fail(run, "the server is too old: it lacks the 4.1 protocol");
        return status;
    }
    uint64_t capabilities = greeting.capabilities & CLIENT_WANTED;
    if (!login.database.empty()) capabilities |= mariadb_capability::CONNECT_WITH_DB & greeting.capabilities;
    run.nonce = greeting.nonce;

    if (login.tls) {
        if (!(greeting.capabilities & mariadb_capability::SSL)) {
            fail(run, "the server does not offer TLS");
            return status;
        }
        capabilities |= mariadb_capability::SSL;
        byte_buffer_t request;
        append_handshake_head(request, capabilities);
        if (!send_packet(run, request.view())) return status;
        socket_status_t tls = start_socket_tls(socket, login.host, login.tls_pin);
        if (!tls.ok) {
            fail(run, tls.error);
            return status;
        }
        run.secure = true;
    }
    status.capabilities = capabilities;

    run.plugin = greeting.plugin.empty() ? std::string(NATIVE) : greeting.plugin;
    std::string& answer = run.answer;
    // A method the client can't answer at first gets an empty answer: the server may switch.
    if (run.plugin != NATIVE && run.plugin != CACHING_SHA2) run.plugin = std::string(NATIVE);
    if (!method_answer(run, run.plugin, answer)) return status;

    byte_buffer_t response;
    append_handshake_head(response, capabilities);
    append_zero_terminated_text(response, login.user);
    if (capabilities & mariadb_capability::PLUGIN_AUTH_LENENC) {
        append_lenenc_int(response, answer.size());
    } else {
        append_u8(response, (uint8_t)answer.size());
    }
    append_bytes(response, answer);
    if (capabilities & mariadb_capability::CONNECT_WITH_DB) append_zero_terminated_text(response, login.database);
    if (capabilities & mariadb_capability::PLUGIN_AUTH) append_zero_terminated_text(response, run.plugin);
    if (!send_packet(run, response.view())) return status;

    for (int round = 0; round < 8; round++) {
        if (!read_packet(run)) return status;
        std::string_view payload = buffer.view();
        if (payload.empty()) {
            fail(run, "the server sent an empty login reply");
            return status;
        }
        uint8_t head = (uint8_t)payload[0];
        if (head == 0x00) {
            mariadb_ok_t ok;
            if (!read_mariadb_ok(payload, capabilities, ok)) {
                fail(run, "the server sent a malformed login reply");
                return status;
            }
            status.ok = true;
            status.status = ok.status;
            return status;
        }
        if (head == 0xFF) {
            mariadb_error_t refused;
            if (!read_mariadb_error(payload, refused)) {
                fail(run, "the server refused the login");
                return status;
            }
            std::string text = base::message("the server refused the login (%)", mariadb_coded_error(refused));
            // Servers that demand an encrypted connection say so with these codes.
            bool wants_tls = refused.code == 3159 || refused.code == 4188 || refused.code == 2061;
            if (wants_tls && !run.secure) text += "; turn on TLS for this connection";
            fail(run, text);
            return status;
        }
        if (head == 0xFE) {  // switch to another method with a new nonce
            packet_reader_t reader{payload};
            skip_packet_bytes(reader, 1);
            if (packet_bytes_left(reader) == 0) {
                fail(run, "the server asks for the old password method, which isn't supported");
                return status;
            }
            run.plugin = std::string(read_zero_terminated_text(reader));
            std::string_view data = read_bytes(reader, packet_bytes_left(reader));
            if (!data.empty() && data.back() == '\0') data.remove_suffix(1);
            if (reader.failed) {
                fail(run, "the server sent a malformed login reply");
                return status;
            }
            run.nonce = std::string(data);
            if (!method_answer(run, run.plugin, answer)) return status;
            if (!send_packet(run, answer)) return status;
            continue;
        }
        if (head == 0x01 && run.plugin == CACHING_SHA2 && payload.size() == 2) {
            if (payload[1] == 0x03) continue;  // the cached check passed; the OK follows
            if (payload[1] == 0x04) {
                if (!full_sha2_exchange(run)) return status;
                continue;
            }
        }
        fail(run, "the server sent a login reply that isn't understood");
        return status;
    }
    fail(run, "the login went on for too many rounds");
    return status;
}

//============================================================================================
// Server packets
//============================================================================================

bool p_mariadb_character_set_variable(std::string_view name) {
    for (std::string_view variable : {"character_set_client", "character_set_connection", "character_set_results"})
        if (base::p_equal_ignore_case(name, variable)) return true;
    return false;
}

bool p_mariadb_connection_encoding_variable(std::string_view name) {
    return p_mariadb_character_set_variable(name) || base::p_equal_ignore_case(name, "collation_connection");
}

std::string_view p_mariadb_character_set_of(std::string_view name, std::string_view value) {
    if (!base::p_equal_ignore_case(name, "collation_connection")) return value;
    return value.substr(0, value.find('_'));
}

bool p_mariadb_utf8_character_set(std::string_view name) {
    return base::p_equal_ignore_case(name, "utf8mb4");
}

bool p_mariadb_utf8mb3_character_set(std::string_view name) {
    return base::p_equal_ignore_case(name, "utf8") || base::p_equal_ignore_case(name, "utf8mb3");
}

// The entries of the session state a server reports with its OK packet.
static void read_session_state(std::string_view data, mariadb_ok_t& ok, packet_reader_t& outer) {
    packet_reader_t reader{data};
    while (packet_bytes_left(reader) > 0) {
        uint8_t type = read_u8(reader);
        std::string_view entry = read_lenenc_text(reader);
        packet_reader_t inner{entry};
        switch (type) {
            case 0: {  // system variables: name and value pairs
                while (packet_bytes_left(inner) > 0 && !inner.failed) {
                    std::string_view name = read_lenenc_text(inner);
                    std::string_view value = read_lenenc_text(inner);
                    ok.has_variables = true;
                    if (base::p_equal_ignore_case(name, "sql_mode")) {
                        ok.has_sql_mode = true;
                        ok.sql_mode = value;
                    }
                    if (p_mariadb_connection_encoding_variable(name)) {
                        ok.has_character_set = true;
                        std::string_view set = p_mariadb_character_set_of(name, value);
                        if (p_mariadb_utf8mb3_character_set(set))
                            ok.utf8mb3 = true;
                        else if (ok.other_character_set.empty() && !p_mariadb_utf8_character_set(set))
                            ok.other_character_set = set;
                        if (ok.reads_in_other.empty() && !p_mariadb_utf8_character_set(set) &&
                            !p_mariadb_utf8mb3_character_set(set) &&
                            !base::p_equal_ignore_case(name, "character_set_results"))
                            ok.reads_in_other = set;
                    }
                    if (base::p_starts_with_ignore_case(name, "session_track_")) ok.has_tracking = true;
                }
                break;
            }
            case 1:
                ok.has_schema = true;
                ok.schema = read_lenenc_text(inner);
                break;
            case 2:  // the entry itself is "1"
                ok.state_changed = entry == "1";
                break;
            default:
                break;  // GTIDs, transaction characteristics and state: not followed here
        }
        if (inner.failed) reader.failed = true;
    }
    if (reader.failed) outer.failed = true;
}

bool read_mariadb_ok(std::string_view payload, uint64_t capabilities, mariadb_ok_t& ok) {
    packet_reader_t reader{payload};
    uint8_t head = read_u8(reader);
    if (head != 0x00 && head != 0xFE) return false;
    ok.affected_rows = read_lenenc_int(reader);
    ok.last_insert_id = read_lenenc_int(reader);
    ok.status = read_le16(reader);
    ok.warnings = read_le16(reader);
    if (reader.failed) return false;
    if (capabilities & mariadb_capability::SESSION_TRACK) {
        if (packet_bytes_left(reader) > 0) ok.info = read_lenenc_text(reader);
        if ((ok.status & mariadb_status::SESSION_STATE_CHANGED) && packet_bytes_left(reader) > 0)
            read_session_state(read_lenenc_text(reader), ok, reader);
    } else {
        ok.info = read_bytes(reader, packet_bytes_left(reader));
    }
    return !reader.failed;
}

bool read_mariadb_error(std::string_view payload, mariadb_error_t& error) {
    packet_reader_t reader{payload};
    if (read_u8(reader) != 0xFF) return false;
    error.code = read_le16(reader);
    if (packet_bytes_left(reader) >= 6 && payload[reader.position] == '#') {
        skip_packet_bytes(reader, 1);
        error.state = read_text(reader, 5);
    }
    error.message = read_bytes(reader, packet_bytes_left(reader));
    return !reader.failed;
}

std::string mariadb_error_message(const mariadb_error_t& error) {
    if (!error.message.empty()) return std::string(error.message);
    std::string sent = base::message("error %", (int)error.code);
    if (!error.state.empty()) sent += base::message(", state %", error.state);
    return error_without_message(sent);
}

std::string mariadb_coded_error(const mariadb_error_t& error) {
    if (error.message.empty()) return mariadb_error_message(error);
    return base::message("%: %", (int)error.code, error.message);
}

int64_t p_mariadb_error_line(std::string_view message) {
    constexpr std::string_view marker = " at line ";
    size_t at = message.rfind(marker);
    if (at == std::string_view::npos) return 0;
    int64_t line = 0;
    size_t i = at + marker.size();
    if (i >= message.size()) return 0;
    for (; i < message.size() && base::ascii_is_digit(message[i]); i++) {
        if (line > 100000000) return 0;
        line = line * 10 + (message[i] - '0');
    }
    return i == message.size() ? line : 0;
}

bool read_mariadb_progress(std::string_view payload, mariadb_progress_t& progress) {
    packet_reader_t reader{payload};
    if (read_u8(reader) != 0xFF || read_le16(reader) != 0xFFFF) return false;
    skip_packet_bytes(reader, 1);  // the count of texts that follow: one
    uint8_t stage = read_u8(reader);
    uint8_t max_stage = read_u8(reader);
    uint32_t within = read_le24(reader);  // thousandths of a percent of this stage
    progress.stage = read_lenenc_text(reader);
    if (reader.failed) return false;
    if (max_stage == 0) max_stage = 1;
    if (stage == 0) stage = 1;
    double percent = ((double)(stage - 1) + std::min(within, 100000u) / 100000.0) / (double)max_stage * 100.0;
    progress.percent = std::min(percent, 100.0);
    return true;
}

//============================================================================================
// Columns
//============================================================================================

namespace {

enum : uint8_t {
    T_DECIMAL = 0,
    T_TINY = 1,
    T_SHORT = 2,
    T_LONG = 3,
    T_FLOAT = 4,
    T_DOUBLE = 5,
    T_NULL = 6,
    T_TIMESTAMP = 7,
    T_LONGLONG = 8,
    T_INT24 = 9,
    T_DATE = 10,
    T_TIME = 11,
    T_DATETIME = 12,
    T_YEAR = 13,
    T_NEWDATE = 14,
    T_VARCHAR = 15,
    T_BIT = 16,
    T_TIMESTAMP2 = 17,
    T_DATETIME2 = 18,
    T_TIME2 = 19,
    T_VECTOR = 242,
    T_JSON = 245,
    T_NEWDECIMAL = 246,
    T_ENUM = 247,
    T_SET = 248,
    T_TINY_BLOB = 249,
    T_MEDIUM_BLOB = 250,
    T_LONG_BLOB = 251,
    T_BLOB = 252,
    T_VAR_STRING = 253,
    T_STRING = 254,
    T_GEOMETRY = 255,
};

bool p_string_type(uint8_t type) {
    switch (type) {
        case T_VARCHAR:
        case T_JSON:
        case T_ENUM:
        case T_SET:
        case T_TINY_BLOB:
        case T_MEDIUM_BLOB:
        case T_LONG_BLOB:
        case T_BLOB:
        case T_VAR_STRING:
        case T_STRING:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string mariadb_type_name(uint8_t type, uint16_t flags, uint16_t collation) {
    bool binary = collation == MARIADB_BINARY_COLLATION;
    const char* name = "unknown";
    bool numeric = true;
    switch (type) {
        case T_DECIMAL:
        case T_NEWDECIMAL:
            name = "decimal";
            break;
        case T_TINY:
            name = "tinyint";
            break;
        case T_SHORT:
            name = "smallint";
            break;
        case T_LONG:
            name = "int";
            break;
        case T_FLOAT:
            name = "float";
            break;
        case T_DOUBLE:
            name = "double";
            break;
        case T_LONGLONG:
            name = "bigint";
            break;
        case T_INT24:
            name = "mediumint";
            break;
        default:
            numeric = false;
            break;
    }
    if (numeric) return (flags & MARIADB_UNSIGNED_FLAG) ? std::string(name) + " unsigned" : std::string(name);
    switch (type) {
        case T_NULL:
            return "null";
        case T_TIMESTAMP:
        case T_TIMESTAMP2:
            return "timestamp";
        case T_DATE:
        case T_NEWDATE:
            return "date";
        case T_TIME:
        case T_TIME2:
            return "time";
        case T_DATETIME:
        case T_DATETIME2:
            return "datetime";
        case T_YEAR:
            return "year";
        case T_BIT:
            return "bit";
        case T_JSON:
            return "json";
        case T_VECTOR:
            return "vector";
        case T_ENUM:
            return "enum";
        case T_SET:
            return "set";
        case T_GEOMETRY:
            return "geometry";
        case T_TINY_BLOB:
        case T_MEDIUM_BLOB:
        case T_LONG_BLOB:
        case T_BLOB:
            return binary ? "blob" : "text";
        case T_VARCHAR:
        case T_VAR_STRING:
            return binary ? "varbinary" : "varchar";
        case T_STRING:
            if (flags & MARIADB_ENUM_FLAG) return "enum";
            if (flags & MARIADB_SET_FLAG) return "set";
            return binary ? "binary" : "char";
        default:
            return "unknown";
    }
}

value_kind_t p_mariadb_value_kind(uint8_t type, uint16_t collation) {
    switch (type) {
        case T_DECIMAL:
        case T_NEWDECIMAL:
        case T_TINY:
        case T_SHORT:
        case T_LONG:
        case T_FLOAT:
        case T_DOUBLE:
        case T_LONGLONG:
        case T_INT24:
        case T_YEAR:
            return value_kind_t::NUMBER;
        case T_TIMESTAMP:
        case T_TIMESTAMP2:
        case T_DATE:
        case T_NEWDATE:
        case T_TIME:
        case T_TIME2:
        case T_DATETIME:
        case T_DATETIME2:
            return value_kind_t::DATETIME;
        case T_BIT:
        case T_GEOMETRY:
        case T_VECTOR:
            return value_kind_t::BINARY;
        default:
            if (p_string_type(type) && type != T_JSON && collation == MARIADB_BINARY_COLLATION)
                return value_kind_t::BINARY;
            return value_kind_t::TEXT;
    }
}

uint32_t p_mariadb_code_page(uint16_t c) {
    // Collation ids by character set. Ids from 192 up and MySQL's from 255 up are mostly Unicode
    // collations of utf8mb3 and utf8mb4; MariaDB's from 2048 up come in blocks of 256 per set.
    if (c >= 2048) {
        switch ((c - 2048) / 256) {
            case 0:
            case 1:
                return CODE_PAGE_UTF8;  // utf8mb3, utf8mb4
            case 2:
                return 1201;  // ucs2 (big-endian)
            case 3:
                return 1201;  // utf16
            case 4:
                return 12001;  // utf32
            default:
                return 0;
        }
    }
    switch (c) {
        case 1:
        case 84:
            return 950;  // big5
        case 3:
        case 69:
            return 0;  // dec8
        case 4:
        case 80:
            return 850;  // cp850
        case 6:
        case 72:
            return 0;  // hp8
        case 7:
        case 74:
            return 20866;  // koi8r
        case 5:
        case 8:
        case 15:
        case 31:
        case 47:
        case 48:
        case 49:
        case 94:
            return 1252;  // latin1
        case 9:
        case 21:
        case 27:
        case 77:
            return 28592;  // latin2
        case 10:
        case 82:
            return 0;  // swe7
        case 11:
        case 65:
            return 20127;  // ascii
        case 12:
        case 91:
            return 20932;  // ujis
        case 13:
        case 88:
            return 932;  // sjis
        case 16:
        case 71:
            return 28598;  // hebrew
        case 18:
        case 89:
            return 874;  // tis620
        case 19:
        case 85:
            return 949;  // euckr
        case 22:
        case 75:
            return 21866;  // koi8u
        case 24:
        case 86:
            return 20936;  // gb2312
        case 25:
        case 70:
            return 28597;  // greek
        case 26:
        case 34:
        case 44:
        case 66:
        case 99:
            return 1250;  // cp1250
        case 28:
        case 87:
            return 936;  // gbk
        case 29:
        case 58:
        case 59:
            return 1257;  // cp1257
        case 30:
        case 78:
            return 28599;  // latin5
        case 32:
        case 64:
            return 0;  // armscii8
        case 33:
        case 76:
        case 83:
            return CODE_PAGE_UTF8;  // utf8mb3
        case 35:
        case 90:
            return 1201;  // ucs2
        case 36:
        case 68:
            return 866;  // cp866
        case 37:
        case 73:
            return 0;  // keybcs2
        case 38:
        case 43:
            return 10029;  // macce
        case 39:
        case 53:
            return 10000;  // macroman
        case 40:
        case 81:
            return 852;  // cp852
        case 20:
        case 41:
        case 42:
        case 79:
            return 28603;  // latin7
        case 45:
        case 46:
            return CODE_PAGE_UTF8;  // utf8mb4
        case 14:
        case 23:
        case 50:
        case 51:
        case 52:
            return 1251;  // cp1251
        case 54:
        case 55:
            return 1201;  // utf16
        case 56:
        case 62:
            return 1200;  // utf16le
        case 57:
        case 67:
            return 1256;  // cp1256
        case 60:
        case 61:
            return 12001;  // utf32
        case 92:
        case 93:
            return 0;  // geostd8
        case 95:
        case 96:
            return 932;  // cp932
        case 97:
        case 98:
            return 20932;  // eucjpms
        case 248:
        case 249:
        case 250:
            return 54936;  // gb18030
        default:
            break;
    }
    if (c >= 101 && c <= 124) return 1201;            // utf16 Unicode collations
    if (c >= 128 && c <= 159) return 1201;            // ucs2 Unicode collations
    if (c >= 160 && c <= 183) return 12001;           // utf32 Unicode collations
    if (c >= 192 && c <= 247) return CODE_PAGE_UTF8;  // utf8mb3 and utf8mb4 Unicode collations
    if (c >= 255 && c <= 323) return CODE_PAGE_UTF8;  // MySQL's utf8mb4 collations
    return 0;
}

//============================================================================================
// Reply decoder
//============================================================================================

namespace {

mariadb_reply_state_t reply_failed(mariadb_reply_t& reply, std::string_view why) {
    reply.failure = std::string(why);
    reply.state = mariadb_reply_state_t::FAILED;
    return reply.state;
}

void take_status(mariadb_reply_t& reply, uint16_t status) {
    reply.status = status;
    reply.status_seen = true;
}

// An OK packet ends a statement (or the rows of one): what it says goes into the current result.
// Every OK carries the server's own row count; only one no s64 holds reads as unknown.
void take_ok(mariadb_reply_t& reply, const mariadb_ok_t& ok, bool ends_rows) {
    result_t& result = *reply.current;
    take_status(reply, ok.status);
    if (!ends_rows) {
        result.kind = result_kind_t::OK;
        result.count_unknown = ok.affected_rows > (uint64_t)INT64_MAX;
        result.affected_rows = result.count_unknown ? 0 : (int64_t)ok.affected_rows;
        result.last_insert_id = (int64_t)ok.last_insert_id;
        if (!ok.info.empty()) {
            result.message = std::string(ok.info);
            escape_server_text(result, result.message, "The server's message");
        }
    }
    result.warning_count = ok.warnings;
    if (ok.has_schema) result.database = std::string(ok.schema);
    if (ok.has_character_set) reply.has_character_set = true;
    if (ok.utf8mb3 && !reply.utf8mb3) {
        reply.utf8mb3 = true;
        reply.utf8mb3_at = reply.more ? reply.more->size() : 0;
        reply.utf8mb3_statement = reply.statement_at;
    }
    if (ok.has_tracking) reply.tracking_changed = true;
    if (reply.other_character_set.empty() && !ok.other_character_set.empty()) {
        reply.other_character_set = std::string(ok.other_character_set);
        reply.other_character_set_at = reply.more ? reply.more->size() : 0;
    }
    if (reply.reads_in_other.empty() && !ok.reads_in_other.empty()) {
        reply.reads_in_other = std::string(ok.reads_in_other);
        reply.reads_in_other_statement = reply.statement_at;
    }
    if (ok.has_sql_mode) {
        reply.has_sql_mode = true;
        reply.sql_mode = std::string(ok.sql_mode);
    }
    // A change the tracked database or variables explain (USE, SET NAMES, SET of a setting) is
    // followed from the statement itself; any other is a change of the session's own.
    if (ok.state_changed && !ok.has_schema && !ok.has_variables) reply.session_changed = true;
}

mariadb_statement_effect_t p_current_statement(const mariadb_reply_t& reply) {
    return reply.statement_at < reply.statements.size() ? reply.statements[reply.statement_at]
                                                        : mariadb_statement_effect_t{};
}

// After a statement's end (ok_packet: it ended with an OK rather than the end of a row set): the
// next statement's result begins, or the reply is over. A transaction that was open and is no
// longer ended in this statement.
mariadb_reply_state_t end_statement(mariadb_reply_t& reply, bool ok_packet) {
    result_t& result = *reply.current;
    if (result.kind == result_kind_t::ROWS && result.row_limit > 0 && result.rows_received > result.row_limit)
        result.has_more_rows = true;
    mariadb_statement_effect_t effect = p_current_statement(reply);
    bool open = reply.status & mariadb_status::IN_TRANSACTION;
    if (reply.in_transaction && !open) result.transaction_ended = effect.ending;
    reply.in_transaction = open;
    if (effect.runs_code) result.rows_uncounted = true;
    // A procedure's row sets come first; its own OK closes the call.
    bool next_statement = !effect.runs_code || ok_packet;
    if (next_statement) reply.statement_at++;
    if (result.kind != result_kind_t::ERROR && (reply.status & mariadb_status::MORE_RESULTS)) {
        next_result_set(reply.more, result, reply.result_limit, reply.kept_sets, reply.not_kept);
        if (next_statement) reply.statement_first = reply.more ? reply.more->size() : 0;
        reply.state = mariadb_reply_state_t::FIRST;
        return reply.state;
    }
    result.results_not_kept = reply.not_kept;
    reply.state = mariadb_reply_state_t::DONE;
    return reply.state;
}

mariadb_reply_state_t take_error(mariadb_reply_t& reply, std::string_view payload) {
    mariadb_error_t error;
    if (!read_mariadb_error(payload, error)) return reply_failed(reply, "the server sent a malformed error");
    result_t& result = *reply.current;
    // Rows read before the error belong to no whole row set: they are dropped.
    int64_t row_limit = result.row_limit;
    query_progress_t* progress = result.progress;
    std::string database = std::move(result.database);
    free_result(result);
    result.row_limit = row_limit;
    result.progress = progress;
    result.database = std::move(database);
    std::string message = mariadb_error_message(error);
    escape_server_text(result, message, "The error");
    set_result_error(result, error.code, message);
    result.error_state = std::string(error.state);
    result.error_line = p_mariadb_error_line(error.message);
    result.results_not_kept = reply.not_kept;
    if (p_current_statement(reply).runs_code) result.rows_uncounted = true;
    reply.state = mariadb_reply_state_t::DONE;  // an error ends the text: nothing after it ran
    return reply.state;
}

mariadb_reply_state_t take_column(mariadb_reply_t& reply, std::string_view payload) {
    packet_reader_t reader{payload};
    result_column_t column;
    read_lenenc_text(reader);  // catalog, always "def"
    column.source_database = std::string(read_lenenc_text(reader));
    column.source_table_alias = std::string(read_lenenc_text(reader));
    column.source_table = std::string(read_lenenc_text(reader));
    column.name = std::string(read_lenenc_text(reader));
    column.source_column = std::string(read_lenenc_text(reader));
    uint64_t fixed = read_lenenc_int(reader);
    uint16_t collation = read_le16(reader);
    column.max_length = read_le32(reader);
    column.protocol_type = read_u8(reader);
    column.flags = read_le16(reader);
    column.decimals = read_u8(reader);
    if (reader.failed || fixed < 10) return reply_failed(reply, "the server sent a malformed column");
    // Names come in character_set_results, which a statement may have moved away from UTF-8: the
    // notice names the column as shown.
    if (!base::utf8_valid(column.name)) {
        column.name_bytes = column.name;
        std::string shown = column.name;
        base::utf8_escape_invalid(shown);
        escape_server_text(*reply.current, column.name, base::message("Column %", shown));
    }
    // The source names are only ever written back, into a session that speaks UTF-8, which can't
    // carry other bytes: a column whose source isn't UTF-8 is one of no table (its edits and
    // INSERT copies are refused), never one named by its escaped text.
    bool sources_utf8 = true;
    for (const std::string* name :
         {&column.source_database, &column.source_table_alias, &column.source_table, &column.source_column})
        sources_utf8 = sources_utf8 && base::utf8_valid(*name);
    if (!sources_utf8) {
        column.source_database.clear();
        column.source_table_alias.clear();
        column.source_table.clear();
        column.source_column.clear();
    }
    column.type_name = mariadb_type_name(column.protocol_type, column.flags, collation);
    column.value_kind = p_mariadb_value_kind(column.protocol_type, collation);

    code_page_t page;
    uint8_t decoded = 0;
    if (column.value_kind == value_kind_t::BINARY) {
        decoded = 2;
    } else if (p_string_type(column.protocol_type) && collation != MARIADB_BINARY_COLLATION) {
        decoded = 1;
        page = open_code_page(p_mariadb_code_page(collation));
        if (!page.usable) append_result_notice(*reply.current, unconvertible_text_notice(column.name, page.code_page));
    }
    reply.code_pages.push_back(page);
    reply.decoded.push_back(decoded);
    reply.current->columns.push_back(std::move(column));
    if (!hold_result_columns(*reply.current, reply.current->columns.size() - 1))
        return reply_failed(reply, result_stop_reason(*reply.current, 0));
    if (--reply.columns_left > 0) return reply.state;
    bool eof = !(reply.capabilities & mariadb_capability::DEPRECATE_EOF);
    reply.state = eof ? mariadb_reply_state_t::COLUMNS_END : mariadb_reply_state_t::ROWS;
    return reply.state;
}

mariadb_reply_state_t take_row(mariadb_reply_t& reply, std::string_view payload) {
    result_t& result = *reply.current;
    // The whole row is read before any of it goes in, so a damaged row leaves nothing behind.
    size_t count = result.columns.size();
    reply.row_values.clear();
    packet_reader_t reader{payload};
    for (size_t i = 0; i < count && !reader.failed; i++) {
        bool is_null = false;
        std::string_view value = read_lenenc_text(reader, &is_null);
        reply.row_values.push_back({value, is_null});
    }
    if (reader.failed || packet_bytes_left(reader) != 0) return reply_failed(reply, "the server sent a malformed row");
    if (!append_result_row(result)) {  // counted, past the row limit
        if (std::string stop = result_stop_reason(result, reply.row_bound); !stop.empty())
            return reply_failed(reply, stop);
        return reply.state;
    }
    for (size_t i = 0; i < count; i++) {
        auto [value, is_null] = reply.row_values[i];
        if (is_null) {
            append_null_cell(result);
        } else if (reply.decoded[i] == 2) {
            append_hex_cell(result, value);
        } else if (reply.decoded[i] == 1) {
            bool lossy = false;
            const size_t at = result.cells.size();
            append_result_cell(result, decode_code_page(value, reply.code_pages[i], reply.scratch, &lossy));
            if (lossy && result.cells.size() > at) result.cells.set_form(at, cell_form_t::LOSSY);
        } else {
            append_result_cell(result, value);
        }
    }
    result.row_count++;
    if (std::string stop = result_stop_reason(result, reply.row_bound); !stop.empty()) return reply_failed(reply, stop);
    return reply.state;
}

}  // namespace

namespace {

mariadb_reply_state_t take_packet(mariadb_reply_t& reply, std::string_view payload) {
    if (reply.state == mariadb_reply_state_t::DONE || reply.state == mariadb_reply_state_t::FAILED)
        return reply_failed(reply, "the server sent more than was asked for");
    if (payload.empty()) return reply_failed(reply, "the server sent an empty packet");
    // A server that sends result sets without end: the rest is still coming, so the connection
    // ends with the query.
    if (std::string stop = result_sets_stop_reason(reply.more, *reply.current, reply.row_bound); !stop.empty())
        return reply_failed(reply, stop);
    uint8_t head = (uint8_t)payload[0];
    switch (reply.state) {
        case mariadb_reply_state_t::FIRST: {
            if (head == 0x00) {
                mariadb_ok_t ok;
                if (!read_mariadb_ok(payload, reply.capabilities, ok))
                    return reply_failed(reply, "the server sent a malformed OK");
                take_ok(reply, ok, false);
                return end_statement(reply, true);
            }
            if (head == 0xFF) {
                mariadb_progress_t progress;
                if (payload.size() >= 3 && (uint8_t)payload[1] == 0xFF && (uint8_t)payload[2] == 0xFF) {
                    if (!read_mariadb_progress(payload, progress))
                        return reply_failed(reply, "the server sent a malformed progress report");
                    std::string stage(progress.stage);
                    base::utf8_escape_invalid(stage);
                    publish_query_progress(*reply.current, progress.percent, stage);
                    return reply.state;
                }
                return take_error(reply, payload);
            }
            // A file the server wants from this machine: never asked for, never given.
            if (head == 0xFB) return reply_failed(reply, "the server asked for a local file, which was not offered");
            packet_reader_t reader{payload};
            uint64_t columns = read_lenenc_int(reader);
            if (reader.failed || packet_bytes_left(reader) != 0 || columns == 0 || columns > 65535)
                return reply_failed(reply, "the server sent a malformed column count");
            reply.current->kind = result_kind_t::ROWS;
            reply.columns_left = (int64_t)columns;
            reply.code_pages.clear();
            reply.decoded.clear();
            reply.state = mariadb_reply_state_t::COLUMNS;
            return reply.state;
        }
        case mariadb_reply_state_t::COLUMNS:
            return take_column(reply, payload);
        case mariadb_reply_state_t::COLUMNS_END: {
            if (head != 0xFE || payload.size() >= 9) return reply_failed(reply, "the server sent no end of columns");
            reply.state = mariadb_reply_state_t::ROWS;
            return reply.state;
        }
        case mariadb_reply_state_t::ROWS: {
            if (head == 0xFF) return take_error(reply, payload);
            // An end packet: the OK that ends the rows is shorter than a whole packet; the old
            // EOF packet is shorter than 9 bytes, and anything longer starting with 0xFE is a
            // row whose first cell has an 8-byte length.
            bool deprecate_eof = reply.capabilities & mariadb_capability::DEPRECATE_EOF;
            if (head == 0xFE && (int64_t)payload.size() < (deprecate_eof ? MARIADB_PACKET_MAX : 9)) {
                if (deprecate_eof) {
                    mariadb_ok_t ok;
                    if (!read_mariadb_ok(payload, reply.capabilities, ok))
                        return reply_failed(reply, "the server sent a malformed end of rows");
                    take_ok(reply, ok, true);
                } else {
                    packet_reader_t reader{payload};
                    skip_packet_bytes(reader, 1);
                    reply.current->warning_count = read_le16(reader);
                    uint16_t status = read_le16(reader);
                    if (reader.failed) return reply_failed(reply, "the server sent a malformed end of rows");
                    take_status(reply, status);
                }
                return end_statement(reply, false);
            }
            return take_row(reply, payload);
        }
        case mariadb_reply_state_t::DONE:
        case mariadb_reply_state_t::FAILED:
            break;
    }
    return reply.state;
}

}  // namespace

// Any value built while a reply is read (a binary cell's hex text, a decoded text, a column's
// names) may find no memory: that ends the query with the result's no-memory sentence, never the
// program.
mariadb_reply_state_t take_mariadb_packet(mariadb_reply_t& reply, std::string_view payload) {
    try {
        return take_packet(reply, payload);
    } catch (const std::bad_alloc&) {
        reply.current->no_memory = true;
        return reply_failed(reply, result_stop_reason(*reply.current, 0));
    }
}

}  // namespace zevod
