// The SQL Server engine's adapter layer (see mssql.h): what the connection core calls for the
// MSSQL protocol, built on the TDS client of mssql_protocol.cpp.
#include "zevod/engines/mssql/mssql.h"

#include "base/message.h"
#include "zevod/connection.h"
#include "zevod/engines/mssql/mssql_protocol.h"

namespace zevod {

// The session's option bits, and when it began in the form the end-session statement compares.
static constexpr std::string_view SESSION_OPTIONS_SQL = "SELECT @@OPTIONS";
static constexpr std::string_view SESSION_START_SQL =
    "SELECT CONVERT(varchar(27), login_time, 121) FROM sys.dm_exec_sessions WHERE session_id = @@SPID";
static constexpr uint32_t OPTION_IMPLICIT_TRANSACTIONS = 2;

bool mssql_connect(connection_t& connection, const connection_target_t& target, std::string_view database,
                   std::string_view application_name, socket_interrupt_t* interrupt) {
    mssql_t& mssql = connection.mssql;
    mssql.common.session_start.clear();
    mssql.common.session_start_failure.clear();
    mssql.implicit_transactions = false;
    mssql.login_options = 0;
    if (!connect_mssql(mssql, target, database, application_name, interrupt)) return false;

    result_t options = run_mssql_batch(mssql, SESSION_OPTIONS_SQL, 0, nullptr, nullptr, 0);
    std::string_view cause;
    if (mssql.socket.handle == NO_SOCKET)
        cause = options.error.empty() ? std::string_view("the connection was lost") : std::string_view(options.error);
    else if (options.kind == result_kind_t::ERROR)
        cause = options.error;
    else if (options.row_count != 1 || options.columns.size() != 1 || read_result_cell(options, 0, 0).is_null)
        cause = "the server gave no option bits";
    if (!cause.empty()) {
        replace_owned_string(
            mssql.common.error,
            base::message("could not read whether the session runs with IMPLICIT_TRANSACTIONS on: %", cause));
        mssql_close_connection(connection);
        return false;
    }
    int64_t bits = 0;
    for (char c : read_result_cell(options, 0, 0).text)
        if (c >= '0' && c <= '9' && bits < (1 << 30)) bits = bits * 10 + (c - '0');
    mssql.login_options = (uint32_t)bits;
    mssql.implicit_transactions = (bits & OPTION_IMPLICIT_TRANSACTIONS) != 0;

    result_t start = run_mssql_batch(mssql, SESSION_START_SQL, 0, nullptr, nullptr, 0);
    if (mssql.socket.handle == NO_SOCKET) {
        replace_owned_string(mssql.common.error, "the connection was lost");
        return false;
    }
    if (start.kind == result_kind_t::ERROR)
        replace_owned_string(mssql.common.session_start_failure, start.error);
    else if (start.row_count != 1 || start.columns.size() != 1 || read_result_cell(start, 0, 0).is_null)
        replace_owned_string(mssql.common.session_start_failure, "sys.dm_exec_sessions doesn't list the session");
    else
        replace_owned_string(mssql.common.session_start, read_result_cell(start, 0, 0).text);
    return true;
}

void mssql_close_connection(connection_t& connection) {
    std::lock_guard<std::mutex> lock(connection.mssql.write_lock);
    close_socket(connection.mssql.socket);
}

void mssql_free_connection(connection_t& connection) {
    mssql_t& mssql = connection.mssql;
    mssql_close_connection(connection);
    mssql.socket.interrupt = nullptr;
    mssql.socket.timed_out = mssql.socket.lost = false;
    mssql.socket.sent = 0;
    free_connection_common(mssql.common);
    mssql.cancel_acknowledgements = 0;
    mssql.transaction_id = 0;
    mssql.implicit_transactions = false;
    mssql.login_options = 0;
    mssql.message = byte_buffer_t();
    mssql.outgoing = byte_buffer_t();
    mssql.packet_size = MSSQL_PACKET_SIZE;
    mssql.collation_code_page = 0;
    mssql.database = std::string();
}

result_t mssql_raw_query(connection_t& connection, std::string_view sql, int64_t row_limit, query_progress_t* progress,
                         std::vector<result_t>* more, int64_t result_limit, int64_t row_bound) {
    return run_mssql_batch(connection.mssql, sql, row_limit, progress, more, result_limit, row_bound);
}

bool mssql_ended_while_idle(connection_t& connection) {
    socket_t& socket = connection.mssql.socket;
    if (socket.handle == NO_SOCKET) return true;
    // Nothing was asked, so anything waiting is the server ending the session.
    return socket_waiting(socket).state != socket_waiting_state_t::NOTHING;
}

bool mssql_send_attention(connection_t& connection) {
    mssql_t& mssql = connection.mssql;
    std::lock_guard<std::mutex> lock(mssql.write_lock);
    socket_t& socket = mssql.socket;
    if (socket.handle == NO_SOCKET) return false;
    if (socket.tls.context_handle) {
        // The worker's thread owns the TLS session: it sends the prepared record while it waits.
        if (socket.tls.urgent_count == 0) return false;
        socket.tls.urgent_wanted++;
        return true;
    }
    static constexpr uint8_t ATTENTION[8] = {tds_packet::ATTENTION, 1, 0, 8, 0, 0, 1, 0};
    // The worker counts what it hears and sends on this socket while it reads: the attention
    // leaves those counts to it.
    return write_socket_bytes_aside(socket, ATTENTION, 8);
}

void mssql_drain_attention(connection_t& connection) {
    mssql_t& mssql = connection.mssql;
    if (mssql.socket.handle == NO_SOCKET) return;
    mssql_reply_t reply;
    reply.mssql = &mssql;
    (void)read_mssql_reply(mssql, reply);  // closes the socket when it cannot be read
}

sql_rules_t mssql_p_session_sql_rules(const connection_t& connection) {
    return ENGINES[connection.engine].rules;
}

}  // namespace zevod
