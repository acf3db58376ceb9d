// The SQLite engine: database files opened through the system SQLite library. The adapter layer
// here (sqlite_...) is what the connection core switches to for the SQLITE protocol; the library
// work behind it (opening, the statement loop, busy and progress handling) is in sqlite_run.cpp.
//
// Threads: a sqlite_t belongs to the worker thread that owns its connection. The one exception
// is sqlite_interrupt, called from the UI thread: it meets the worker only in `query_state`.
//   query_state  0 idle: no statement runs; nothing may call the library from outside
//                1 running: the worker is inside sqlite_raw_query
//                2 interrupting: the UI thread is calling the library's interrupt
//                3 interrupted: that call is over
// Only sqlite_interrupt moves 1 -> 2 -> 3; only the worker moves 0 -> 1 and back to 0, and it
// waits while the state is 2, so the handle is never closed under the library's interrupt.
// A cancel of the request the worker is running can come just before the engine reaches state 1;
// `interrupt_pending` keeps it, and the next sqlite_raw_query stops at once. The worker clears it
// when the request ends, so a cancel never reaches a later request.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zevod/connection_common.h"
#include "zevod/engine.h"
#include "zevod/result.h"

struct sqlite3;

namespace zevod {

struct connection_t;

inline constexpr int32_t SQLITE_QUERY_IDLE = 0;
inline constexpr int32_t SQLITE_QUERY_RUNNING = 1;
inline constexpr int32_t SQLITE_QUERY_INTERRUPTING = 2;
inline constexpr int32_t SQLITE_QUERY_INTERRUPTED = 3;
inline constexpr int64_t SQLITE_LOCK_WAIT_MS = 50000;

// The error of a statement stopped by sqlite_interrupt (code 0).
inline constexpr std::string_view SQLITE_CANCELLED = "The query was cancelled";

struct sqlite_t {
    connection_common_t common;
    sqlite3* database = nullptr;  // null when closed
    bool in_transaction = false;  // from the library's autocommit state after each statement
    std::atomic<int32_t> query_state{SQLITE_QUERY_IDLE};
    std::atomic<bool> interrupt_pending{false};  // see the comment at the top
    int64_t lock_wait_ms = SQLITE_LOCK_WAIT_MS;  // how long a statement waits for another connection's lock

    // Engine-private, written by the library's callbacks on the worker thread.
    int64_t busy_started_ms = 0;                                    // when the current lock wait began
    transaction_end_t transaction_event = transaction_end_t::NONE;  // ROLLED_BACK once a rollback was seen
};

// Opens the file (the database name is not used: a SQLite connection has the one database
// "main"). With create_file false a missing file is an error and no file is made. Gives ok; the
// error text is in sqlite.common.error.
bool sqlite_connect(sqlite_t& sqlite, std::string_view path, std::string_view database, bool create_file);
// Closes the database handle when open; the state's texts stay.
void sqlite_close_connection(connection_t& connection);
// Closes, frees and resets the SQLite state to its defaults.
void sqlite_free_connection(connection_t& connection);
// Runs every statement of the text in order, stopping at the first error. Earlier result sets go
// through next_result_set into `more` (may be null); the last one is returned. sql_reached is the
// number of bytes of the text handed to the library.
result_t sqlite_raw_query(connection_t& connection, std::string_view sql, int64_t row_limit, query_progress_t* progress,
                          std::vector<result_t>* more, int64_t result_limit);
// The live session's lexical rules: the engine row's rules unchanged.
sql_rules_t sqlite_p_session_sql_rules(const connection_t& connection);
// From the UI thread: stops the running statement, if any (see query_state above).
void sqlite_interrupt(connection_t& connection);
// From the UI thread, for a cancel of the request being run: stops the running statement, or the
// next one the request starts.
void sqlite_interrupt_request(connection_t& connection);

}  // namespace zevod
