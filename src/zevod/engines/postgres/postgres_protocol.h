// The PostgreSQL frontend/backend protocol 3.0, client side: message framing, the startup and
// login exchange (SSLRequest and TLS, SCRAM-SHA-256 with the server's signature checked, MD5,
// cleartext), simple and extended queries decoded by an explicit state machine over the message
// type, and the CancelRequest. Every length is checked before anything is read; a message that
// makes no sense where it stands is "lost sync", and the caller drops the connection.
//
// Called by the adapter layer (postgres.cpp); take_postgres_query_message and the SCRAM steps
// also by the fuzz target, without a socket.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/engines/postgres/postgres.h"

namespace zevod {

inline constexpr int32_t POSTGRES_PROTOCOL_3 = 196608;  // 3.0
inline constexpr int32_t POSTGRES_SSL_REQUEST = 80877103;
inline constexpr int32_t POSTGRES_CANCEL_REQUEST = 80877102;

//============================================================================================
// Framing
//============================================================================================

// Starts a message in `buffer`: the type byte (none when 0: startup, SSL and cancel requests)
// and a length placeholder. Gives where the length goes for finish_postgres_message.
int64_t begin_postgres_message(byte_buffer_t& buffer, uint8_t type);
// Writes the length of everything from `start` on (the length field itself included).
void finish_postgres_message(byte_buffer_t& buffer, int64_t start);

struct postgres_message_t {
    uint8_t type = 0;
    std::string_view body;  // a view into the receive buffer
    int64_t declared = 0;   // the body's size when it could not be held (NO_MEMORY)
};

enum class postgres_read_t : uint8_t {
    OK = 0,
    FAILED = 1,     // the socket failed (its lost / timed_out flags say how)
    LOST_SYNC = 2,  // the length field is impossible
    NO_MEMORY = 3,  // the body could not be held (its declared size in the message)
};
// Reads one whole message into `buffer`. A length below 4 or above the socket's message limit is
// lost sync (nothing of the body is read); a body the `budget` result has no room for, it or the
// buffer's growth (result_has_room, hold_read_growth: its no_memory is set), is NO_MEMORY before
// any of it is read.
postgres_read_t read_postgres_message(socket_t& socket, byte_buffer_t& buffer, postgres_message_t& message,
                                      result_t* budget = nullptr);

//============================================================================================
// Errors and notices
//============================================================================================

struct postgres_error_t {
    std::string_view severity;  // V (not localised), else S
    std::string_view sqlstate;  // C
    std::string_view message;   // M
    std::string_view detail;    // D
    std::string_view hint;      // H
    int64_t position = 0;       // P: 1-based character position in the query text; 0 when none
};
// The fields of an ErrorResponse or NoticeResponse body; false when the body is malformed.
bool read_postgres_error_fields(std::string_view body, postgres_error_t& error);
// The message with its detail and hint lines; without a message, what the error did carry. Bytes
// that aren't UTF-8 are escaped (base::utf8_escape_invalid), and `not_utf8`, when given, says
// whether there were any.
std::string postgres_error_text(const postgres_error_t& error, bool* not_utf8 = nullptr);
// The 1-based line of a 1-based character position in the UTF-8 text; 0 for no position.
int64_t postgres_error_line(std::string_view sql, int64_t position);

//============================================================================================
// Login
//============================================================================================

// What a login attempt left behind besides postgres.common.error.
struct postgres_login_result_t {
    bool ok = false;
    std::string sqlstate;  // of the server's refusal, when it sent one
};
// Opens the socket, asks for TLS when the target uses it, sends the startup message and answers
// the server's authentication requests; on success the socket is in its query phase and the
// backend key, settings and transaction status are taken. On failure the socket is closed and
// postgres.common.error holds the message.
postgres_login_result_t connect_postgres(postgres_t& postgres, const connection_target_t& target,
                                         std::string_view database, std::string_view application_name,
                                         socket_interrupt_t* interrupt);
// Sends the SSLRequest and starts TLS on the open socket; gives the failure text, empty on success.
std::string start_postgres_tls(socket_t& socket, const connection_target_t& target);

// One SCRAM-SHA-256 exchange (RFC 5802, RFC 7677), without channel binding.
struct scram_t {
    std::string client_nonce;
    std::string client_first_bare;
    std::string server_signature;  // expected in the server's final message (raw 32 bytes)
};
// The client-first message for the nonce (printable, no comma).
std::string scram_client_first(scram_t& scram, std::string_view nonce);
// The client-final message for the server-first message; empty with `failure` set when the
// server's message is malformed, its nonce does not extend ours, or `stopped` (asked during the
// key derivation) said yes.
std::string scram_client_final(scram_t& scram, std::string_view server_first, std::string_view password,
                               std::string& failure, const std::function<bool()>& stopped = {});
// Whether the server-final message proves that the server knows the password.
bool scram_server_final_ok(const scram_t& scram, std::string_view server_final, std::string& failure);
// "md5" and the hex MD5 of (hex MD5 of password and user) and the 4-byte salt.
std::string postgres_md5_password(std::string_view user, std::string_view password, std::string_view salt);
// The lower-case hex MD5 of the bytes (postgres_md5_openssl.cpp).
std::string md5_hex(std::string_view bytes);

// Takes a ParameterStatus body into the settings; `at_login`: the value is also its start. A
// client_encoding other than UTF-8 sets encoding_left_utf8. What the session keeps of it counts
// against the `budget` result's memory (hold_reply_bytes); without room, its no_memory is set and
// nothing is kept. False only for a malformed body.
bool take_postgres_parameter(postgres_t& postgres, std::string_view body, bool at_login, result_t* budget = nullptr);
// The bytes the session holds of the settings the server reported (names, values, copies).
int64_t postgres_settings_bytes(const postgres_t& postgres);
// Whether a client_encoding value names UTF-8 as the server reads names: case and punctuation
// aside, UTF8 or its alias UNICODE.
bool p_postgres_utf8_name(std::string_view encoding);

//============================================================================================
// Queries
//============================================================================================

// The decoding state of one query's reply.
struct postgres_query_t {
    result_t result;  // the result set being read
    std::vector<result_t>* more = nullptr;
    int64_t result_limit = 0;
    int64_t kept_sets = 0;
    results_not_kept_t not_kept;
    std::string_view sql;       // the text sent, for error positions
    int64_t row_limit = 0;      // the caller's row limit
    int64_t row_bound = 0;      // more rows in one set end the reply (result_stop_reason); 0: none
    bool extended = false;      // sent as Parse/Bind/Describe/Execute(row_limit + 1)/Sync
    bool set_finished = false;  // `result` holds a finished set that another may follow
    bool in_rows = false;       // a RowDescription came and its end has not
    bool copy_out = false;      // between CopyOutResponse and CopyDone
    bool had_error = false;
    bool fatal = false;                 // the error was FATAL or PANIC: the server ends the session
    std::vector<bool> not_utf8_said;    // the row set's notice says the column sent text that isn't UTF-8
    bool row_had_null = false;          // the last row held a NULL, which no whole-row check passes
    bool notice_not_utf8_said = false;  // the reply said that a notice wasn't UTF-8
    bool error_not_utf8_said = false;   // ... that an error text wasn't
};

enum class postgres_step_t : uint8_t {
    MORE = 0,       // read the next message
    DONE = 1,       // ReadyForQuery: the reply is complete
    COPY_IN = 2,    // the server waits for COPY data: answer with CopyFail, then read on
    LOST_SYNC = 3,  // the message makes no sense here; `failure` says why
};
// One step of the reply's state machine.
postgres_step_t take_postgres_query_message(postgres_t& postgres, postgres_query_t& query,
                                            const postgres_message_t& message, std::string& failure);
// Writes the request and reads the whole reply. A text cell that isn't UTF-8 is held as its bytes
// in hex, with a notice. A reply during which the session's client encoding left UTF-8 (by the
// server's report, or, after such a cell, by asking the server once) is an error: its text came in
// another encoding, and nothing more may go out in it, so the encoding is set back to UTF-8 (the
// connection is closed when that fails).
result_t run_postgres_query(postgres_t& postgres, std::string_view sql, bool extended, int64_t row_limit,
                            query_progress_t* progress, std::vector<result_t>* more, int64_t result_limit,
                            int64_t row_bound = 0);

// The type name and value kind of a type oid ("" and TEXT for types not listed).
struct postgres_type_t {
    uint32_t oid;
    std::string_view name;
    value_kind_t kind;
};
postgres_type_t postgres_type_of(uint32_t oid);

}  // namespace zevod
