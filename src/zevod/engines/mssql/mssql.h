// The SQL Server engine's adapter layer: what the connection core switches to for the MSSQL
// protocol. `mssql_t` is the protocol state inside `connection_t`; the operations here log in
// (then read the session's option bits and when it began), run batches, cancel with an attention
// message on the same connection, and answer the session bookkeeping's questions. The wire
// protocol (TDS 7.4) is in mssql_protocol.{h,cpp}; the statement follower in mssql_follow.cpp.
//
// Threads: an mssql_t belongs to the worker thread that owns its connection. The one exception
// is mssql_send_attention, called from the UI thread while the worker may be inside a batch: it
// writes under `write_lock` (which the worker holds for its own writes and for closing), or with
// TLS only raises the socket's urgent-record counter.
#pragma once

#include <cstdint>
#include <mutex>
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

inline constexpr uint32_t MSSQL_PACKET_SIZE = 4096;  // until the server says otherwise

struct mssql_t {
    connection_common_t common;  // session_id: the SPID the login reply carried
    socket_t socket;
    int64_t cancel_acknowledgements = 0;  // attention acknowledgements received
    uint64_t transaction_id = 0;          // the server's transaction descriptor; 0 outside one
    bool implicit_transactions = false;   // the session runs with IMPLICIT_TRANSACTIONS on
    uint32_t login_options = 0;           // @@OPTIONS as the session began
    std::mutex write_lock;                // serialises socket writes with mssql_send_attention
    byte_buffer_t message;                // the receive buffer, released after each query
    byte_buffer_t outgoing;               // the send buffer
    uint32_t packet_size = MSSQL_PACKET_SIZE;
    uint32_t collation_code_page = 0;  // of the database's default collation; 0 when unknown
    std::string database;              // the current database as the server reported it
};

// Connects and logs in (to `database` when not empty), then reads @@OPTIONS and when the session
// began. Gives ok; the error is in mssql.common.error.
bool mssql_connect(connection_t& connection, const connection_target_t& target, std::string_view database,
                   std::string_view application_name, socket_interrupt_t* interrupt);
// Closes the socket (under the write lock); the state's texts stay.
void mssql_close_connection(connection_t& connection);
// Closes, frees and resets the state to its defaults.
void mssql_free_connection(connection_t& connection);
// Runs the text as one batch. Earlier result sets go through next_result_set into `more` (may be
// null); the last one is returned.
// `row_bound` as for raw_query.
result_t mssql_raw_query(connection_t& connection, std::string_view sql, int64_t row_limit, query_progress_t* progress,
                         std::vector<result_t>* more, int64_t result_limit, int64_t row_bound = 0);
// The socket closed or data is waiting while nothing was asked; never blocks.
bool mssql_ended_while_idle(connection_t& connection);
// From the UI thread: with TLS, asks for the prepared attention record (false when none is
// prepared); without, writes the attention packet at once. Gives whether the cancel went on its way.
bool mssql_send_attention(connection_t& connection);
// On the worker thread: reads one more reply and drops it, counting attention acknowledgements;
// closes the socket when it cannot be read.
void mssql_drain_attention(connection_t& connection);
// The row's own rules: SQL Server's lexical rules do not depend on session settings here.
sql_rules_t mssql_p_session_sql_rules(const connection_t& connection);

}  // namespace zevod
