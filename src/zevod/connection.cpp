// The connection core (see connection.h): one switch on the protocol per operation.
#include "zevod/connection.h"

#include <atomic>
#include <cmath>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/message.h"
#include "base/utf8.h"
#include "zevod/engines/postgres/postgres_columns.h"
#include "zevod/name_bytes.h"

namespace zevod {

static protocol_t protocol_of(const connection_t& connection) {
    return ENGINES[connection.engine].protocol;
}

connection_t::~connection_t() {
    free_connection(*this);
}

void free_session_track(session_track_t& session) {
    session = session_track_t{};
}

//============================================================================================
// Connections
//============================================================================================

connect_status_t connect(connection_t& connection, engine_t engine, const connection_target_t& target,
                         std::string_view database, std::string_view application_name, socket_interrupt_t* interrupt) {
    (void)ENGINES[engine];  // an engine outside the table is a programmer error
    if (connection.engine != engine) free_engine_state(connection);
    connection.engine = engine;
    free_session_track(connection.session);
    protocol_t protocol = protocol_of(connection);
    switch (protocol) {
        case protocol_t::SQLITE: {
            bool ok = sqlite_connect(connection.sqlite, target.path, database, target.create_file);
            return {ok, ok ? std::string() : connection.sqlite.common.error};
        }
        case protocol_t::POSTGRES: {
            bool ok = postgres_connect(connection, target, database, application_name, interrupt);
            return {ok, ok ? std::string() : connection.postgres.common.error};
        }
        case protocol_t::MARIADB: {  // no application name on this protocol
            bool ok = mariadb_connect(connection, target, database, interrupt);
            return {ok, ok ? std::string() : connection.mariadb.common.error};
        }
        case protocol_t::MSSQL: {
            bool ok = mssql_connect(connection, target, database, application_name, interrupt);
            return {ok, ok ? std::string() : connection.mssql.common.error};
        }
    }
    base::fatal("A connection had a protocol outside the protocol list.");
}

void close_connection(connection_t& connection) {
    switch (protocol_of(connection)) {
        case protocol_t::SQLITE:
            sqlite_close_connection(connection);
            return;
        case protocol_t::POSTGRES:
            postgres_close_connection(connection);
            return;
        case protocol_t::MARIADB:
            mariadb_close_connection(connection);
            return;
        case protocol_t::MSSQL:
            mssql_close_connection(connection);
            return;
    }
}

void free_engine_state(connection_t& connection) {
    switch (protocol_of(connection)) {
        case protocol_t::SQLITE:
            sqlite_free_connection(connection);
            return;
        case protocol_t::POSTGRES:
            postgres_free_connection(connection);
            return;
        case protocol_t::MARIADB:
            mariadb_free_connection(connection);
            return;
        case protocol_t::MSSQL:
            mssql_free_connection(connection);
            return;
    }
}

void free_connection(connection_t& connection) {
    free_session_track(connection.session);
    free_engine_state(connection);
    connection.engine = engine_t::MARIADB;
}

//============================================================================================
// Statements
//============================================================================================

result_t raw_query(connection_t& connection, std::string_view sql, int64_t row_limit, query_progress_t* progress,
                   std::vector<result_t>* more, int64_t result_limit, int64_t row_bound) {
    protocol_t protocol = protocol_of(connection);
    // Names read from a catalog keep the bytes the server holds, and SQL built from them holds
    // those bytes. SQLite takes a text's bytes as they are; the other sessions speak UTF-8, and the
    // server would refuse bytes that aren't, or read them as other characters and name another
    // object: such a text has no exact form there and is not sent.
    if (protocol != protocol_t::SQLITE && !base::utf8_valid(sql)) [[unlikely]] {
        result_t result;
        set_result_error(result, 0, SQL_NOT_UTF8_ERROR);
        result.not_sent = true;
        return result;
    }
    switch (protocol) {
        case protocol_t::SQLITE:  // a file's rows end: no bound
            return sqlite_raw_query(connection, sql, row_limit, progress, more, result_limit);
        case protocol_t::POSTGRES:
            return postgres_raw_query(connection, sql, row_limit, progress, more, result_limit, row_bound);
        case protocol_t::MARIADB:
            return mariadb_raw_query(connection, sql, row_limit, progress, more, result_limit, row_bound);
        case protocol_t::MSSQL:
            return mssql_raw_query(connection, sql, row_limit, progress, more, result_limit, row_bound);
    }
    base::fatal("A connection had a protocol outside the protocol list.");
}

result_t drain_results(connection_t& connection) {
    if (protocol_of(connection) != protocol_t::MARIADB) return result_t{};
    result_t result = mariadb_drain_results(connection);
    if (result.session_changed) connection.session.state |= session_state::UNNAMED;
    return result;
}

//============================================================================================
// Predicates
//============================================================================================

bool p_connection_is_open(const connection_t& connection) {
    switch (protocol_of(connection)) {
        case protocol_t::SQLITE:
            return connection.sqlite.database != nullptr;
        case protocol_t::POSTGRES:
            return connection.postgres.socket.handle != NO_SOCKET;
        case protocol_t::MARIADB:
            return connection.mariadb.socket.handle != NO_SOCKET;
        case protocol_t::MSSQL:
            return connection.mssql.socket.handle != NO_SOCKET;
    }
    return false;
}

std::string_view p_connection_closed_because(const connection_t& connection) {
    if (p_connection_is_open(connection)) return {};
    switch (protocol_of(connection)) {
        case protocol_t::SQLITE:
            return {};
        case protocol_t::POSTGRES:
            return connection.postgres.socket.closed_because;
        case protocol_t::MARIADB:
            return connection.mariadb.socket.closed_because;
        case protocol_t::MSSQL:
            return connection.mssql.socket.closed_because;
    }
    return {};
}

const connection_common_t& p_connection_common(const connection_t& connection) {
    static const connection_common_t NOTHING;
    switch (protocol_of(connection)) {
        case protocol_t::SQLITE:
            return connection.sqlite.common;
        case protocol_t::POSTGRES:
            return connection.postgres.common;
        case protocol_t::MARIADB:
            return connection.mariadb.common;
        case protocol_t::MSSQL:
            return connection.mssql.common;
    }
    return NOTHING;
}

transaction_state_t p_transaction_state(const connection_t& connection) {
    if (!p_connection_is_open(connection)) return transaction_state_t::NONE;
    switch (protocol_of(connection)) {
        case protocol_t::SQLITE:
            return connection.sqlite.in_transaction ? transaction_state_t::OPEN : transaction_state_t::NONE;
        case protocol_t::POSTGRES:
            if (connection.postgres.transaction_status == 'T') return transaction_state_t::OPEN;
            if (connection.postgres.transaction_status == 'E') return transaction_state_t::FAILED;
            return transaction_state_t::NONE;
        case protocol_t::MARIADB:
            return (connection.mariadb.server_status & 1) ? transaction_state_t::OPEN : transaction_state_t::NONE;
        case protocol_t::MSSQL:
            return connection.mssql.transaction_id != 0 ? transaction_state_t::OPEN : transaction_state_t::NONE;
    }
    return transaction_state_t::NONE;
}

// MARIADB: the server's autocommit flag (2); MSSQL: IMPLICIT_TRANSACTIONS; SQLite and PostgreSQL
// have no switch of their own.
bool p_autocommit_off(const connection_t& connection) {
    if (!p_connection_is_open(connection)) return false;
    if (protocol_of(connection) == protocol_t::MSSQL) return connection.mssql.implicit_transactions;
    return protocol_of(connection) == protocol_t::MARIADB && !(connection.mariadb.server_status & 2);
}
bool p_session_pooled(const connection_t& connection) {
    return protocol_of(connection) == protocol_t::POSTGRES && connection.postgres.pooled;
}
uint32_t p_session_other_id(const connection_t& connection) {
    return protocol_of(connection) == protocol_t::MARIADB ? connection.mariadb.other_id : 0;
}

std::string_view p_bound_database(const connection_t& connection) {
    const engine_info_t& info = ENGINES[connection.engine];
    if (info.protocol == protocol_t::POSTGRES) return connection.postgres.database;
    if (info.database_binding == 2 && p_connection_is_open(connection)) return info.fixed_database;
    return {};
}

// SQLite has no server to end the session.
bool connection_ended_while_idle(connection_t& connection) {
    if (protocol_of(connection) == protocol_t::POSTGRES) return postgres_ended_while_idle(connection);
    if (protocol_of(connection) == protocol_t::MARIADB) return mariadb_ended_while_idle(connection);
    if (protocol_of(connection) == protocol_t::MSSQL) return mssql_ended_while_idle(connection);
    return false;
}

bool p_loopback_host(std::string_view host) {
    return host == "::1" || host == "localhost" || host == "127.0.0.1";
}

void resolve_column_origins(connection_t& connection, result_t& result) {
    if (protocol_of(connection) == protocol_t::POSTGRES && p_connection_is_open(connection))
        postgres_resolve_column_origins(connection, result);
}
void resolve_column_origins(connection_t& connection, std::span<result_t* const> results) {
    if (protocol_of(connection) == protocol_t::POSTGRES && p_connection_is_open(connection))
        postgres_resolve_column_origins(connection, results);
}

//============================================================================================
// Cancelling
//============================================================================================

// Attention belongs to SQL Server; the other engines cancel otherwise.
bool send_attention(connection_t& connection) {
    return protocol_of(connection) == protocol_t::MSSQL && mssql_send_attention(connection);
}
void drain_attention(connection_t& connection) {
    if (protocol_of(connection) == protocol_t::MSSQL) mssql_drain_attention(connection);
}
int64_t p_attention_count(const connection_t& connection) {
    return protocol_of(connection) == protocol_t::MSSQL ? connection.mssql.cancel_acknowledgements : 0;
}
void reset_attention_count(connection_t& connection) {
    if (protocol_of(connection) == protocol_t::MSSQL) connection.mssql.cancel_acknowledgements = 0;
}
int32_t p_cancellation_secret(const connection_t& connection) {
    return protocol_of(connection) == protocol_t::POSTGRES ? connection.postgres.cancel_secret : 0;
}

void interrupt_query(connection_t& connection) {
    if (protocol_of(connection) == protocol_t::SQLITE) sqlite_interrupt(connection);
}

void interrupt_request(connection_t& connection) {
    if (protocol_of(connection) == protocol_t::SQLITE) sqlite_interrupt_request(connection);
}

void forget_request_interrupt(connection_t& connection) {
    if (protocol_of(connection) == protocol_t::SQLITE) connection.sqlite.interrupt_pending.store(false);
}

namespace {
std::atomic<double> cancel_seconds{CANCEL_SECONDS};
}  // namespace

void p_set_cancel_seconds(double seconds) {
    cancel_seconds = seconds;
}

double p_cancel_seconds() {
    return cancel_seconds.load();
}

connect_status_t kill_query(engine_t engine, const connection_target_t& target, uint32_t session_id, int32_t secret,
                            std::string_view session_start, socket_interrupt_t* interrupt) {
    protocol_t protocol = ENGINES[engine].protocol;
    double seconds = p_cancel_seconds();
    int64_t deadline = base::monotonic_ns() + (int64_t)(seconds * 1e9);
    connect_status_t status;
    switch (protocol) {
        case protocol_t::POSTGRES:
            status = postgres_kill_query(target, session_id, secret, interrupt, deadline);
            break;
        case protocol_t::MARIADB: {
            mariadb_kill_t kill = mariadb_kill_query(engine, target, session_id, session_start, interrupt, deadline);
            status = {kill.ok, kill.error};
            break;
        }
        case protocol_t::MSSQL:
        case protocol_t::SQLITE:
            return {false, "this engine's cancel does not go over a connection of its own"};
        default:
            base::fatal("An engine had a protocol outside the protocol list.");
    }
    if (!status.ok && base::monotonic_ns() >= deadline)
        status.error =
            base::message("the server did not answer the cancel within % seconds", (int64_t)std::ceil(seconds));
    return status;
}

}  // namespace zevod
