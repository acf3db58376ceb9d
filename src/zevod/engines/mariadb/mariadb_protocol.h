// The MariaDB/MySQL client/server protocol, the layer under the engine's adapter (mariadb.h):
// packets on the socket, the server's greeting, the login with its password exchanges, the
// server's OK, ERR and progress packets, and the decoder that turns the packets of a text-protocol
// reply into result sets.
//
// The decoder is fed one packet payload at a time and keeps no socket of its own, so the same
// code serves the connection (mariadb.cpp), the scripted peers of the tests and the fuzz target.
// Everything here runs on the thread that owns the connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zevod/code_page.h"
#include "zevod/packet.h"
#include "zevod/result.h"
#include "zevod/socket.h"

namespace zevod {

//============================================================================================
// Protocol constants
//============================================================================================

inline constexpr int64_t MARIADB_PACKET_MAX = 0xFFFFFF;  // a longer payload goes on in the next packet

namespace mariadb_capability {
inline constexpr uint64_t LONG_PASSWORD = 1;  // on MariaDB servers clear: extended capabilities follow
inline constexpr uint64_t LONG_FLAG = 4;
inline constexpr uint64_t CONNECT_WITH_DB = 8;
inline constexpr uint64_t LOCAL_FILES = 128;
inline constexpr uint64_t PROTOCOL_41 = 512;
inline constexpr uint64_t SSL = 2048;
inline constexpr uint64_t TRANSACTIONS = 8192;
inline constexpr uint64_t SECURE_CONNECTION = 32768;
inline constexpr uint64_t MULTI_STATEMENTS = 1u << 16;
inline constexpr uint64_t MULTI_RESULTS = 1u << 17;
inline constexpr uint64_t PS_MULTI_RESULTS = 1u << 18;
inline constexpr uint64_t PLUGIN_AUTH = 1u << 19;
inline constexpr uint64_t PLUGIN_AUTH_LENENC = 1u << 21;
inline constexpr uint64_t SESSION_TRACK = 1u << 23;
inline constexpr uint64_t DEPRECATE_EOF = 1u << 24;
inline constexpr uint64_t MARIADB_PROGRESS = 1ull << 32;  // MariaDB's extended capabilities from bit 32
}  // namespace mariadb_capability

namespace mariadb_status {
inline constexpr uint16_t IN_TRANSACTION = 1;
inline constexpr uint16_t AUTOCOMMIT = 2;
inline constexpr uint16_t MORE_RESULTS = 8;
inline constexpr uint16_t NO_BACKSLASH_ESCAPES = 512;
inline constexpr uint16_t SESSION_STATE_CHANGED = 0x4000;
}  // namespace mariadb_status

// Column flags and the collation of binary strings.
inline constexpr uint16_t MARIADB_UNSIGNED_FLAG = 32;
inline constexpr uint16_t MARIADB_ENUM_FLAG = 256;
inline constexpr uint16_t MARIADB_SET_FLAG = 2048;
inline constexpr uint16_t MARIADB_BINARY_COLLATION = 63;
// The connection's collation, asked for in the login: utf8mb4_general_ci.
inline constexpr uint8_t MARIADB_UTF8MB4_COLLATION = 45;

//============================================================================================
// Packets
//============================================================================================

// Reads one payload (joining the continuation packets of a payload of 16 MB or more) into
// `buffer`. `sequence` is the id the packet must carry; it comes back as the next one. A payload
// above socket_message_limit, or one whose growth of the buffer the `budget` result has no room
// for (hold_read_growth, which sets its no_memory), is refused before the buffer grows. Failures:
// "" with the socket's flags for a lost connection, else the cause.
struct packet_status_t {
    bool ok = false;
    std::string error;  // empty for a failed read (the socket's flags tell), else what was wrong
};
packet_status_t read_mariadb_packet(socket_t& socket, byte_buffer_t& buffer, uint8_t& sequence,
                                    result_t* budget = nullptr);
// The same, giving the payload as a view: into the socket's receive buffer when one packet
// already received whole holds it (no copy), else into `buffer`. Valid until the next read.
packet_status_t read_mariadb_payload(socket_t& socket, byte_buffer_t& buffer, uint8_t& sequence,
                                     std::string_view& payload, result_t* budget = nullptr);
// Writes the payload as packets from `sequence` on (a payload of a multiple of 16 MB ends with an
// empty packet); `sequence` comes back as the next id.
bool write_mariadb_packet(socket_t& socket, std::string_view payload, uint8_t& sequence);

// Length-encoded integers and texts. A NULL marker (0xFB) sets `is_null` and gives 0 / "".
uint64_t read_lenenc_int(packet_reader_t& reader, bool* is_null = nullptr);
std::string_view read_lenenc_text(packet_reader_t& reader, bool* is_null = nullptr);
void append_lenenc_int(byte_buffer_t& buffer, uint64_t value);

//============================================================================================
// Greeting and login
//============================================================================================

struct mariadb_greeting_t {
    std::string server_version;  // without MariaDB's "5.5.5-" prefix
    uint32_t connection_id = 0;
    std::string nonce;          // the 20 bytes the password exchanges mix in
    uint64_t capabilities = 0;  // MariaDB's extended capabilities from bit 32
    uint16_t status = 0;
    std::string plugin;  // the login method the server starts with
};
// Reads the server's first packet. False with the cause in `error`.
bool read_mariadb_greeting(std::string_view payload, mariadb_greeting_t& greeting, std::string& error);
// The version text as kept: a MariaDB greeting's "5.5.5-" prefix (kept for old clients) dropped.
std::string_view p_mariadb_version_text(std::string_view version);

// The answers of the two password methods to a nonce (empty for an empty password).
std::string scramble_native_password(std::string_view password, std::string_view nonce);
std::string scramble_caching_sha2_password(std::string_view password, std::string_view nonce);
// The bytes the full SHA-2 exchange seals with the server's key: the password and a zero byte,
// mixed with the nonce repeated.
std::string mariadb_sealing_input(std::string_view password, std::string_view nonce);

struct mariadb_login_t {
    std::string_view user;
    std::string_view password;
    std::string_view database;
    std::string_view host;
    std::string_view tls_pin;
    bool tls = false;
};
struct mariadb_login_status_t {
    bool ok = false;
    std::string error;
    uint64_t capabilities = 0;  // agreed by both sides
    uint16_t status = 0;        // the server's status flags after the login
    mariadb_greeting_t greeting;
};
// Reads the greeting, starts TLS when asked, and runs the password exchanges on an open socket
// in its login phase. The socket stays in its login phase; the caller ends it.
mariadb_login_status_t login_mariadb(socket_t& socket, byte_buffer_t& buffer, const mariadb_login_t& login);

//============================================================================================
// Server packets
//============================================================================================

struct mariadb_ok_t {
    uint64_t affected_rows = 0;
    uint64_t last_insert_id = 0;
    uint16_t status = 0;
    uint16_t warnings = 0;
    std::string_view info;
    bool has_schema = false;  // the session's database changed to `schema`
    std::string_view schema;
    bool state_changed = false;  // the server's state-change tracker spoke
    bool has_variables = false;  // tracked system variables changed
    bool has_sql_mode = false;
    std::string_view sql_mode;
    bool has_character_set = false;  // a tracked character_set_client, _connection, _results or collation_connection
                                     // changed
    std::string_view other_character_set;  // the first such change to a character set other than UTF-8
    bool utf8mb3 = false;                  // such a change to utf8mb3, UTF-8 without its 4-byte characters
    bool has_tracking = false;             // a session_track_ variable itself changed
    // The first change of the set the server reads the client's text in (the client's or the
    // connection's) to one other than UTF-8.
    std::string_view reads_in_other;
};
// The variables of the connection's character set: character_set_client, _connection, _results.
bool p_mariadb_character_set_variable(std::string_view name);
// Those and collation_connection, which sets character_set_connection to its own character set.
bool p_mariadb_connection_encoding_variable(std::string_view name);
// The character set a tracked value of such a variable names: a collation's is the part before its
// first '_' (latin1_swedish_ci: latin1).
std::string_view p_mariadb_character_set_of(std::string_view name, std::string_view value);
// Whether a character set's name is full UTF-8: utf8mb4. (What "utf8" means is the server's
// choice; its reports and variables name the set itself.)
bool p_mariadb_utf8_character_set(std::string_view name);
// Whether it is utf8mb3 (also named utf8), which holds no character past U+FFFF.
bool p_mariadb_utf8mb3_character_set(std::string_view name);
// An OK packet (header 0x00, or 0xFE where it ends rows); false when malformed.
bool read_mariadb_ok(std::string_view payload, uint64_t capabilities, mariadb_ok_t& ok);

struct mariadb_error_t {
    uint16_t code = 0;
    std::string_view state;
    std::string_view message;
};
bool read_mariadb_error(std::string_view payload, mariadb_error_t& error);
// The error's message; for an error that came without one, what the server did send (its code and
// state), so that no failure reads as nothing.
std::string mariadb_error_message(const mariadb_error_t& error);
// "1045: Access denied"; for an error without a message, the sentence that says so.
std::string mariadb_coded_error(const mariadb_error_t& error);
// The line of an error message ending in "at line N"; 0 when it names none.
int64_t p_mariadb_error_line(std::string_view message);

// A progress report (an ERR packet with code 0xFFFF): the whole work done in percent.
struct mariadb_progress_t {
    double percent = 0;
    std::string_view stage;
};
bool read_mariadb_progress(std::string_view payload, mariadb_progress_t& progress);

//============================================================================================
// Columns
//============================================================================================

// The type name shown for a column, its value kind, and the code page its text arrives in.
std::string mariadb_type_name(uint8_t type, uint16_t flags, uint16_t collation);
value_kind_t p_mariadb_value_kind(uint8_t type, uint16_t collation);
// The Windows code page of a collation id; 0 when none is known.
uint32_t p_mariadb_code_page(uint16_t collation);

//============================================================================================
// The reply decoder
//============================================================================================

enum class mariadb_reply_state_t : uint8_t { FIRST, COLUMNS, COLUMNS_END, ROWS, DONE, FAILED };

// What one statement of the text means for the transaction, read from its words by the caller:
// how the transaction ended when the server's in-transaction flag drops during it, and whether
// the statement runs other code (CALL, EXECUTE), whose result sets end only with an OK and
// whose row counts are not the statement's own.
struct mariadb_statement_effect_t {
    transaction_end_t ending = transaction_end_t::ENDED;
    transaction_end_t ending_on_error = transaction_end_t::ROLLED_BACK;  // when it failed
    bool runs_code = false;
    // Runs code whose wording the client can't read (a procedure, a prepared or EXECUTE IMMEDIATE
    // text, a block) or names the report variables: it may change the character sets and turn
    // the reports of the change off, so the session is asked after it whatever its reply says.
    bool opaque = false;
    // Can run no stored code (no table a trigger or view could stand behind, no stored function):
    // a failure of it, or a state change its reply announces, changed no character set.
    bool plain = false;
    // An INSERT or REPLACE of listed values that can run no stored code but its table's triggers:
    // that table, and its database when named (else the session's). Empty for other statements.
    std::string target_database, target_table;
    // Defines nothing and runs no code the client can't read: the tables with triggers and the
    // views stay those the engine read.
    bool keeps_stored_code = false;
};

// The decoder of one text-protocol reply. The caller fills `current` (row limit, progress),
// `more`, `result_limit` and `capabilities`, then feeds packets until DONE or FAILED.
struct mariadb_reply_t {
    result_t* current = nullptr;
    std::vector<result_t>* more = nullptr;
    int64_t result_limit = 0;
    int64_t row_bound = 0;  // more rows in one set end the reply (result_stop_reason); 0: none
    uint64_t capabilities = 0;
    // The text's statements in order (none: every drop of the flag is ENDED) and whether a
    // transaction was open before the text; the flag is followed through every status.
    std::vector<mariadb_statement_effect_t> statements;
    bool in_transaction = false;

