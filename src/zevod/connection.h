// The connection core: the engine-neutral face of one database connection. Every operation looks
// up ENGINES[connection.engine].protocol and switches on it to the engine serving that protocol;
// MariaDB and MySQL share the MARIADB arm.
//
// Callers: the worker threads (connect, raw_query, close, free, predicates, cancels), the activity
// watcher and the cancel jobs (worker.h), the catalog readers (raw_query). Session following
// (`query`) is built on raw_query by the session bookkeeping.
//
// Threads: a connection_t belongs to the thread that runs its statements. Only interrupt_query
// (SQLite) and send_attention (SQL Server) reach into it from the UI thread; kill_query runs on a
// cancel thread with copies and touches no worker connection.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/connection_common.h"
#include "zevod/engine.h"
#include "zevod/engines/mariadb/mariadb.h"
#include "zevod/engines/mssql/mssql.h"
#include "zevod/engines/postgres/postgres.h"
#include "zevod/engines/sqlite/sqlite.h"
#include "zevod/result.h"
#include "zevod/socket.h"

namespace zevod {

// What a server session holds that a new session would not have.
struct session_track_t {
    session_state_t state = 0;
    session_state_t pending = 0;  // gained inside the open transaction; joins state when it ends
    std::vector<std::string> temp_tables;
    std::vector<std::string> switched;  // settings switched away from their login values
    bool unnamed_temp = false;
};

// The transaction of a session as p_transaction_state reads it.
enum class transaction_state_t : uint8_t { NONE = 0, OPEN = 1, FAILED = 2 };

// One connection. Only the state of ENGINES[engine].protocol is in use.
struct connection_t {
    engine_t engine = engine_t::MARIADB;
    mariadb_t mariadb;
    postgres_t postgres;
    mssql_t mssql;
    sqlite_t sqlite;
    session_track_t session;

    connection_t() = default;
    ~connection_t();
    connection_t(const connection_t&) = delete;
    connection_t& operator=(const connection_t&) = delete;
};

// Makes the session record empty again.
void free_session_track(session_track_t& session);

//============================================================================================
// Connections
//============================================================================================

// Connects to `engine`: a change of engine frees the old protocol state first; the session
// bookkeeping starts empty. `interrupt` is the worker's stop switch (the network engines' sockets
// register with it); `application_name` is not passed on the MARIADB protocol.
connect_status_t connect(connection_t& connection, engine_t engine, const connection_target_t& target,
                         std::string_view database, std::string_view application_name, socket_interrupt_t* interrupt);
// Closes the connection; what the session held and the state's texts stay until the next connect.
void close_connection(connection_t& connection);
// Closes the protocol state in use and puts it back to its defaults.
void free_engine_state(connection_t& connection);
// Frees everything and puts the connection back to its defaults.
void free_connection(connection_t& connection);

//============================================================================================
// Statements
//============================================================================================

// Runs the text through the engine without session bookkeeping. `row_limit` 0 or less: none;
// `progress` may be null; `more` (may be null) receives the earlier kept result sets; the last
// one is returned. `result_limit`: most row sets with columns to keep, 0 or less none.
// `row_bound` (0: none): a set with more rows than this ends the query with a sentence that says
// so, and the connection with it (see result_stop_reason); the program's own catalog and list
// queries give CATALOG_ROW_BOUND, so a server that sends rows without end can't hold them.
result_t raw_query(connection_t& connection, std::string_view sql, int64_t row_limit, query_progress_t* progress,
                   std::vector<result_t>* more, int64_t result_limit, int64_t row_bound = 0);
// Reads and drops result sets still pending on the connection (MARIADB); an empty result elsewhere.
result_t drain_results(connection_t& connection);

//============================================================================================
// Predicates (field reads for the owning thread)
//============================================================================================

bool p_connection_is_open(const connection_t& connection);
// Why this client closed the connection itself (the socket's closed_because); empty while it is
// open, when it was lost, and for SQLite.
std::string_view p_connection_closed_because(const connection_t& connection);
const connection_common_t& p_connection_common(const connection_t& connection);
transaction_state_t p_transaction_state(const connection_t& connection);
bool p_autocommit_off(const connection_t& connection);
bool p_session_pooled(const connection_t& connection);
uint32_t p_session_other_id(const connection_t& connection);
// The database the connection is bound to: PostgreSQL's login database (even when closed),
// SQLite's "main" while open; else empty.
std::string_view p_bound_database(const connection_t& connection);
// Whether the server ended the idle connection; never blocks.
bool connection_ended_while_idle(connection_t& connection);
// Exactly "::1", "localhost" or "127.0.0.1" (bytes compared, no resolution, no case folding).
bool p_loopback_host(std::string_view host);

// Fills the result columns' source table and column names (PostgreSQL, from the table oids and
// column numbers of the reply); nothing on the other engines.
void resolve_column_origins(connection_t& connection, result_t& result);
void resolve_column_origins(connection_t& connection, std::span<result_t* const> results);

//============================================================================================
// Cancelling (the worker picks one by ENGINES[engine].cancel_method)
//============================================================================================

bool send_attention(connection_t& connection);
void drain_attention(connection_t& connection);
int64_t p_attention_count(const connection_t& connection);
void reset_attention_count(connection_t& connection);
// From the UI thread: stops SQLite's running statement; nothing in any other case.
void interrupt_query(connection_t& connection);
// For a cancel of the request a worker is running: like interrupt_query, but one that comes
// before the engine has started the request's statement still stops it (SQLite); the worker
// calls forget_request_interrupt when the request ends.
void interrupt_request(connection_t& connection);
void forget_request_interrupt(connection_t& connection);
int32_t p_cancellation_secret(const connection_t& connection);
// On a cancel thread, over a connection of its own, which the switch (may be null) stops and which
// ends by CANCEL_SECONDS from the start whatever the server does (its login included).
connect_status_t kill_query(engine_t engine, const connection_target_t& target, uint32_t session_id, int32_t secret,
                            std::string_view session_start, socket_interrupt_t* interrupt = nullptr);
// The most a cancel takes: a server that never answers it can't hold a stop or a quit longer.
inline constexpr double CANCEL_SECONDS = 10;
// Tests: the cancel's deadline (normally CANCEL_SECONDS).
void p_set_cancel_seconds(double seconds);
double p_cancel_seconds();

}  // namespace zevod
