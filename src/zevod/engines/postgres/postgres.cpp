// The PostgreSQL engine's adapter layer (see postgres.h): what the connection core calls for the
// POSTGRES protocol, built on the wire protocol of postgres_protocol.cpp and postgres_login.cpp.
#include "zevod/engines/postgres/postgres.h"

#include "base/message.h"
#include "zevod/connection.h"
#include "zevod/engines/postgres/postgres_protocol.h"
#include "zevod/sql_stream.h"

namespace zevod {

// When the session began (as the end-session statement compares it), the level of messages the
// server sends this client, and the backend that runs it, which differs from the cancel key's
// process id when a pooler stands between.
static constexpr std::string_view SESSION_START_SQL =
    "SELECT extract(epoch FROM backend_start)::text, current_setting('client_min_messages'), pid "
    "FROM pg_stat_activity WHERE pid = pg_backend_pid()";

static void close_postgres_socket(socket_t& socket);

bool postgres_connect(connection_t& connection, const connection_target_t& target, std::string_view database,
                      std::string_view application_name, socket_interrupt_t* interrupt) {
    postgres_t& postgres = connection.postgres;
    postgres.pooled = false;
    postgres.common.session_start.clear();
    postgres.common.session_start_failure.clear();
    postgres_login_result_t login;
    if (!database.empty()) {
        login = connect_postgres(postgres, target, database, application_name, interrupt);
    } else {
        login = connect_postgres(postgres, target, "postgres", application_name, interrupt);
        if (!login.ok && login.sqlstate == "3D000")
            login = connect_postgres(postgres, target, target.user, application_name, interrupt);
    }
    if (!login.ok) return false;

    // Every reply counts the settings the session holds: settings the server sent at the login
    // that leave a reply no room in its memory budget end the connection here, saying so.
    result_t room;
    if (!result_has_room(room, postgres_settings_bytes(postgres))) {
        close_postgres_socket(postgres.socket);
        replace_owned_string(postgres.common.error,
                             "the settings the server sent at the login take more memory than one reply may hold, "
                             "so the connection was closed");
        return false;
    }
    result_t start = run_postgres_query(postgres, SESSION_START_SQL, false, 0, nullptr, nullptr, 0);
    if (postgres.socket.handle == NO_SOCKET) {
        replace_owned_string(postgres.common.error, "the connection was lost");
        return false;
    }
    if (start.kind == result_kind_t::ERROR) {
        replace_owned_string(postgres.common.session_start_failure, start.error);
    } else if (start.row_count != 1 || start.columns.size() != 3 || read_result_cell(start, 0, 0).is_null) {
        replace_owned_string(postgres.common.session_start_failure, "pg_stat_activity doesn't list the session");
    } else {
        replace_owned_string(postgres.common.session_start, read_result_cell(start, 0, 0).text);
        postgres.pooled = read_result_cell(start, 0, 2).text != base::message("%", postgres.common.session_id);
    }
    return true;
}

// Closes the socket of a session that is logged in and still sound with Terminate first, so the
// server ends it as a clean close. Nothing is read back.
static void close_postgres_socket(socket_t& socket) {
    if (socket.handle != NO_SOCKET && !socket.logging_in && !socket.lost && !socket.timed_out) {
        byte_buffer_t goodbye;
        finish_postgres_message(goodbye, begin_postgres_message(goodbye, 'X'));
        (void)write_socket_bytes(socket, goodbye.data, goodbye.count);
    }
    close_socket(socket);
}

void postgres_close_connection(connection_t& connection) {
    close_postgres_socket(connection.postgres.socket);
}

void postgres_free_connection(connection_t& connection) {
    postgres_t& postgres = connection.postgres;
    close_postgres_socket(postgres.socket);
    postgres.socket.interrupt = nullptr;
    postgres.socket.timed_out = postgres.socket.lost = false;
    postgres.socket.sent = 0;
    free_connection_common(postgres.common);
    postgres.database = std::string();
    postgres.pooled = false;
    postgres.cancel_secret = 0;
    postgres.transaction_status = 'I';
    postgres.standard_strings = true;
    postgres.settings = std::vector<postgres_setting_t>();
    postgres.setting_places = {};
    postgres.message = byte_buffer_t();
    postgres.outgoing = byte_buffer_t();
}

result_t postgres_raw_query(connection_t& connection, std::string_view sql, int64_t row_limit,
                            query_progress_t* progress, std::vector<result_t>* more, int64_t result_limit,
                            int64_t row_bound) {
    postgres_t& postgres = connection.postgres;
    sql_rules_t rules = postgres_p_session_sql_rules(connection);
    std::vector<std::string_view> statements = split_sql(sql, rules, true);
    // One statement under a row limit goes through the extended protocol so that the server
    // stops after the rows that are kept; anything else is one simple query.
    bool extended = row_limit > 0 && statements.size() == 1;
    return run_postgres_query(postgres, sql, extended, row_limit, progress, more, result_limit, row_bound);
}

bool postgres_ended_while_idle(connection_t& connection) {
    socket_t& socket = connection.postgres.socket;
    if (socket.handle == NO_SOCKET) return true;
    socket_waiting_t waiting = socket_waiting(socket);
    if (waiting.state == socket_waiting_state_t::CLOSED) return true;
    // Without TLS the first waiting byte is a message type: 'E' is the error a server sends
    // before it ends a session. Over TLS it is record framing and tells nothing.
    return waiting.state == socket_waiting_state_t::DATA && !socket.tls.context_handle && waiting.byte == 'E';
}

connect_status_t postgres_kill_query(const connection_target_t& target, uint32_t process_id, int32_t secret,
                                     socket_interrupt_t* interrupt, int64_t deadline_ns) {
    socket_t socket;
    socket.interrupt = interrupt;
    socket.deadline_ns = deadline_ns;
    socket_status_t opened = open_socket(socket, target.host, target.port);
    if (!opened.ok) return {false, opened.error};
    if (target.tls) {
        std::string failure = start_postgres_tls(socket, target);
        if (!failure.empty()) return {false, failure};
    }
    byte_buffer_t request;
    int64_t start = begin_postgres_message(request, 0);
    append_be32(request, (uint32_t)POSTGRES_CANCEL_REQUEST);
    append_be32(request, process_id);
    append_be32(request, (uint32_t)secret);
    finish_postgres_message(request, start);
    if (!write_socket_bytes(socket, request.data, request.count)) return {false, "could not send the cancel request"};
    // The server answers nothing and closes the connection once it has taken the request; one that
    // keeps it open past the deadline did not say it took it.
    uint8_t ignored;
    bool answered = read_socket_bytes(socket, &ignored, 1) || !socket.timed_out;
    close_socket(socket);
    if (!answered) return {false, "the server did not answer the cancel request"};
    return {true, ""};
}

sql_rules_t postgres_p_session_sql_rules(const connection_t& connection) {
    sql_rules_t rules = ENGINES[engine_t::POSTGRES].rules;
    rules.backslash_escapes = !connection.postgres.standard_strings;
    rules.string_escape_setting = false;
    return rules;
}

bool postgres_p_settings_changed(const connection_t& connection) {
    for (const postgres_setting_t& setting : connection.postgres.settings)
        if (setting.name != "in_hot_standby" && setting.value != setting.start) return true;
    return false;
}

void postgres_forget_session_state(connection_t& connection) {
    for (postgres_setting_t& setting : connection.postgres.settings) replace_owned_string(setting.start, setting.value);
}

}  // namespace zevod