    mariadb_reply_state_t state = mariadb_reply_state_t::FIRST;
    std::string failure;  // why the reply is FAILED
    uint16_t status = 0;  // the server's status flags from the latest OK, EOF or row end
    bool status_seen = false;
    bool session_changed = false;  // a state change no tracked schema or variable explains
    bool has_sql_mode = false;
    std::string sql_mode;
    bool has_character_set = false;       // an OK reported a change of the connection's character set
    std::string other_character_set;      // the first character set other than UTF-8 an OK reported
    size_t other_character_set_at = 0;    // how many results `more` held then: those came in UTF-8
    std::string reads_in_other;           // the first set other than UTF-8 an OK reported the text read in
    size_t reads_in_other_statement = 0;  // the statement whose OK reported it
    bool utf8mb3 = false;                 // an OK reported a change to utf8mb3
    size_t utf8mb3_at = 0;                // how many results `more` held then
    size_t utf8mb3_statement = 0;         // the statement whose OK reported it
    bool tracking_changed = false;        // an OK reported a change of the report list itself
    size_t statement_first = 0;           // how many results `more` held when the current statement began
    int64_t kept_sets = 0;
    results_not_kept_t not_kept;
    size_t statement_at = 0;  // the statement whose results are being read

    int64_t columns_left = 0;
    std::vector<code_page_t> code_pages;  // per column; usable false with 0 for raw columns
    std::vector<uint8_t> decoded;         // per column: 0 as sent, 1 code page, 2 hexadecimal
    std::string scratch;
    std::vector<std::pair<std::string_view, bool>> row_values;  // the row being read: value, is NULL
};
// Takes one packet's payload; gives the state after it.
mariadb_reply_state_t take_mariadb_packet(mariadb_reply_t& reply, std::string_view payload);

}  // namespace zevod
