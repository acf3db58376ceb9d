// The MariaDB and MySQL engine: the adapter layer that the connection core switches to for the
// MARIADB protocol (both engines share it). It logs in (mysql_native_password and
// caching_sha2_password, with TLS and pinning when asked), runs texts of one or more statements
// over the text protocol, decodes every result set, follows what the server reports of the
// session (status flags, tracked database and sql_mode, state changes), publishes progress
// reports, and cancels a running statement from a second connection with KILL QUERY.
// The wire work is in mariadb_protocol.{h,cpp}.
//
// Threads: a mariadb_t belongs to the thread that owns its connection; mariadb_kill_query runs
// on a cancel thread with its own connection and touches no worker's state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/connection_common.h"
#include "zevod/engine.h"
#include "zevod/packet.h"
#include "zevod/result.h"
#include "zevod/socket.h"

namespace zevod {

struct connection_t;

// The session's answer when asked which character sets it speaks: after an error reply, which
// reports nothing, or a text that touched them or the report list.
struct mariadb_character_sets_t {
    bool asked = false;
    bool known = false;  // it answered
    std::string client, connection, results, collation;
    bool results_null = false;  // character_set_results NULL: each column comes in its own set
    std::string tracked;        // the report list (empty while changes of state go unreported), if taken
};

// The names of the session's database that stored code may stand behind: its tables with
// triggers and its views, read from the catalog when a failed INSERT needs them, so that a failed
// INSERT into any other table asks the session nothing after it. Forgotten after a statement that
// may define anything, and after STORED_CODE_SECONDS, since other sessions define too.
struct mariadb_stored_code_t {
    bool known = false;
    int64_t read_ns = 0;   // when it was read (monotonic)
    std::string database;  // the session's database then; empty when none was chosen
    std::vector<std::string> names;
};

struct mariadb_t {
    connection_common_t common;
    uint32_t other_id = 0;         // the session's own number when it differs from the greeting's
    bool session_changed = false;  // the server announced a session change during the last query
    socket_t socket;
    uint16_t server_status = 0;               // 1 in a transaction, 2 autocommit, 512 no backslash escapes
    bool ansi_quotes = false;                 // the session's sql_mode holds ANSI_QUOTES
    bool strict_all_tables = false;           // it holds STRICT_ALL_TABLES (or a mode that includes it)
    bool strict_trans_tables = false;         // it holds STRICT_TRANS_TABLES (or a mode that includes it)
    byte_buffer_t packet;                     // the receive buffer; large ones are released after each query
    uint64_t capabilities = 0;                // what client and server agreed on at login
    bool character_set_reported = false;      // the last text's replies reported a character-set variable
    std::string other_character_set;          // the first character set other than UTF-8 they reported
    size_t other_character_set_at = 0;        // the results in `more` before the statement that reported it
    bool utf8mb3_reported = false;            // they reported utf8mb3
    size_t utf8mb3_at = 0;                    // the results in `more` before the statement that reported it
    bool utf8mb3_before_more = false;         // statements after the one that reported it ran in it
    size_t statements = 0;                    // how many statements the last user text held
    size_t statements_ran = 0;                // how many of them ran, the failed one included
    std::string reads_in_other;               // the first set other than UTF-8 they reported the text read in
    size_t reads_in_other_statement = 0;      // the statement that reported it
    bool tracking_reported = false;           // they reported a change of the report list itself
    mariadb_character_sets_t character_sets;  // the session's answer after the last text, if asked
    size_t failed_statement_first = 0;        // after an error reply: the results in `more` before the failed statement
    bool tracks_session = false;              // the server took the report list
    bool reports_unsure = false;              // the report list could not be asked for again: every reply is checked
    mariadb_stored_code_t stored_code;        // what the catalog said of the session's database
};

// How long the client waits for the answer when it asks the session which character sets it
// speaks after a statement (within the statement's own deadline).
inline constexpr double SESSION_QUESTION_SECONDS = 10;
// Tests: that wait's length.
void p_set_session_question_seconds(double seconds);
// How long what the catalog said of triggers and views is trusted without a statement of the
// session's own that may have changed it.
inline constexpr double STORED_CODE_SECONDS = 5;
// Tests: that time's length.
void p_set_stored_code_seconds(double seconds);

// Connects and logs in; on success connection.engine becomes MARIADB or MYSQL by the server's
// version text. The error is in connection.mariadb.common.error.
bool mariadb_connect(connection_t& connection, const connection_target_t& target, std::string_view database,
                     socket_interrupt_t* interrupt);
// Closes the socket; the state's texts stay.
void mariadb_close_connection(connection_t& connection);
// Closes, frees and puts the state back to its defaults.
void mariadb_free_connection(connection_t& connection);

// Runs the text (one or more statements). Earlier result sets go through next_result_set into
// `more`; the last is returned. The result's session_changed tells whether the server announced
// a change of session state it did not explain by a tracked database or variable.
// `row_bound` as for raw_query.
result_t mariadb_raw_query(connection_t& connection, std::string_view sql, int64_t row_limit,
                           query_progress_t* progress, std::vector<result_t>* more, int64_t result_limit,
                           int64_t row_bound = 0);
// Every reply is read whole, so nothing is ever pending: an empty result.
result_t mariadb_drain_results(connection_t& connection);
// The server ended the idle connection: something is waiting on it, or it closed. Never blocks.
bool mariadb_ended_while_idle(connection_t& connection);

// On a cancel thread: over a second connection, checks (when the start text is known) that the
// session with that number is still the one that began then, and sends "KILL QUERY %".
struct mariadb_kill_t {
    bool ok = false;
    std::string error;
};
// The switch (may be null) stops it, and every wait ends by the deadline (monotonic ns).
mariadb_kill_t mariadb_kill_query(engine_t engine, const connection_target_t& target, uint32_t session_id,
                                  std::string_view session_start, socket_interrupt_t* interrupt, int64_t deadline_ns);

// The live session's lexical rules: the row of the engine its version names, backslash escapes
// off while the server says so, double-quoted strings off under ANSI_QUOTES, and the version of
// versioned comments.
sql_rules_t mariadb_p_session_sql_rules(const connection_t& connection);
// How a script may send single-row INSERTs joined into one (session.h, joined_inserts).
joined_inserts_t mariadb_joined_inserts(const connection_t& connection);

}  // namespace zevod
