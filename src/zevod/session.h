// Session bookkeeping: `query`, the session-keeping wrapper of raw_query, follows every statement a
// connection runs and keeps in `connection.session` what the server session holds that a new
// session would not have (temporary tables, settings, variables, prepared statements, cursors,
// locks, LISTEN channels, a changed role). When the connection is lost, the worker asks
// p_session_state before it opens a new one, and a statement that was not sent on a session that
// held such state comes back as a lost session instead of being sent again without it.
//
// Also here: the follow operations that the engines' statement followers are made of, the words
// for a session's state in messages, and four session operations (the session-start query,
// ending another session only while it is still the one that began then, read-only mode and
// warnings).
//
// Callers: the worker (every statement of a request, reconnects, end-session requests), the
// activity watcher and the engines' definition readers (query), the query sessions and the main
// window (session_state_text). Everything runs on the thread that owns the connection, except
// session_state_text, a pure function also called on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/connection.h"
#include "zevod/engine.h"
#include "zevod/result.h"
#include "zevod/sql_text.h"

namespace zevod {

// One executed statement handed to the engines' followers. Texts are views into the executed SQL;
// only names stored into session.temp_tables are copied.
struct statement_follow_t {
    connection_t* connection = nullptr;
    session_track_t* session = nullptr;  // &connection->session
    sql_rules_t rules;                   // the live session's lexical rules
    bool took_effect = false;            // the statement (and the text it came in) finished without error
    bool in_transaction = false;         // a transaction is open here; followers update it
    bool changed = false;                // a follower recognised something that changes session state
    std::string_view statement;
    std::vector<std::string_view> token_texts;  // code tokens (no blanks, no comments)
    std::vector<sql_token_kind_t> token_kinds;  // one per text
};

//============================================================================================
// Running statements
//============================================================================================

// raw_query with the session bookkeeping: an unknown outcome gets may_have_committed from the
// text that reached the server, a statement not sent on a session that held state becomes a lost
// session, and anything else is followed.
result_t query(connection_t& connection, std::string_view sql, int64_t row_limit, query_progress_t* progress,
               std::vector<result_t>* more, int64_t result_limit);

// What query does with raw_query's result (its steps after the engine has answered), given what
// was read before the text ran: the session's state, the rules and whether a transaction was
// open. `more` is the list raw_query filled (may be null).
void keep_session_after(connection_t& connection, std::string_view sql, session_state_t state_before,
                        const sql_rules_t& rules, bool transaction_was_open, result_t& result,
                        const std::vector<result_t>* more);

//============================================================================================
// What the session holds
//============================================================================================

// What the session holds, pending flags included.
session_state_t p_session_state(const connection_t& connection);
bool p_session_has_state(const connection_t& connection);
// The words for the flags ("temporary tables, settings and locks"); the generic words when only
// UNNAMED is set.
std::string session_state_text(session_state_t state);
// Marks a not-sent result as a lost session when the state is not empty; else leaves it alone.
void set_session_lost(result_t& result, session_state_t state, std::string_view message);
// How a statement that found the connection closed names its end, `detail` (when not empty) in
// parentheses: "The connection was lost", or, when this client closed it, "The connection was
// closed because <its cause>" (the result's budget, the user's stop).
std::string connection_end_text(const connection_t& connection, std::string_view detail);
// The session counts as holding nothing from now on (after each login and the worker's set-up).
void forget_session_state(connection_t& connection);
// The lexical rules of the live session.
sql_rules_t p_session_sql_rules(const connection_t& connection);
// Whether a script may send single-row INSERTs of one head joined into one multi-row INSERT on the
// live session, which must then refuse each row as that row's own INSERT would; `prefix` goes in
// front of the joined statement.
joined_inserts_t joined_inserts(const connection_t& connection);

//============================================================================================
// Following statements
//============================================================================================

// Follows each statement of the text in order (the engine's session-state words, then its
// follower). Gives whether something changing session state was recognised.
bool follow_session_statements(connection_t& connection, std::string_view sql, const sql_rules_t& rules,
                               bool transaction_was_open, bool took_effect);

// The pieces the engines' followers are made of. Indices outside the token list match nothing.
bool follow_word(const statement_follow_t& follow, int64_t index, std::string_view word);
bool follow_punctuation(const statement_follow_t& follow, int64_t index, std::string_view text);
// Giving state does not depend on took_effect; taking it away does. Both set `changed`.
void follow_gives(statement_follow_t& follow, session_state_t flags);
void follow_clears(statement_follow_t& follow, session_state_t flags);
// The first token that is not an opening parenthesis (the token count when there is none).
int64_t follow_first_word(const statement_follow_t& follow);
// ROLE, SESSION AUTHORIZATION or SESSION ROLE at the index.
bool follow_sets_role(const statement_follow_t& follow, int64_t index);
// The words all engines share: PREPARE, CALL, EXECUTE, CREATE ... TEMPORARY, DROP TABLE.
void follow_statement_words(statement_follow_t& follow, int64_t index);
// Records a created temporary table; an empty name is an unnamed temporary object.
void follow_made(statement_follow_t& follow, std::string_view name);
// From the index after DROP [TEMPORARY] TABLE: removes the dropped temporary tables.
void follow_dropped(statement_follow_t& follow, int64_t index);
// The temporary table name at the index ("#" prefixes kept), empty for a qualified name or none,
// and the index after it.
struct follow_name_t {
    std::string name;
    int64_t next = 0;
};
follow_name_t follow_temp_name(const statement_follow_t& follow, int64_t index);

//============================================================================================
// Session operations
//============================================================================================

// The engine's query for when session `number` began; empty for engines without one.
std::string session_start_sql(engine_t engine, uint32_t number);
// Ends session `number` of the same server, only while it is still the one that began at
// `session_start`; `start_failure` says why that text is missing when it is.
result_t end_session(connection_t& connection, uint32_t number, std::string_view session_start,
                     std::string_view start_failure);
// Turns the session's read-only mode off (writes allowed) or on; not followed as session state.
result_t set_session_writes(connection_t& connection, bool writes_allowed);
// The last statement's warnings, where the engine has a query for them.
result_t read_warnings(connection_t& connection);

}  // namespace zevod
