// The PostgreSQL login (see postgres_protocol.h): the SSLRequest and TLS, the startup message,
// and the server's authentication requests, answered as an explicit state machine over the
// message type. SCRAM-SHA-256 checks the server's signature before the login may succeed; a
// server that says "authenticated" in the middle of a SCRAM exchange is refused.
#include <cstring>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/message.h"
#include "zevod/connection.h"
#include "zevod/crypto.h"
#include "zevod/engines/postgres/postgres_protocol.h"
#include "zevod/saslprep.h"

namespace zevod {

using base::base64_decode;
using base::base64_encode;

//============================================================================================
// SCRAM-SHA-256
//============================================================================================

std::string scram_client_first(scram_t& scram, std::string_view nonce) {
    scram.client_nonce = std::string(nonce);
    // The server takes the user from the startup message; the name here stays empty.
    scram.client_first_bare = base::message("n=,r=%", nonce);
    return "n,," + scram.client_first_bare;
}

namespace {

// The value of "<key>=" among the comma-separated attributes; false when missing.
bool scram_attribute(std::string_view message, char key, std::string_view& value) {
    size_t at = 0;
    while (at <= message.size()) {
        size_t end = message.find(',', at);
        if (end == std::string_view::npos) end = message.size();
        std::string_view part = message.substr(at, end - at);
        if (part.size() >= 2 && part[0] == key && part[1] == '=') {
            value = part.substr(2);
            return true;
        }
        at = end + 1;
    }
    return false;
}

std::string_view digest_view(const sha256_digest_t& digest) {
    return {(const char*)digest.data(), digest.size()};
}

}  // namespace

std::string scram_client_final(scram_t& scram, std::string_view server_first, std::string_view password,
                               std::string& failure, const std::function<bool()>& stopped) {
    std::string_view nonce, salt_text, iterations_text;
    if (!scram_attribute(server_first, 'r', nonce) || !scram_attribute(server_first, 's', salt_text) ||
        !scram_attribute(server_first, 'i', iterations_text)) {
        failure = "the server's SCRAM challenge is malformed";
        return {};
    }
    if (nonce.size() <= scram.client_nonce.size() || nonce.substr(0, scram.client_nonce.size()) != scram.client_nonce ||
        nonce.find(',') != std::string_view::npos) {
        failure = "the server's SCRAM nonce does not extend the client's";
        return {};
    }
    int64_t iterations = 0;
    bool digits = !iterations_text.empty();
    for (char c : iterations_text) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        if (iterations <= PBKDF2_MAX_ITERATIONS) iterations = iterations * 10 + (c - '0');
    }
    std::string salt;
    if (!digits || iterations < 1 || !base64_decode(salt_text, salt) || salt.empty()) {
        failure = "the server's SCRAM challenge is malformed";
        return {};
    }
    // Refused before any work: even a stoppable derivation of 2^31 rounds would hold the login
    // for minutes unless someone stops it.
    if (iterations > PBKDF2_MAX_ITERATIONS) {
        failure = base::message("the server asks for % SCRAM iterations, more than the % this client computes",
                                iterations_text, PBKDF2_MAX_ITERATIONS);
        return {};
    }
    std::string prepared = saslprep_password(password);
    std::string salted = pbkdf2_sha256(prepared, salt, iterations, 32, stopped);
    wipe_secret(prepared);
    if (salted.empty()) {
        failure = "the connection was stopped";
        return {};
    }
    sha256_digest_t client_key = hmac_sha256(salted, "Client Key");
    sha256_digest_t stored_key = sha256(digest_view(client_key));
    std::string without_proof = base::message("c=biws,r=%", nonce);
    std::string auth_message = base::message("%,%,%", scram.client_first_bare, server_first, without_proof);
    sha256_digest_t signature = hmac_sha256(digest_view(stored_key), auth_message);
    std::string proof(32, '\0');
    for (size_t i = 0; i < 32; i++) proof[i] = (char)(client_key[i] ^ signature[i]);
    sha256_digest_t server_key = hmac_sha256(salted, "Server Key");
    sha256_digest_t server_signature = hmac_sha256(digest_view(server_key), auth_message);
    scram.server_signature = std::string(digest_view(server_signature));
    std::string final_message = base::message("%,p=%", without_proof, base64_encode(proof));
    // Each of these stands in for the password at this server.
    wipe_secret(salted);
    wipe_secret(client_key);
    wipe_secret(stored_key);
    wipe_secret(server_key);
    wipe_secret(proof);
    return final_message;
}

