// Session bookkeeping (see session.h). Sections:
//   1. query and what it does with the engine's answer
//   2. what the session holds, and its words
//   3. following statements: the shared follow operations
//   4. session operations: the start query, ending a session, read-only mode, warnings
//
// The engine-specific parts are reached by a switch on the protocol. The network engines'
// followers and their session rules join the arms marked below as those engines are built.
#include "zevod/session.h"

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "zevod/dialect_transactions.h"
#include "zevod/engines/mariadb/mariadb_follow.h"
#include "zevod/engines/mssql/mssql_follow.h"
#include "zevod/engines/postgres/postgres.h"
#include "zevod/engines/postgres/postgres_follow.h"
#include "zevod/engines/sqlite/sqlite_follow.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"

namespace zevod {

static protocol_t protocol_of(const connection_t& connection) {
    return ENGINES[connection.engine].protocol;
}

//============================================================================================
// 1. query
//============================================================================================

result_t query(connection_t& connection, std::string_view sql, int64_t row_limit, query_progress_t* progress,
               std::vector<result_t>* more, int64_t result_limit) {
    session_state_t state_before = p_session_state(connection);
    sql_rules_t rules = p_session_sql_rules(connection);
    bool was_open = p_transaction_state(connection) != transaction_state_t::NONE;  // FAILED counts as open
    result_t result = raw_query(connection, sql, row_limit, progress, more, result_limit);
    keep_session_after(connection, sql, state_before, rules, was_open, result, more);
    return result;
}

void keep_session_after(connection_t& connection, std::string_view sql, session_state_t state_before,
                        const sql_rules_t& rules, bool transaction_was_open, result_t& result,
                        const std::vector<result_t>* more) {
    // Only the part of the text that reached the server can have done anything; a count the
    // engine could not give (-1) or one past the text means all of it.
    std::string_view reached = sql;
    if (result.sql_reached >= 0 && result.sql_reached <= (int64_t)sql.size())
        reached = sql.substr(0, (size_t)result.sql_reached);

    if (result.outcome_unknown) result.may_have_committed = may_commit(connection.engine, reached, rules);

    // A text refused before it was sent (one that isn't UTF-8) leaves the connection and its session
    // as they were: only a closed connection lost them.
    if (result.not_sent && !p_connection_is_open(connection))
        set_session_lost(result, state_before, connection_end_text(connection, result.error));
    if (result.not_sent || result.session_lost || result.transaction_lost) return;

    // Result sets still pending on a MariaDB connection may hold an error not read yet.
    bool took_effect = result.kind != result_kind_t::ERROR &&
                       (!result.has_more_results || !ENGINES[connection.engine].pending_result_sets);
    if (more) {
        for (const result_t& earlier : *more)
            if (earlier.kind == result_kind_t::ERROR) took_effect = false;
    }
    bool recognised = follow_session_statements(connection, reached, rules, transaction_was_open, took_effect);
    // The server said something changed that no follower could name.
    if (result.session_changed && !recognised) connection.session.state |= session_state::UNNAMED;
    if (p_transaction_state(connection) == transaction_state_t::NONE) {
        connection.session.state |= connection.session.pending;
        connection.session.pending = 0;
    }
}

//============================================================================================
// 2. What the session holds
//============================================================================================

session_state_t p_session_state(const connection_t& connection) {
    const session_track_t& session = connection.session;
    session_state_t state = session.state | session.pending;
    if (!session.temp_tables.empty() || session.unnamed_temp) state |= session_state::TEMP_TABLES;
    if (!session.switched.empty()) state |= session_state::SETTINGS;
    // Reported server settings that differ from their login values count as settings too.
    if (protocol_of(connection) == protocol_t::POSTGRES && postgres_p_settings_changed(connection))
        state |= session_state::SETTINGS;
    return state;
}

bool p_session_has_state(const connection_t& connection) {
    return p_session_state(connection) != 0;
}

std::string session_state_text(session_state_t state) {
    // clang-format off
    struct state_word_t { session_state_t flags; std::string_view word; };
    static constexpr state_word_t WORDS[] = {
        // flags                                                   word
        {session_state::TEMP_TABLES,                               "temporary tables"},
        {session_state::SETTINGS,                                  "settings"},
        {session_state::VARIABLES,                                 "variables"},
        {session_state::PREPARED,                                  "prepared statements"},
        {session_state::CURSORS,                                   "cursors"},
        {session_state::TABLE_LOCKS | session_state::NAMED_LOCKS,  "locks"},
        {session_state::LISTENING,                                 "LISTEN channels"},
        {session_state::IDENTITY,                                  "role"},
    };
    // clang-format on
    std::vector<std::string_view> words;
    for (const state_word_t& row : WORDS)
        if (state & row.flags) words.push_back(row.word);
    if (words.empty()) return "temporary tables, settings and variables";
    std::string text;
    for (size_t i = 0; i < words.size(); i++) {
        if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text;
}

void set_session_lost(result_t& result, session_state_t state, std::string_view message) {
    if (state == 0) return;
    result.not_sent = false;  // a new session would run it without what the old one held
    result.session_lost = true;
    set_result_error(result, result.error_code,
                     base::message("%, and the session's % with it: the statement was not sent, as a new session "
                                   "would run it without them.",
                                   message, session_state_text(state)));
}

std::string connection_end_text(const connection_t& connection, std::string_view detail) {
    std::string_view cause = p_connection_closed_because(connection);
    if (!cause.empty()) return base::message("The connection was closed because %", cause);
    if (detail.empty()) return "The connection was lost";
    return base::message("The connection was lost (%)", detail);
}

void forget_session_state(connection_t& connection) {
    free_session_track(connection.session);
    if (protocol_of(connection) == protocol_t::POSTGRES) postgres_forget_session_state(connection);
}

sql_rules_t p_session_sql_rules(const connection_t& connection) {
    switch (protocol_of(connection)) {
        case protocol_t::SQLITE:
            return sqlite_p_session_sql_rules(connection);
        case protocol_t::POSTGRES:
            return postgres_p_session_sql_rules(connection);
        case protocol_t::MARIADB:
            return mariadb_p_session_sql_rules(connection);
        case protocol_t::MSSQL:
            return mssql_p_session_sql_rules(connection);
    }
    base::fatal("A connection had a protocol outside the protocol list.");
}

joined_inserts_t joined_inserts(const connection_t& connection) {
    // PostgreSQL converts each row of an INSERT's VALUES to the columns' types, and SQLite applies
    // each column's affinity to each row: a row fails or passes joined as it would alone.
    if (protocol_of(connection) == protocol_t::MARIADB) return mariadb_joined_inserts(connection);
    return {};
}

//============================================================================================
// 3. Following statements
//============================================================================================

// Runs the engine's follower on one statement.
static void follow_engine_statement(statement_follow_t& follow) {
    switch (protocol_of(*follow.connection)) {
        case protocol_t::SQLITE:
            sqlite_follow_statement(follow);
            return;
        case protocol_t::MARIADB:
            mariadb_follow_statement(follow);
            return;
        case protocol_t::POSTGRES:
            postgres_follow_statement(follow);
            return;
        case protocol_t::MSSQL:
            mssql_follow_statement(follow);
            return;
    }
    base::fatal("A connection had a protocol outside the protocol list.");
}

bool follow_session_statements(connection_t& connection, std::string_view sql, const sql_rules_t& rules,
                               bool transaction_was_open, bool took_effect) {
    statement_follow_t follow;
    follow.connection = &connection;
    follow.session = &connection.session;
    follow.rules = rules;
    follow.took_effect = took_effect;
    follow.in_transaction = transaction_was_open;
    std::span<const session_state_word_t> words = ENGINES[connection.engine].session_state_words;
    for (std::string_view statement : split_sql(sql, rules, true)) {
        follow.statement = statement;
        sql_code_tokens_t code = sql_code_tokens(statement, rules);
        follow.token_texts = std::move(code.texts);
        follow.token_kinds = std::move(code.kinds);
        // A call anywhere in the statement counts, so a function called inside a SELECT is seen.
        for (int64_t i = 0; i < (int64_t)follow.token_texts.size(); i++) {
            if (follow.token_kinds[(size_t)i] != sql_token_kind_t::WORD) continue;
            for (const session_state_word_t& row : words) {
                if (!follow_word(follow, i, row.word)) continue;
                if (row.clears)
                    follow_clears(follow, row.state);
                else
                    follow_gives(follow, row.state);
            }
        }
        follow_engine_statement(follow);
    }
    return follow.changed;
}

static bool p_inside(const statement_follow_t& follow, int64_t index) {
    return index >= 0 && index < (int64_t)follow.token_texts.size();
}

bool follow_word(const statement_follow_t& follow, int64_t index, std::string_view word) {
    return p_inside(follow, index) && follow.token_kinds[(size_t)index] == sql_token_kind_t::WORD &&
           p_equal_ignore_case(follow.token_texts[(size_t)index], word);
}

bool follow_punctuation(const statement_follow_t& follow, int64_t index, std::string_view text) {
    return p_inside(follow, index) && follow.token_kinds[(size_t)index] == sql_token_kind_t::PUNCTUATION &&
           follow.token_texts[(size_t)index] == text;
}

void follow_gives(statement_follow_t& follow, session_state_t flags) {
    follow.session->state |= flags;
    follow.changed = true;
}

void follow_clears(statement_follow_t& follow, session_state_t flags) {
    follow.changed = true;
    if (follow.took_effect) follow.session->state &= (session_state_t)~flags;
}

int64_t follow_first_word(const statement_follow_t& follow) {
    int64_t i = 0;
    while (follow_punctuation(follow, i, "(")) i++;
    return i;
}

bool follow_sets_role(const statement_follow_t& follow, int64_t index) {
    if (follow_word(follow, index, "ROLE")) return true;
    return follow_word(follow, index, "SESSION") &&
           (follow_word(follow, index + 1, "AUTHORIZATION") || follow_word(follow, index + 1, "ROLE"));
}

void follow_statement_words(statement_follow_t& follow, int64_t i) {
    if (follow_word(follow, i, "PREPARE") && !follow_word(follow, i + 1, "TRANSACTION"))
        follow_gives(follow, session_state::PREPARED);
    // A routine may change the session in ways that cannot be named.
    if (follow_word(follow, i, "CALL") || follow_word(follow, i, "EXECUTE"))
        follow_gives(follow, session_state::UNNAMED);
    if (follow_word(follow, i, "CREATE")) {
        int64_t p = i + 1;
        if (follow_word(follow, i + 1, "OR") && follow_word(follow, i + 2, "REPLACE")) p = i + 3;
        if (follow_word(follow, p, "GLOBAL") || follow_word(follow, p, "LOCAL")) p++;
        if (follow_word(follow, p, "TEMP") || follow_word(follow, p, "TEMPORARY")) {
            int64_t table = -1;
            if (follow_word(follow, p + 1, "TABLE"))
                table = p + 1;
            else if (follow_word(follow, p + 1, "UNLOGGED") && follow_word(follow, p + 2, "TABLE"))
                table = p + 2;
            if (table >= 0) {
                int64_t at = table + 1;
                if (follow_word(follow, at, "IF") && follow_word(follow, at + 1, "NOT") &&
                    follow_word(follow, at + 2, "EXISTS"))
                    at += 3;
                follow_made(follow, follow_temp_name(follow, at).name);
            } else {
                follow_made(follow, "");  // a temporary view, sequence or the like
            }
        }
    }
    if (follow_word(follow, i, "DROP")) {
        if (follow_word(follow, i + 1, "TABLE"))
            follow_dropped(follow, i + 2);
        else if (follow_word(follow, i + 1, "TEMPORARY") && follow_word(follow, i + 2, "TABLE"))
            follow_dropped(follow, i + 3);
    }
}

void follow_made(statement_follow_t& follow, std::string_view name) {
    follow.changed = true;
    if (name.empty())
        follow.session->unnamed_temp = true;
    else
        follow.session->temp_tables.emplace_back(name);
}

void follow_dropped(statement_follow_t& follow, int64_t i) {
    follow.changed = true;
    if (follow_word(follow, i, "IF") && follow_word(follow, i + 1, "EXISTS")) i += 2;
    std::vector<std::string>& tables = follow.session->temp_tables;
    while (p_inside(follow, i)) {
        follow_name_t read = follow_temp_name(follow, i);
        if (follow.took_effect && !read.name.empty()) {
            for (size_t k = 0; k < tables.size();) {
                bool same =
                    follow.rules.folds_bare_names ? tables[k] == read.name : p_equal_ignore_case(tables[k], read.name);
                if (!same) {
                    k++;
                    continue;
                }
                // The last entry takes the removed one's place; the order is not kept.
                if (k + 1 != tables.size()) tables[k] = std::move(tables.back());
                tables.pop_back();
            }
        }
        if (!follow_punctuation(follow, read.next, ",")) break;
        i = read.next + 1;
    }
}

follow_name_t follow_temp_name(const statement_follow_t& follow, int64_t i) {
    int64_t hashes = 0;
    int64_t p = i;
    while (follow_punctuation(follow, p, "#")) p++, hashes++;
    follow_name_t read;
    read.next = p + 1;
    if (!p_inside(follow, p)) return read;
    sql_token_kind_t kind = follow.token_kinds[(size_t)p];
    if (kind != sql_token_kind_t::WORD && kind != sql_token_kind_t::NAME) return read;
    if (follow_punctuation(follow, p + 1, ".")) return read;  // a qualified name
    std::string_view token = follow.token_texts[(size_t)p];
    std::string bare = kind == sql_token_kind_t::WORD && follow.rules.folds_bare_names ? lowercase_text(token)
                                                                                       : unquote_sql_name(token, kind);
    // SQL Server's local and global temporary names keep their prefix.
    read.name = hashes == 0 ? std::move(bare) : (hashes == 1 ? "#" : "##") + bare;
    return read;
}

//============================================================================================
// 4. Session operations
//============================================================================================

std::string session_start_sql(engine_t engine, uint32_t number) {
    std::string_view pattern = ENGINES[engine].session_start_sql;
    if (pattern.empty()) return {};
    return base::message(pattern, number);
}

// An ERROR result of the client's own (code 0).
static result_t client_error(int64_t code, std::string text) {
    result_t result;
    set_result_error(result, code, text);
    return result;
}

static result_t session_end_answer(bool ended, uint32_t number) {
    result_t result;
    result.kind = result_kind_t::OK;
    result.affected_rows = ended ? 1 : 0;
    result.message = ended ? base::message("Session % was ended.", number)
                           : base::message("There was no session %: it had ended.", number);
    return result;
}

static std::string first_cell(const result_t& result) {
    cell_value_t cell = read_result_cell(result, 0, 0);
    return cell.is_null ? std::string() : std::string(cell.text);
}

result_t end_session(connection_t& connection, uint32_t number, std::string_view session_start,
                     std::string_view start_failure) {
    const engine_info_t& info = ENGINES[connection.engine];
    if (p_connection_is_open(connection) && number == p_connection_common(connection).session_id)
        return client_error(0, base::message("Session % is this connection's own.", number));
    if (session_start.empty()) {
        std::string_view why = start_failure.empty() ? std::string_view("no reply said") : start_failure;
        return client_error(
            0, base::message(
                   "When session % began wasn't read (%), so it can't be told from a later one given its number.",
                   number, why));
    }
    if (info.end_session_checks_start) {
        // The end statement can't check the start itself: read it first, and end nothing when
        // the number now belongs to a later session or to none.
        result_t check = query(connection, session_start_sql(connection.engine, number), 0, nullptr, nullptr, 0);
        if (check.kind == result_kind_t::ERROR)
            return client_error(
                check.error_code,
                base::message("Whether session % is the one that began then couldn't be read (%), so it "
                              "wasn't ended.",
                              number, check.error));
        if (!(check.kind == result_kind_t::ROWS && check.row_count == 1 && !check.columns.empty() &&
              !read_result_cell(check, 0, 0).is_null && first_cell(check) == session_start))
            return session_end_answer(false, number);
        // A killed session stays listed while the server rolls its work back, and a second KILL
        // of it succeeds: it had ended all the same (a query's kill leaves it listed as running).
        if (check.columns.size() >= 3 && read_result_cell(check, 0, 2).text == "1")
            return session_end_answer(false, number);
    }

    std::vector<result_t> results;
    std::string sql = end_session_sql(connection.engine, (int32_t)number, session_start);
    result_t last = query(connection, sql, 0, nullptr, &results, 0);  // earlier sets go into `results`
    results.push_back(std::move(last));

    bool ended = false;
    for (result_t& result : results) {
        if (result.kind == result_kind_t::ERROR) {
            bool no_such_session =
                !info.unknown_thread_sqlstate.empty()
                    ? result.error_state == info.unknown_thread_sqlstate
                    : info.unknown_thread_error != 0 && result.error_code == info.unknown_thread_error;
            if (no_such_session) continue;
            return std::move(result);
        }
        if (info.end_session_checks_start) {
            ended = result.kind == result_kind_t::OK;
        } else if (result.kind == result_kind_t::ROWS && result.row_count == 1 && !result.columns.empty()) {
            std::string answer = first_cell(result);
            if (answer == "-1")
                return client_error(0, base::message("This login can't see other sessions (%), so whether session % "
                                                     "still runs is unknown.",
                                                     info.activity_privilege_note, number));
            ended = answer == "1";
        }
    }
    return session_end_answer(ended, number);
}

result_t set_session_writes(connection_t& connection, bool writes_allowed) {
    const engine_info_t& info = ENGINES[connection.engine];
    std::string_view sql = writes_allowed ? info.read_only_off_sql : info.read_only_on_sql;
    if (sql.empty()) return result_t{};
    return raw_query(connection, sql, 0, nullptr, nullptr, 0);
}

result_t read_warnings(connection_t& connection) {
    std::string_view sql = ENGINES[connection.engine].warnings_sql;
    if (sql.empty()) return result_t{};
    return raw_query(connection, sql, 0, nullptr, nullptr, 0);
}

}  // namespace zevod
