// The SQLite engine's adapter (see sqlite.h): what the connection core calls, and the query-state
// handshake between the worker's statement loop and an interrupt from the UI thread.
#include "zevod/engines/sqlite/sqlite.h"

#include <sqlite3.h>

#include <thread>

#include "base/fatal.h"
#include "zevod/connection.h"
#include "zevod/engines/sqlite/sqlite_run.h"

namespace zevod {

bool sqlite_connect(sqlite_t& sqlite, std::string_view path, std::string_view database, bool create_file) {
    (void)database;  // a file holds the one database "main"
    free_connection_common(sqlite.common);
    sqlite.in_transaction = false;
    return connect_sqlite(sqlite, path, create_file);
}

void sqlite_close_connection(connection_t& connection) {
    close_sqlite(connection.sqlite);
}

void sqlite_free_connection(connection_t& connection) {
    sqlite_t& sqlite = connection.sqlite;
    close_sqlite(sqlite);
    free_connection_common(sqlite.common);
    sqlite.in_transaction = false;
    sqlite.query_state.store(SQLITE_QUERY_IDLE, std::memory_order_relaxed);
    sqlite.lock_wait_ms = SQLITE_LOCK_WAIT_MS;
    sqlite.busy_started_ms = 0;
    sqlite.transaction_event = transaction_end_t::NONE;
}

result_t sqlite_raw_query(connection_t& connection, std::string_view sql, int64_t row_limit, query_progress_t* progress,
                          std::vector<result_t>* more, int64_t result_limit) {
    sqlite_t& sqlite = connection.sqlite;
    result_t result;
    result.row_limit = row_limit;
    result.progress = progress;
    if (!sqlite.database) {
        set_not_connected(result);
        return result;
    }

    // Publishing RUNNING (release) also publishes the open handle to sqlite_interrupt.
    // Sequentially consistent with sqlite_interrupt_request: either it sees RUNNING and interrupts,
    // or this thread sees its pending flag.
    int32_t idle = SQLITE_QUERY_IDLE;
    if (!sqlite.query_state.compare_exchange_strong(idle, SQLITE_QUERY_RUNNING, std::memory_order_seq_cst))
        base::fatal("A SQLite query was started while another one ran on the same connection.");
    if (sqlite.interrupt_pending.exchange(false, std::memory_order_seq_cst)) sqlite_interrupt(connection);

    run_sqlite_text(sqlite, sql, result, more, result_limit);

    // Back to idle. An interrupt under way is still inside the library: wait for it to finish
    // before the handle may be used or closed again.
    int32_t running = SQLITE_QUERY_RUNNING;
    if (!sqlite.query_state.compare_exchange_strong(running, SQLITE_QUERY_IDLE, std::memory_order_acq_rel)) {
        while (sqlite.query_state.load(std::memory_order_acquire) == SQLITE_QUERY_INTERRUPTING)
            std::this_thread::yield();
        sqlite.query_state.store(SQLITE_QUERY_IDLE, std::memory_order_release);
    }
    return result;
}

sql_rules_t sqlite_p_session_sql_rules(const connection_t& connection) {
    return ENGINES[connection.engine].rules;
}

void sqlite_interrupt_request(connection_t& connection) {
    connection.sqlite.interrupt_pending.store(true, std::memory_order_seq_cst);
    sqlite_interrupt(connection);
}

void sqlite_interrupt(connection_t& connection) {
    sqlite_t& sqlite = connection.sqlite;
    int32_t running = SQLITE_QUERY_RUNNING;
    if (!sqlite.query_state.compare_exchange_strong(running, SQLITE_QUERY_INTERRUPTING, std::memory_order_seq_cst))
        return;  // idle, or interrupted already: the library is called at most once per query
    // Reading the handle is safe only now: the worker set it before publishing RUNNING and cannot
    // close it while the state is INTERRUPTING.
    if (sqlite.database) sqlite3_interrupt(sqlite.database);
    sqlite.query_state.store(SQLITE_QUERY_INTERRUPTED, std::memory_order_release);
}

}  // namespace zevod