bool scram_server_final_ok(const scram_t& scram, std::string_view server_final, std::string& failure) {
    std::string_view value;
    if (scram_attribute(server_final, 'e', value)) {
        failure = base::message("the server refused the SCRAM proof (%)", value);
        return false;
    }
    std::string signature;
    if (!scram_attribute(server_final, 'v', value) || !base64_decode(value, signature) ||
        scram.server_signature.empty() || signature != scram.server_signature) {
        failure = "the server could not prove that it knows the password";
        return false;
    }
    return true;
}

std::string postgres_md5_password(std::string_view user, std::string_view password, std::string_view salt) {
    std::string joined = std::string(password) + std::string(user);
    std::string inner = md5_hex(joined);
    std::string salted = inner + std::string(salt);
    std::string answer = "md5" + md5_hex(salted);
    // The inner hash is what the server stores: it logs in as well as the password does.
    wipe_secret(joined);
    wipe_secret(inner);
    wipe_secret(salted);
    return answer;
}

//============================================================================================
// TLS
//============================================================================================

std::string start_postgres_tls(socket_t& socket, const connection_target_t& target) {
    byte_buffer_t request;
    int64_t start = begin_postgres_message(request, 0);
    append_be32(request, (uint32_t)POSTGRES_SSL_REQUEST);
    finish_postgres_message(request, start);
    if (!write_socket_bytes(socket, request.data, request.count)) return login_failure(socket, "could not ask for TLS");
    uint8_t answer = 0;
    if (!read_socket_bytes(socket, &answer, 1)) return login_failure(socket, "no answer to the request for TLS");
    if (answer == 'N') return "the server does not accept TLS connections";
    if (answer != 'S') return "the server's reply lost sync (an unknown answer to the request for TLS)";
    // Bytes sent before the handshake could not have come through TLS: someone between the two
    // ends may have put them there.
    if (socket_waiting(socket).state == socket_waiting_state_t::DATA)
        return "the server sent data before the TLS handshake; the connection was closed";
    socket_status_t tls = start_socket_tls(socket, target.host, target.tls_pin);
    if (!tls.ok) return login_failure(socket, tls.error);
    return {};
}

//============================================================================================
// The login
//============================================================================================

namespace {

bool send_outgoing(postgres_t& postgres) {
    bool ok = write_socket_bytes(postgres.socket, postgres.outgoing.data, postgres.outgoing.count);
    postgres.outgoing.count = 0;
    return ok;
}

void append_password_message(byte_buffer_t& out, std::string_view password) {
    // Room for the whole message first: a buffer that grew for its last byte would leave a copy
    // of the password in the block it moved out of.
    int64_t at = out.count;
    grow_buffer(out, at + 5 + (int64_t)password.size() + 1);
    out.count = at;
    int64_t start = begin_postgres_message(out, 'p');
    append_zero_terminated_text(out, password);
    finish_postgres_message(out, start);
}

// Where a login stands between the server's messages.
enum class login_stage_t : uint8_t {
    AUTHENTICATING = 0,  // waiting for an authentication request or its outcome
    SCRAM_FIRST = 1,     // sent the SCRAM client-first message
    SCRAM_FINAL = 2,     // sent the client-final message; the server's signature comes next
    SCRAM_CHECKED = 3,   // the server proved it knows the password
    AUTHENTICATED = 4,   // AuthenticationOk came: settings and the key follow until ReadyForQuery
};

}  // namespace

