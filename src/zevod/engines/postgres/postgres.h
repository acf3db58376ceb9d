// The PostgreSQL engine's adapter layer: what the connection core switches to for the POSTGRES
// protocol. `postgres_t` is the protocol state inside `connection_t`; the operations here log in
// (with the "postgres" then user-named database fallback and the session-start read), run SQL,
// cancel over a second connection, and answer the session bookkeeping's questions (lexical rules
// under standard_conforming_strings, settings changed since login). The wire protocol itself is
// in postgres_protocol.{h,cpp}; the logins' hashes in postgres_login.cpp.
//
// Threads: a postgres_t belongs to the worker thread that owns its connection. postgres_kill_query
// runs on a cancel thread with copies and touches no worker state.
#pragma once

#include <cstdint>
#include <map>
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

// One setting the server reported (ParameterStatus): its current value and its value when the
// session began or its state was last forgotten.
struct postgres_setting_t {
    std::string name;
    std::string value;
    std::string start;
};

inline constexpr size_t POSTGRES_SETTINGS_KEPT = 1000;

struct postgres_t {
    connection_common_t common;  // session_id: the backend process id of the cancel key
    std::string database;        // the database the session logged in to
    bool pooled = false;         // the session goes through a connection pooler
    socket_t socket;
    int32_t cancel_secret = 0;                                  // the secret of the server's cancel key
    uint8_t transaction_status = 'I';                           // last ReadyForQuery: 'I' idle, 'T' open, 'E' failed
    bool standard_strings = true;                               // standard_conforming_strings is on
    std::vector<postgres_setting_t> settings;                   // as reported, in the order first seen
    std::map<std::string, size_t, std::less<>> setting_places;  // name -> place in settings
    bool encoding_left_utf8 = false;  // client_encoding was reported as other than UTF-8 during the reply
    std::string other_encoding;       // the first such value reported
    bool text_not_utf8 = false;       // a text cell of the reply was not UTF-8
    byte_buffer_t message;   // the receive buffer, released after each query
    byte_buffer_t outgoing;  // the send buffer
};

// Connects and logs in to `database`, or, when it is empty, to "postgres" and, when that
// database does not exist (SQLSTATE 3D000), once more to the database named like the user. Then
// reads when the session began and its backend process id in one SELECT (session_start or
// session_start_failure; `pooled` when that id differs from the login's). Gives ok; the error is
// in postgres.common.error.
bool postgres_connect(connection_t& connection, const connection_target_t& target, std::string_view database,
                      std::string_view application_name, socket_interrupt_t* interrupt);
// Closes the socket; the state's texts stay.
void postgres_close_connection(connection_t& connection);
// Closes, frees and resets the state to its defaults.
void postgres_free_connection(connection_t& connection);
// Runs the text: one statement under a row limit through the extended protocol (the server stops
// after one row past the limit), anything else as a simple query. Earlier result sets go through
// next_result_set into `more` (may be null); the last one is returned.
// `row_bound` as for raw_query.
result_t postgres_raw_query(connection_t& connection, std::string_view sql, int64_t row_limit,
                            query_progress_t* progress, std::vector<result_t>* more, int64_t result_limit,
                            int64_t row_bound = 0);
// The socket closed, or (without TLS) an ErrorResponse is waiting; never blocks.
bool postgres_ended_while_idle(connection_t& connection);
// On a cancel thread: sends a CancelRequest for (process id, secret) over a new socket, with TLS
// when the target uses it.
// The switch (may be null) stops it, and every wait ends by the deadline (monotonic ns).
connect_status_t postgres_kill_query(const connection_target_t& target, uint32_t process_id, int32_t secret,
                                     socket_interrupt_t* interrupt, int64_t deadline_ns);
// The POSTGRES row's rules with backslash escapes while standard_conforming_strings is off.
sql_rules_t postgres_p_session_sql_rules(const connection_t& connection);
// A reported setting differs from its start value (in_hot_standby does not count).
bool postgres_p_settings_changed(const connection_t& connection);
// Every setting's start becomes its current value.
void postgres_forget_session_state(connection_t& connection);

}  // namespace zevod