postgres_login_result_t connect_postgres(postgres_t& postgres, const connection_target_t& target,
                                         std::string_view database, std::string_view application_name,
                                         socket_interrupt_t* interrupt) {
    postgres_login_result_t outcome;
    socket_t& socket = postgres.socket;
    close_socket(socket);
    postgres.settings.clear();
    postgres.encoding_left_utf8 = false;
    postgres.setting_places.clear();
    postgres.common.server_version.clear();
    postgres.common.session_id = 0;
    postgres.cancel_secret = 0;
    postgres.transaction_status = 'I';
    postgres.standard_strings = true;
    socket.interrupt = interrupt;
    auto fail = [&](std::string_view error) {
        replace_owned_string(postgres.common.error, error);
        close_socket(socket);
        postgres.outgoing.count = 0;
        release_large_buffer(postgres.message);
        return outcome;
    };

    socket_status_t opened = open_socket(socket, target.host, target.port);
    if (!opened.ok) return fail(opened.error);
    if (target.tls) {
        std::string failure = start_postgres_tls(socket, target);
        if (!failure.empty()) return fail(failure);
    }

    // The startup message: protocol 3.0 and the parameters as name and value pairs.
    byte_buffer_t& out = postgres.outgoing;
    out.count = 0;
    int64_t start = begin_postgres_message(out, 0);
    append_be32(out, (uint32_t)POSTGRES_PROTOCOL_3);
    auto parameter = [&](std::string_view name, std::string_view value) {
        append_zero_terminated_text(out, name);
        append_zero_terminated_text(out, value);
    };
    parameter("user", target.user);
    parameter("database", database);
    parameter("client_encoding", "UTF8");
    if (!application_name.empty()) parameter("application_name", application_name);
    append_u8(out, 0);
    finish_postgres_message(out, start);
    if (!send_outgoing(postgres)) return fail(login_failure(socket, "could not send the login"));

    login_stage_t stage = login_stage_t::AUTHENTICATING;
    scram_t scram;
    for (;;) {
        postgres_message_t message;
        postgres_read_t read = read_postgres_message(socket, postgres.message, message);
        if (read == postgres_read_t::FAILED) return fail(login_failure(socket, "the server closed the connection"));
        if (read == postgres_read_t::LOST_SYNC)
            return fail("the server's reply lost sync (an impossible message length during the login)");
        if (read == postgres_read_t::NO_MEMORY) return fail(socket_no_memory_failure(message.declared));
        packet_reader_t reader{message.body};
        switch (message.type) {
            case 'R': {  // an authentication request or its outcome
                uint32_t code = read_be32(reader);
                if (reader.failed) return fail("the server's reply lost sync (a malformed login request)");
                std::string_view rest = message.body.substr(4);
                switch (code) {
                    case 0:  // AuthenticationOk
                        if (stage != login_stage_t::AUTHENTICATING && stage != login_stage_t::SCRAM_CHECKED)
                            return fail(
                                "the server ended the SCRAM exchange without proving that it knows the password");
                        stage = login_stage_t::AUTHENTICATED;
                        break;
                    case 3: {  // AuthenticationCleartextPassword
                        if (stage != login_stage_t::AUTHENTICATING) return fail("the server asked for a second login");
                        // A server, or anyone between, may ask this: only TLS or loopback gets it.
                        if (!password_may_cross_in_clear(socket))
                            return fail(
                                base::message("the server asks for the password in clear text; %", TURN_ON_TLS));
                        append_password_message(out, target.password);
                        bool sent = send_outgoing(postgres);
                        // Later messages reuse the buffer from its start: a shorter one would
                        // leave the password's tail in it.
                        wipe_secret(out.data, (size_t)out.capacity);
                        if (!sent) return fail(login_failure(socket, "could not send the password"));
                        break;
                    }
                    case 5: {  // AuthenticationMD5Password with a 4-byte salt
                        if (stage != login_stage_t::AUTHENTICATING || rest.size() != 4)
                            return fail("the server's reply lost sync (a malformed MD5 request)");
                        append_password_message(out, postgres_md5_password(target.user, target.password, rest));
                        if (!send_outgoing(postgres)) return fail(login_failure(socket, "could not send the password"));
                        break;
                    }
                    case 10: {  // AuthenticationSASL: the mechanisms the server offers
                        if (stage != login_stage_t::AUTHENTICATING) return fail("the server asked for a second login");
                        bool offered = false;
                        packet_reader_t names{rest};
                        for (;;) {
                            std::string_view name = read_zero_terminated_text(names);
                            if (names.failed) return fail("the server's reply lost sync (a malformed SASL request)");
                            if (name.empty()) break;
                            if (name == "SCRAM-SHA-256") offered = true;
                        }
                        if (!offered)
                            return fail(
                                "the server asks for a SASL login this client doesn't have (only SCRAM-SHA-256 is)");
                        uint8_t nonce_bytes[18];
#ifdef VORNEL_FUZZ_BUILD
                        // The fuzz build's nonce is all zero, so that an input can answer it and
                        // reach the later stages of the exchange.
                        std::memset(nonce_bytes, 0, sizeof nonce_bytes);
#else
                        random_bytes(nonce_bytes);
#endif
                        std::string first = scram_client_first(
                            scram, base64_encode(std::string_view((const char*)nonce_bytes, sizeof nonce_bytes)));
                        int64_t at = begin_postgres_message(out, 'p');  // SASLInitialResponse
                        append_zero_terminated_text(out, "SCRAM-SHA-256");
                        append_be32(out, (uint32_t)first.size());
                        append_bytes(out, first);
                        finish_postgres_message(out, at);
                        if (!send_outgoing(postgres)) return fail(login_failure(socket, "could not send the login"));
                        stage = login_stage_t::SCRAM_FIRST;
                        break;
                    }
                    case 11: {  // AuthenticationSASLContinue: the server-first message
                        if (stage != login_stage_t::SCRAM_FIRST)
                            return fail("the server's reply lost sync (an unexpected SCRAM message)");
                        std::string failure;
                        std::string final_message = scram_client_final(scram, rest, target.password, failure, [&] {
                            return socket_interrupted(socket.interrupt);
                        });
                        if (final_message.empty()) return fail(failure);
                        int64_t at = begin_postgres_message(out, 'p');  // SASLResponse
                        append_bytes(out, final_message);
                        finish_postgres_message(out, at);
                        if (!send_outgoing(postgres)) return fail(login_failure(socket, "could not send the login"));
                        stage = login_stage_t::SCRAM_FINAL;
                        break;
                    }
                    case 12: {  // AuthenticationSASLFinal: the server's signature
                        if (stage != login_stage_t::SCRAM_FINAL)
                            return fail("the server's reply lost sync (an unexpected SCRAM message)");
                        std::string failure;
                        if (!scram_server_final_ok(scram, rest, failure)) return fail(failure);
                        stage = login_stage_t::SCRAM_CHECKED;
                        break;
                    }
                    case 2:
                    case 7:
                    case 9:
                        return fail(
                            "the server asks for a Kerberos, GSSAPI or SSPI login, which this client doesn't have");
                    default:
                        return fail(
                            base::message("the server asks for a login method this client doesn't have (%)", code));
                }
                break;
            }

            case 'E': {  // ErrorResponse: the login was refused
                postgres_error_t error;
                if (!read_postgres_error_fields(message.body, error))
                    return fail("the server's reply lost sync (a malformed error)");
                outcome.sqlstate = std::string(error.sqlstate);
                std::string text = postgres_error_text(error);
                // 28P01 is a wrong password, 28000 a refusal of this client (pg_hba.conf): on an
                // unencrypted connection the server may only accept the login over TLS.
                if (!target.tls && (error.sqlstate == "28P01" || error.sqlstate == "28000"))
                    text += "; turn on TLS for this connection";
                return fail(text);
            }

            case 'N':  // NoticeResponse: nothing to show it in during a login
                break;

            case 'v':  // NegotiateProtocolVersion: the server speaks an older 3.x; nothing was asked of it
                if (stage != login_stage_t::AUTHENTICATING)
                    return fail("the server's reply lost sync (a late protocol answer)");
                break;

            case 'S':  // ParameterStatus
                if (stage != login_stage_t::AUTHENTICATED || !take_postgres_parameter(postgres, message.body, true))
                    return fail("the server's reply lost sync (a setting before the login ended)");
                break;

            case 'K': {  // BackendKeyData: the process id and secret of the cancel key
                uint32_t process_id = read_be32(reader);
                int32_t secret = (int32_t)read_be32(reader);
                if (reader.failed || reader.position != (int64_t)message.body.size() ||
                    stage != login_stage_t::AUTHENTICATED)
                    return fail("the server's reply lost sync (a malformed cancel key)");
                postgres.common.session_id = process_id;
                postgres.cancel_secret = secret;
                break;
            }

            case 'Z': {  // ReadyForQuery: the session is open
                if (stage != login_stage_t::AUTHENTICATED || message.body.size() != 1)
                    return fail("the server's reply lost sync (ready before the login ended)");
                // The login asked for UTF-8, the only encoding this client reads and writes.
                if (postgres.encoding_left_utf8)
                    return fail(
                        "the server set the session's client encoding to other than the UTF-8 asked for, "
                        "and this client reads and writes only UTF-8");
                postgres.transaction_status = (uint8_t)message.body[0];
                end_socket_login(socket);
                release_large_buffer(postgres.message);
                replace_owned_string(postgres.database, database);
                postgres.common.error.clear();
                outcome.ok = true;
                return outcome;
            }

            default:
                return fail(base::message("the server's reply lost sync (an unexpected message during the login)"));
        }
    }
}

}  // namespace zevod
