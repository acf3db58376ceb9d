// The MariaDB and MySQL engine's adapter layer (see mariadb.h). Index:
//   Statements     one text sent as COM_QUERY, its reply decoded packet by packet
//   Connections    connect with the session's set-up, close, free
//   Cancelling     KILL QUERY over a second connection
//   Session rules  the lexical rules of the live session
#include "zevod/engines/mariadb/mariadb.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <initializer_list>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/message.h"
#include "base/utf8.h"
#include "zevod/connection.h"
#include "zevod/dialect.h"
#include "zevod/engines/mariadb/mariadb_protocol.h"
#include "zevod/engines/mariadb/mariadb_set.h"
#include "zevod/engines/mariadb/mariadb_text.h"
#include "zevod/session.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace zevod {

static constexpr uint8_t COM_QUERY = 0x03;
static constexpr uint8_t COM_PING = 0x0E;
static constexpr uint8_t COM_QUIT = 0x01;

// Whether a sql_mode value holds one of the names (servers list a combined mode such as ANSI or
// TRADITIONAL beside the modes it includes, but a name of either kind is enough).
static bool p_mode_holds(std::string_view sql_mode, std::initializer_list<std::string_view> names) {
    size_t at = 0;
    while (at <= sql_mode.size()) {
        size_t end = sql_mode.find(',', at);
        if (end == std::string_view::npos) end = sql_mode.size();
        std::string_view mode = sql_mode.substr(at, end - at);
        for (std::string_view name : names)
            if (base::p_equal_ignore_case(mode, name)) return true;
        at = end + 1;
    }
    return false;
}

// Keeps what the client needs of the session's sql_mode.
static void take_sql_mode(mariadb_t& mariadb, std::string_view sql_mode) {
    mariadb.ansi_quotes = p_mode_holds(sql_mode, {"ANSI_QUOTES", "ANSI"});
    mariadb.strict_all_tables = p_mode_holds(sql_mode, {"STRICT_ALL_TABLES", "TRADITIONAL"});
    mariadb.strict_trans_tables = p_mode_holds(sql_mode, {"STRICT_TRANS_TABLES"});
}

//============================================================================================
// Statements
//============================================================================================

// Whether the statement runs code whose wording the client doesn't see, or names the report
// variables anywhere (a prepared text's string included): a procedure, an EXECUTE or EXECUTE
// IMMEDIATE (a GRANT EXECUTE only costs a question), a block or other compound statement.
static bool p_opaque(const sql_code_tokens_t& code) {
    for (size_t i = 0; i < code.texts.size(); i++) {
        // CALL and EXECUTE anywhere: SET STATEMENT ... FOR CALL p() as well.
        if (p_mariadb_word(code, i, "CALL") || p_mariadb_word(code, i, "EXECUTE")) return true;
        // From each underscore (found by memchr: a long literal costs little) back to the name's start.
        std::string_view text = code.texts[i];
        for (size_t at = text.find('_', 7); at != std::string_view::npos; at = text.find('_', at + 1))
            if (base::p_starts_with_ignore_case(text.substr(at - 7), "session_track_")) return true;
    }
    size_t first = 0;
    // A label ("name:") before a block or loop.
    if (code.texts.size() > 2 && code.texts[1] == ":") first = 2;
    if (p_mariadb_word(code, first, "BEGIN"))
        return p_mariadb_word(code, first + 1, "NOT");  // else BEGIN [WORK] opens a transaction
    for (std::string_view verb : {"IF", "CASE", "WHILE", "LOOP", "REPEAT", "FOR", "DECLARE"})
        if (p_mariadb_word(code, first, verb)) return true;
    return false;
}

// Built-in functions a plain statement may call, and words before a parenthesis that are no call,
// each between blanks: an unknown name may be a stored function (a name missing here only costs a
// question).
static constexpr std::string_view BUILT_IN_FUNCTIONS =
    " ABS ASCII CAST CEIL CHAR CHAR_LENGTH COALESCE CONCAT CONCAT_WS CONVERT CURDATE CURRENT_TIMESTAMP CURTIME DATE"
    " DATE_ADD DATE_FORMAT DATE_SUB FLOOR GREATEST HEX IF IFNULL INSTR LAST_INSERT_ID LEAST LEFT LENGTH LOWER LPAD"
    " LTRIM MD5 MOD NOW NULLIF RAND REPEAT REPLACE RIGHT ROUND ROW_COUNT RPAD RTRIM SHA1 SHA2 SLEEP SUBSTR SUBSTRING"
    " SYSDATE TRIM TRUNCATE UNHEX UNIX_TIMESTAMP UPPER UTC_TIMESTAMP UUID VERSION"
    " AND AS BETWEEN CASE DIV ELSE EXISTS IN INTERVAL IS LIKE NOT OR ROW SELECT THEN VALUES WHEN XOR ";

static bool p_built_in_function(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    std::string key = " ";
    for (char c : name) key.push_back(base::ascii_upper(c));
    key.push_back(' ');
    return BUILT_IN_FUNCTIONS.find(key) != std::string_view::npos;
}

// Statements that define, drop or grant and run nothing they name: no trigger fires for them, and
// a definition's defaults, checks and generated columns may call no stored function. One that
// copies rows (CREATE TABLE ... SELECT) is not among them.
static bool p_definition(const sql_code_tokens_t& code) {
    bool verb = false;
    for (std::string_view word :
         {"CREATE", "ALTER", "DROP", "RENAME", "TRUNCATE", "USE", "GRANT", "REVOKE", "PREPARE", "DEALLOCATE"})
        verb = verb || p_mariadb_word(code, 0, word);
    if (!verb) return false;
    for (size_t i = 1; i < code.texts.size(); i++)
        if (p_mariadb_word(code, i, "SELECT") || p_mariadb_word(code, i, "VALUES")) return false;
    return true;
}

// From token `from` on: reads no table (behind any name a view or a trigger may stand, whose
// function runs before the statement fails; ON DUPLICATE KEY UPDATE writes the statement's own)
// and calls only built-in functions.
static bool p_built_in_calls_only(const sql_code_tokens_t& code, size_t from) {
    for (size_t i = from; i < code.texts.size(); i++) {
        for (std::string_view reads : {"FROM", "TABLE", "JOIN", "CALL", "EXECUTE", "UPDATE", "INSERT", "DELETE"})
            if (p_mariadb_word(code, i, reads) && !(reads == "UPDATE" && p_mariadb_word(code, i - 1, "KEY")))
                return false;
        bool call = i + 1 < code.texts.size() && code.texts[i + 1] == "(";
        if (!call) continue;
        if (code.kinds[i] == sql_token_kind_t::NAME) return false;
        if (code.kinds[i] != sql_token_kind_t::WORD) continue;
        if (i > 0 && code.texts[i - 1] == ".") return false;  // db.name(: a stored function
        if (!p_built_in_function(code.texts[i])) return false;
    }
    return true;
}

// Whether the statement can run no stored code: a definition (above), or a SET, SELECT, DO or
// SIGNAL that reads no table (behind any name a view or a trigger may stand, whose function runs
// before the statement fails) and calls only built-in functions.
static bool p_plain(const sql_code_tokens_t& code) {
    if (p_definition(code)) return true;
    if (!p_mariadb_word(code, 0, "SET") && !p_mariadb_word(code, 0, "SELECT") && !p_mariadb_word(code, 0, "DO") &&
        !p_mariadb_word(code, 0, "SIGNAL"))
        return false;
    return p_built_in_calls_only(code, 0);
}

// A table name token as the server reads it: a bare word, or a backquoted name without its quotes
// (one holding a doubled quote gives nothing: such a name only costs a question).
static std::string_view p_table_name(const sql_code_tokens_t& code, size_t i) {
    if (i >= code.texts.size()) return {};
    std::string_view text = code.texts[i];
    if (code.kinds[i] == sql_token_kind_t::WORD) return text;
    if (code.kinds[i] != sql_token_kind_t::NAME || text.size() < 3 || text.front() != '`' || text.back() != '`')
        return {};
    text = text.substr(1, text.size() - 2);
    return text.find('`') == std::string_view::npos ? text : std::string_view();
}

// The table an INSERT or REPLACE of listed values writes, when the statement can run no stored code
// but the table's own: one named table, an optional list of its columns, then VALUES or SET with
// built-in calls only (ON DUPLICATE KEY UPDATE and a REPLACE's deletes fire that table's triggers
// alone). Whether the table has triggers, or is a view, only the catalog knows.
static void read_write_target(const sql_code_tokens_t& code, mariadb_statement_effect_t& effect) {
    if (!p_mariadb_word(code, 0, "INSERT") && !p_mariadb_word(code, 0, "REPLACE")) return;
    size_t i = 1;
    for (std::string_view priority : {"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY"})
        if (p_mariadb_word(code, i, priority)) i++;
    if (p_mariadb_word(code, i, "IGNORE")) i++;
    if (p_mariadb_word(code, i, "INTO")) i++;
    std::string_view database, table = p_table_name(code, i++);
    if (i < code.texts.size() && code.texts[i] == ".") {
        database = table;
        table = p_table_name(code, i + 1);
        i += 2;
    }
    if (table.empty()) return;
    if (i < code.texts.size() && code.texts[i] == "(") {
        for (i++; i < code.texts.size() && code.texts[i] != ")"; i++)
            if (code.texts[i] != "," && p_table_name(code, i).empty()) return;
        i++;
    }
    if (!p_mariadb_word(code, i, "VALUES") && !p_mariadb_word(code, i, "VALUE") && !p_mariadb_word(code, i, "SET"))
        return;
    if (!p_built_in_calls_only(code, i + 1)) return;
    effect.target_database = std::string(database);
    effect.target_table = std::string(table);
}

// Statements after which the tables stored code stands behind are still those the engine read:
// none defines anything or runs code the client can't read.
static bool p_keeps_stored_code(const sql_code_tokens_t& code) {
    for (std::string_view verb : {"INSERT", "REPLACE", "UPDATE", "DELETE", "SELECT", "DO", "SET", "SIGNAL", "SHOW",
                                  "BEGIN", "START", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "VALUES"})
        if (p_mariadb_word(code, 0, verb)) return true;
    return false;
}

// What a statement's words say of how it ends a transaction, for the moment the server's
// in-transaction flag drops during it (see mariadb_statement_effect_t).
static mariadb_statement_effect_t statement_effect(engine_t engine, std::string_view statement,
                                                   const sql_rules_t& rules) {
    mariadb_statement_effect_t effect;
    sql_code_tokens_t code = sql_code_tokens(statement, rules);
    bool implicit = mariadb_commits_implicitly(engine, statement, rules, true);
    if (implicit) effect.ending = effect.ending_on_error = transaction_end_t::COMMITTED;
    switch (mariadb_xa_statement(statement, rules).kind) {
        case xa_statement_kind_t::PREPARE:
            effect.ending = transaction_end_t::PREPARED;
            break;
        case xa_statement_kind_t::COMMIT:
            effect.ending = transaction_end_t::COMMITTED;
            break;
        case xa_statement_kind_t::ROLLBACK:
            effect.ending = transaction_end_t::ROLLED_BACK;
            break;
        default:
            break;
    }
    if (p_mariadb_word(code, 0, "COMMIT")) {
        effect.ending = transaction_end_t::COMMITTED;
    } else if (p_mariadb_word(code, 0, "ROLLBACK")) {
        // ROLLBACK [WORK] TO [SAVEPOINT] keeps the transaction: a drop then says nothing of how.
        size_t next = p_mariadb_word(code, 1, "WORK") ? 2 : 1;
        if (!p_mariadb_word(code, next, "TO")) effect.ending = transaction_end_t::ROLLED_BACK;
    }
    effect.runs_code = p_mariadb_word(code, 0, "CALL") || p_mariadb_word(code, 0, "EXECUTE");
    effect.opaque = p_opaque(code);
    effect.plain = !effect.opaque && p_plain(code);
    if (!effect.opaque && !effect.plain) read_write_target(code, effect);
    effect.keeps_stored_code = !effect.opaque && p_keeps_stored_code(code);
    return effect;
}

// Asks the server for its status flags without running a statement: a ping's OK carries them.
// False when the connection failed.
static bool ping_status(mariadb_t& mariadb, uint16_t& status) {
    uint8_t sequence = 0;
    std::string payload(1, (char)COM_PING);
    if (!write_mariadb_packet(mariadb.socket, payload, sequence)) return false;
    packet_status_t read = read_mariadb_packet(mariadb.socket, mariadb.packet, sequence);
    mariadb_ok_t ok;
    if (!read.ok || mariadb.packet.view().empty() || (uint8_t)mariadb.packet.view()[0] != 0x00 ||
        !read_mariadb_ok(mariadb.packet.view(), mariadb.capabilities, ok))
        return false;
    status = ok.status;
    return true;
}

static mariadb_character_sets_t ask_character_sets(mariadb_t& mariadb);
static bool p_writes_plain_table(mariadb_t& mariadb, const mariadb_statement_effect_t& effect, bool& read);

// Sends the text and reads its whole reply. A failure to send or to read closes the socket.
// `statements`: the effects of the text's statements in order; none for the engine's own texts.
static result_t run_text(mariadb_t& mariadb, std::string_view sql, int64_t row_limit, query_progress_t* progress,
                         std::vector<result_t>* more, int64_t result_limit,
                         std::vector<mariadb_statement_effect_t> statements = {}, int64_t row_bound = 0) {
    result_t result;
    result.row_limit = row_limit;
    result.progress = progress;
    if (mariadb.socket.handle == NO_SOCKET) {
        set_not_connected(result);
        return result;
    }
    std::string payload;
    payload.reserve(sql.size() + 1);
    payload.push_back((char)COM_QUERY);
    payload.append(sql);
    int64_t sent_before = mariadb.socket.sent;
    uint8_t sequence = 0;
    if (!write_mariadb_packet(mariadb.socket, payload, sequence)) {
        set_send_failure(result, mariadb.socket, sent_before, mariadb.server_status & mariadb_status::IN_TRANSACTION);
        close_socket(mariadb.socket);
        return result;
    }

    mariadb_reply_t reply;
    reply.current = &result;
    reply.more = more;
    reply.result_limit = result_limit;
    reply.row_bound = row_bound;
    reply.capabilities = mariadb.capabilities;
    reply.statements = std::move(statements);
    reply.in_transaction = mariadb.server_status & mariadb_status::IN_TRANSACTION;
    while (reply.state != mariadb_reply_state_t::DONE) {
        std::string_view payload;
        // A payload the reply's budget has no room for is not read: the server chose its length.
        packet_status_t read = read_mariadb_payload(mariadb.socket, mariadb.packet, sequence, payload, reply.current);
        std::string_view failure;
        if (!read.ok) {
            failure = read.error.empty() ? std::string_view("the server closed the connection") : read.error;
        } else if (take_mariadb_packet(reply, payload) == mariadb_reply_state_t::FAILED) {
            failure = reply.failure;
        }
        if (!failure.empty()) {
            set_reply_failure(result, mariadb.socket, failure);
            close_socket(mariadb.socket);
            release_large_buffer(mariadb.packet);
            return result;
        }
    }
    if (reply.status_seen) mariadb.server_status = reply.status;
    if (reply.has_sql_mode) take_sql_mode(mariadb, reply.sql_mode);
    if (reply.session_changed) mariadb.session_changed = true;
    if (reply.has_character_set) mariadb.character_set_reported = true;
    if (reply.utf8mb3 && !mariadb.utf8mb3_reported) {
        mariadb.utf8mb3_reported = true;
        mariadb.utf8mb3_at = reply.utf8mb3_at;
        // The statement that reported it ended; statement_at is the next one to end (or the failed one).
        bool failed = result.kind == result_kind_t::ERROR;
        mariadb.utf8mb3_before_more = reply.statement_at > reply.utf8mb3_statement + (failed ? 0 : 1);
    }
    if (reply.tracking_changed) mariadb.tracking_reported = true;
    if (mariadb.other_character_set.empty() && !reply.other_character_set.empty()) {
        mariadb.other_character_set = std::move(reply.other_character_set);
        mariadb.other_character_set_at = reply.other_character_set_at;
    }
    if (!reply.statements.empty()) {
        mariadb.statements_ran = reply.statement_at + (result.kind == result_kind_t::ERROR ? 1 : 0);
        mariadb.reads_in_other = std::move(reply.reads_in_other);
        mariadb.reads_in_other_statement = reply.reads_in_other_statement;
    }
    release_large_buffer(mariadb.packet);
    if (result.kind != result_kind_t::ERROR) return result;
    // An error reply reports no session state, yet the failed statement may have changed the
    // character sets or the report list before it failed (a block, a procedure, a function, a
    // trigger or a view's function): the user's texts ask the session at once, and the end of that
    // answer's rows carries the status flags as well. A statement that can have run no stored code
    // changed nothing, nor did one the server could not parse (a dynamic text's parse error comes
    // from code that ran).
    static constexpr int64_t PARSE_ERROR = 1064;
    mariadb_statement_effect_t failed = reply.statement_at < reply.statements.size()
                                            ? reply.statements[reply.statement_at]
                                            : mariadb_statement_effect_t{};
    bool unchanged = failed.plain || (result.error_code == PARSE_ERROR && !failed.opaque);
    bool catalog_read = false;
    if (!reply.statements.empty() && !unchanged && !failed.target_table.empty())
        unchanged = p_writes_plain_table(mariadb, failed, catalog_read);
    // Reading the catalog brought the status flags as well.
    bool status_known = catalog_read && mariadb.stored_code.known;
    if (!reply.statements.empty() && !unchanged) {
        mariadb.failed_statement_first = reply.statement_first;
        mariadb.character_sets = ask_character_sets(mariadb);
        status_known = mariadb.character_sets.known;
    }
    // An error packet carries no status, yet the server may have rolled the transaction back (a
    // deadlock's victim) or opened one (autocommit off): without that answer a ping's OK tells
    // without running a statement. Neither clears the error SHOW WARNINGS reports.
    bool may_hold = reply.in_transaction || !(mariadb.server_status & mariadb_status::AUTOCOMMIT);
    if (!may_hold || mariadb.socket.handle == NO_SOCKET) return result;
    if (!status_known) {
        uint16_t status = 0;
        if (!ping_status(mariadb, status)) {
            close_socket(mariadb.socket);
            return result;
        }
        mariadb.server_status = status;
    }
    if (reply.in_transaction && !(mariadb.server_status & mariadb_status::IN_TRANSACTION)) {
        mariadb_statement_effect_t effect = reply.statement_at < reply.statements.size()
                                                ? reply.statements[reply.statement_at]
                                                : mariadb_statement_effect_t{};
        result.transaction_ended = effect.ending_on_error;
    }
    return result;
}

static void close_mariadb_socket(socket_t& socket);

// Asks the server to report state changes, sql_mode and the variables that set the connection's
// character sets with its replies. Servers without session tracking refuse this; their replies
// then carry no reports. Every statement's OK then says which character set the connection speaks
// from there on, so a change and back inside one text is seen statement by statement. The default
// list lacks collation_connection, whose change moves character_set_connection unreported.
static void track_session(mariadb_t& mariadb) {
    result_t tracking = run_text(mariadb,
                                 "SET SESSION session_track_state_change = 1, session_track_system_variables = "
                                 "IF(@@SESSION.session_track_system_variables = '*', '*', "
                                 "CONCAT_WS(',', NULLIF(@@SESSION.session_track_system_variables, ''), 'sql_mode,"
                                 "character_set_client,character_set_connection,character_set_results,"
                                 "collation_connection,session_track_system_variables,session_track_state_change'))",
                                 0, nullptr, nullptr, 0);
    mariadb.tracks_session = tracking.kind != result_kind_t::ERROR;
    // A session that took the list once and now refuses it reports no longer: until it takes it
    // again, every reply is followed by the question.
    mariadb.reports_unsure = !mariadb.tracks_session && (mariadb.capabilities & mariadb_capability::SESSION_TRACK);
}

// The variables the report list must hold.
static constexpr std::string_view TRACKED[] = {"sql_mode",
                                               "character_set_client",
                                               "character_set_connection",
                                               "character_set_results",
                                               "collation_connection",
                                               "session_track_system_variables",
                                               "session_track_state_change"};

// Whether a report list (as the server lists it: names separated by commas) reports them all.
static bool p_tracks_all(std::string_view list) {
    if (list == "*") return true;
    for (std::string_view wanted : TRACKED) {
        bool found = false;
        for (size_t at = 0; at <= list.size() && !found;) {
            size_t end = std::min(list.find(',', at), list.size());
            found = base::p_equal_ignore_case(base::trim_blanks(list.substr(at, end - at)), wanted);
            at = end + 1;
        }
        if (!found) return false;
    }
    return true;
}

namespace {
std::atomic<double> question_seconds{SESSION_QUESTION_SECONDS};
std::atomic<double> stored_code_seconds{STORED_CODE_SECONDS};
}  // namespace

void p_set_session_question_seconds(double seconds) {
    question_seconds = seconds;
}

void p_set_stored_code_seconds(double seconds) {
    stored_code_seconds = seconds;
}

// Reads the session's database and the names in it that stored code may stand behind (tables
// with triggers, views). A failure leaves it unknown.
static void read_stored_code(mariadb_t& mariadb) {
    mariadb.stored_code = {};
    result_t names = run_text(mariadb,
                              "SELECT 'd', DATABASE() UNION ALL SELECT 't', EVENT_OBJECT_TABLE FROM "
                              "information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = DATABASE() UNION ALL "
                              "SELECT 'v', TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE()",
                              0, nullptr, nullptr, 0);
    if (names.kind != result_kind_t::ROWS || names.columns.size() != 2) return;
    mariadb_stored_code_t read;
    bool database_seen = false;
    for (int64_t row = 0; row < names.row_count; row++) {
        cell_value_t kind = read_result_cell(names, row, 0), name = read_result_cell(names, row, 1);
        // Names that came in another set than UTF-8 can't be matched with the statement's.
        if (!base::utf8_valid(name.text)) return;
        if (kind.text == "d") {
            database_seen = true;
            read.database = std::string(name.text);
        } else if (!name.is_null) {
            read.names.emplace_back(name.text);
        }
    }
    if (!database_seen) return;
    read.known = true;
    read.read_ns = base::monotonic_ns();
    mariadb.stored_code = std::move(read);
}

// Whether the failed statement's table, as the catalog lists the session's database (read now if
// it isn't known or is too old: `read` says so), is one no stored code stands behind: then its
// failure changed nothing in the session. Names compare ignoring ASCII case, so a server that
// tells them apart by case only costs a question; a name past ASCII, whose case a server may fold
// otherwise, and a table of another database than the session's, are not looked up.
static bool p_writes_plain_table(mariadb_t& mariadb, const mariadb_statement_effect_t& effect, bool& read) {
    read = false;
    for (std::string_view name : {std::string_view(effect.target_database), std::string_view(effect.target_table)})
        for (char c : name)
            if ((uint8_t)c >= 0x80) return false;
    mariadb_stored_code_t& known = mariadb.stored_code;
    int64_t trusted_ns = (int64_t)(stored_code_seconds.load() * 1e9);
    read = !known.known || base::monotonic_ns() - known.read_ns > trusted_ns;
    if (read) read_stored_code(mariadb);
    if (!known.known || known.database.empty()) return false;
    if (!effect.target_database.empty() && !base::p_equal_ignore_case(effect.target_database, known.database))
        return false;
    for (const std::string& name : known.names)
        if (base::p_equal_ignore_case(name, effect.target_table)) return false;
    return true;
}

static mariadb_character_sets_t ask_character_sets(mariadb_t& mariadb) {
    mariadb_character_sets_t sets;
    sets.asked = true;
    // The question has a deadline of its own, within the statement's: a server that never answers
    // it doesn't hold a statement that has ended.
    int64_t statement_deadline = mariadb.socket.deadline_ns;
    int64_t own = base::monotonic_ns() + (int64_t)(question_seconds.load() * 1e9);
    if (!statement_deadline || own < statement_deadline) mariadb.socket.deadline_ns = own;
    mariadb.socket.tls.deadline_ns = mariadb.socket.deadline_ns;
    // The report list is asked only of servers that took it (older ones have no such variable).
    // The sql_mode too: it says how the session reads strings and double quotes, and the server
    // reports it only for some spellings of its SET (a SET STATEMENT's as the session's).
    result_t names = run_text(mariadb,
                              mariadb.tracks_session ? "SELECT @@character_set_client, @@character_set_connection, "
                                                       "@@character_set_results, @@collation_connection, "
                                                       "@@SESSION.sql_mode, IF(@@session_track_state_change, "
                                                       "@@session_track_system_variables, '')"
                                                     : "SELECT @@character_set_client, @@character_set_connection, "
                                                       "@@character_set_results, @@collation_connection, "
                                                       "@@SESSION.sql_mode",
                              0, nullptr, nullptr, 0);
    mariadb.socket.deadline_ns = mariadb.socket.tls.deadline_ns = statement_deadline;
    size_t width = mariadb.tracks_session ? 6 : 5;
    if (names.kind != result_kind_t::ROWS || names.row_count != 1 || names.columns.size() != width) return sets;
    sets.known = true;
    std::string mode;
    std::string* fields[] = {&sets.client, &sets.connection, &sets.results, &sets.collation, &mode, &sets.tracked};
    for (size_t column = 0; column < width; column++) {
        cell_value_t cell = read_result_cell(names, 0, (int64_t)column);
        *fields[column] = std::string(cell.text);
        if (column == 2) sets.results_null = cell.is_null;
    }
    take_sql_mode(mariadb, mode);
    return sets;
}

// What a SET names of the session's encoding, as the one reading of SET gives it: the connection's
// character sets or collation in any spelling (a change the client must ask about, as the report
// may be off), or the server's reports of it (a session_track_ variable: a list without them would
// report no change).
struct encoding_words_t {
    bool character_set = false;
    bool tracking = false;
    bool sql_mode = false;  // a SET of the session's sql_mode (or the statement's, reported as the session's)
};
static encoding_words_t p_encoding_words(const sql_code_tokens_t& code) {
    mariadb_set_t set = read_mariadb_set(code.texts, code.kinds, 0);
    mariadb_encoding_change_t change = mariadb_encoding_change(set);
    bool sql_mode = false;
    for (const mariadb_assignment_t& a : set.assignments)
        sql_mode = sql_mode || (a.name == "sql_mode" &&
                                (a.scope == mariadb_set_scope_t::SESSION || a.scope == mariadb_set_scope_t::STATEMENT));
    return {change.named, change.tracking, sql_mode};
}

// The utf8mb4 collation that matches the session's collation, so comparisons keep their rules
// (utf8mb3_unicode_ci gives utf8mb4_unicode_ci); a name of another set, or one that isn't a plain
// word, gives the set's usual one.
static std::string p_utf8mb4_collation(std::string_view collation) {
    size_t cut = collation.find('_');
    if (cut == std::string_view::npos) return "utf8mb4_general_ci";
    std::string_view set = collation.substr(0, cut);
    if (!p_mariadb_utf8_character_set(set) && !p_mariadb_utf8mb3_character_set(set)) return "utf8mb4_general_ci";
    for (char c : collation)
        if (!base::ascii_is_alpha(c) && !base::ascii_is_digit(c) && c != '_') return "utf8mb4_general_ci";
    return "utf8mb4" + std::string(collation.substr(cut));
}

// Sets the session's character sets back to utf8mb4, in the collation that matches `collation` when
// the server has it. False, with the connection closed, when it could not be done.
static bool set_utf8mb4(mariadb_t& mariadb, std::string_view collation) {
    std::string wanted = p_utf8mb4_collation(collation);
    for (;;) {
        result_t set = run_text(mariadb, base::message("SET NAMES utf8mb4 COLLATE %", wanted), 0, nullptr, nullptr, 0);
        if (mariadb.socket.handle == NO_SOCKET) return false;
        if (set.kind != result_kind_t::ERROR) return true;
        if (wanted == "utf8mb4_general_ci") break;
        wanted = "utf8mb4_general_ci";
    }
    close_mariadb_socket(mariadb.socket);
    mariadb.socket.closed_because = "the session's character set could not be set back to utf8mb4";
    return false;
}

// The statement's outcome stands, and the result says that the connection was lost (or the server
// went silent past the connection's deadline, or the user's stop closed it, or the client closed it
// for a reason of its own, such as an answer past the result's memory budget) while the client
// asked after it, so the next statement's "not connected" has its cause.
static void set_lost_after(result_t& result, const socket_t& socket) {
    std::string closed;
    if (!socket.closed_because.empty())
        closed = base::message(
            "the client closed the connection as it asked the server which character set the "
            "session speaks: %",
            socket.closed_because);
    std::string_view asking = socket_interrupted(socket.interrupt)
                                  ? "the query was stopped as the client asked the server which character set the "
                                    "session speaks"
                              : socket.timed_out ? "the server did not answer as the client asked it which character "
                                                   "set the session speaks"
                              : !closed.empty()  ? std::string_view(closed)
                                                 : "the connection was lost as the client asked the server which "
                                                   "character set the session speaks";
    if (result.kind == result_kind_t::ERROR)
        set_result_error(result, result.error_code, base::message("%; then %", result.error, asking));
    else
        set_result_error(result, 0, base::message("the statement ran, but %", asking));
}

// Whether statement code holds a byte that `set` reads otherwise than UTF-8 does: in utf8mb3 a
// character past U+FFFF (a 4-byte sequence), in every other set (or one the text doesn't name) any
// byte past ASCII; swe7 reads ASCII punctuation as letters, so any code at all.
static bool p_read_otherwise(const sql_code_tokens_t& code, std::string_view set) {
    if (set == "swe7") return !code.texts.empty();
    uint8_t from = set == "utf8mb3" ? 0xF0 : 0x80;
    for (std::string_view text : code.texts)
        for (char c : text)
            if ((uint8_t)c >= from) return true;
    return false;
}

// A user text's statements: their texts (views into sql) and their code tokens.
struct text_statements_t {
    std::string_view sql;
    std::vector<std::string_view> texts;
    std::vector<sql_code_tokens_t> codes;
};

// The line statement i of the text starts on, from 1.
static int64_t p_line_of(const text_statements_t& text, size_t i) {
    size_t at = std::min((size_t)(text.texts[i].data() - text.sql.data()), text.sql.size());
    return 1 + std::count(text.sql.begin(), text.sql.begin() + (ptrdiff_t)at, '\n');
}

// After a change of the set the server reads the client's text in, which the text's own SETs
// didn't show (stored code, a prepared statement), the undone setting's sentence goes on to name
// the first later statement that ran and sent characters that set reads otherwise: what it wrote
// may hold other characters than those sent. A change the reports name starts after its statement;
// one only the question found may have come from any statement, so any after the first may have run
// in it.
static void say_written_in_other(result_t& result, const mariadb_t& mariadb, const mariadb_character_sets_t& sets,
                                 const text_statements_t& text) {
    std::string set = mariadb.reads_in_other;
    size_t from = mariadb.reads_in_other_statement + 1;
    bool reported = !set.empty();
    if (!reported) {
        if (!sets.known) return;
        for (const std::string* named : {&sets.client, &sets.connection})
            if (set.empty() && !p_mariadb_utf8_character_set(*named) && !p_mariadb_utf8mb3_character_set(*named))
                set = lowercase_text(*named);
        if (set.empty()) return;
        from = 1;
    }
    size_t to = std::min(mariadb.statements_ran, text.codes.size());
    for (size_t i = from; i < to; i++) {
        if (!p_read_otherwise(text.codes[i], set)) continue;
        set_result_error(result, result.error_code,
                         base::message(reported ? "%; the statement at line % ran after that and sent characters past "
                                                  "ASCII, which the server read as %, so what it wrote may hold other "
                                                  "characters than those sent"
                                                : "%; the statement at line % may have run after that and sent "
                                                  "characters past ASCII, which the server would have read as %, so "
                                                  "what it wrote may hold other characters than those sent",
                                       result.error, p_line_of(text, i), name_text(set)));
        return;
    }
}

// The client reads and writes only UTF-8, all of it. After a text whose replies may have changed
// the connection's character sets without saying so (an error reply, which reports nothing; a text
// that names them or the report list; replies that reported them), the session is asked what it
// speaks now (run_text asked already after an error). A set other than UTF-8, now or reported on the
// way (a later statement may have set UTF-8 again after text went out in the other one), is set
// back before anything more is sent, and the result, whose text came in the other set, becomes the
// error that says so; the text's earlier results in `more` lose their rows too, from the statement
// that reported it (or the failed one) on. utf8mb3, which lacks only the 4-byte characters, is set
// back to utf8mb4 with a notice and the result stands. A report list the text changed or emptied
// is asked for again, so the next text's replies report once more.
static void keep_utf8(mariadb_t& mariadb, result_t& result, std::vector<result_t>* more, size_t more_before, bool asks,
                      bool tracking_named, const text_statements_t& text) {
    mariadb_character_sets_t sets = std::move(mariadb.character_sets);
    mariadb.character_sets = {};
    bool after_error = sets.asked;
    bool was_open = mariadb.socket.handle != NO_SOCKET || after_error;
    if (!sets.asked && asks && mariadb.socket.handle != NO_SOCKET) sets = ask_character_sets(mariadb);
    if (!sets.asked) return;
    bool tracking_left = mariadb.tracks_session && sets.known && !p_tracks_all(sets.tracked);
    if ((tracking_named || mariadb.tracking_reported || mariadb.reports_unsure || tracking_left || !sets.known) &&
        mariadb.socket.handle != NO_SOCKET) {
        track_session(mariadb);
        if (tracking_left && mariadb.tracks_session)
            append_result_notice(result,
                                 "The session's reports of its changes (session_track_state_change, "
                                 "session_track_system_variables) were set back to report what this client "
                                 "needs to know which character set the session speaks");
    }

    std::string other = std::move(mariadb.other_character_set);
    mariadb.other_character_set.clear();
    size_t dropped_from = more_before;
    if (!other.empty())
        dropped_from = std::max(more_before, mariadb.other_character_set_at);
    else if (after_error)
        dropped_from = std::max(more_before, mariadb.failed_statement_first);
    bool other_found = !other.empty();
    bool utf8mb3 = mariadb.utf8mb3_reported;
    if (sets.known) {
        for (const std::string* set : {&sets.client, &sets.connection, &sets.results}) {
            if (p_mariadb_utf8mb3_character_set(*set)) {
                utf8mb3 = true;
            } else if (!p_mariadb_utf8_character_set(*set) && !other_found) {
                other_found = true;
                other = *set;  // NULL results: "another one"
            }
        }
    }
    if (mariadb.socket.handle == NO_SOCKET) {
        if (was_open) set_lost_after(result, mariadb.socket);
        return;
    }
    if (other_found) {
        std::string error = result.kind == result_kind_t::ERROR ? result.error : std::string();
        bool undone = set_utf8mb4(mariadb, "");
        set_encoding_undone(result, "character set", other, undone, more, dropped_from);
        say_written_in_other(result, mariadb, sets, text);
        // The statement's own failure, which the sentence replaces, stays to be read.
        if (!error.empty()) append_result_notice(result, base::message("The server's error: %", error));
    } else if (utf8mb3) {
        // Rows that came while it was in force may show such characters as '?': they are not kept.
        size_t from = mariadb.utf8mb3_reported ? std::max(more_before, mariadb.utf8mb3_at) : dropped_from;
        bool rows = result.row_count > 0;
        drop_rows_and_columns(result);
        for (size_t i = from; more && i < more->size(); i++) {
            rows = rows || (*more)[i].row_count > 0;
            drop_rows_and_columns((*more)[i]);
        }
        // Statements of the text after the change ran in it: what they sent past U+FFFF may have
        // been stored as '?'. Found by the question rather than reported, any after the first may.
        bool later = mariadb.utf8mb3_reported ? mariadb.utf8mb3_before_more : mariadb.statements > 1;
        if (!set_utf8mb4(mariadb, sets.collation)) {
            set_encoding_undone(result, "character set", "utf8mb3", false, more, more_before);
        } else if (later) {
            std::string error = result.kind == result_kind_t::ERROR ? result.error : std::string();
            set_result_error(result, 0,
                             base::message("the session's character set was set to utf8mb3, which holds no character "
                                           "past U+FFFF, and the text's statements after that ran in it, so any such "
                                           "character they sent may have been stored as '?'%; the session keeps "
                                           "utf8mb4 from here on",
                                           rows ? ", and the rows that came in it are not shown" : ""));
            if (!error.empty()) append_result_notice(result, base::message("The server's error: %", error));
        } else {
            append_result_notice(result, base::message("The session's character set was set to utf8mb3, which holds "
                                                       "no character past U+FFFF%: this client sends and shows every "
                                                       "character; the session keeps utf8mb4",
                                                       rows ? ", so the rows that came in it are not shown" : ""));
        }
    } else if (!sets.known) {
        // The question itself failed (a cancel may have stopped it): what the session speaks is
        // unknown, so it is set to what the client speaks.
        if (!set_utf8mb4(mariadb, "")) set_lost_after(result, mariadb.socket);
    }
}

// The refusal of a text in which a SET makes the session read the text of the statements after it
// in another set than the UTF-8 this client sends, and one of them sends characters that set reads
// otherwise: what such a statement writes would be stored as other characters, with an OK, and no
// answer afterwards can say exactly what (a trigger, a column of another set, '?' or mojibake), so
// nothing is sent. Empty when the text may run. The server reads each statement whole before it
// runs, so what a SET changes starts at the next statement.
static std::string p_refused_text(const text_statements_t& text) {
    std::string client = "utf8mb4", connection = "utf8mb4";
    size_t changed_by = 0;
    const std::vector<sql_code_tokens_t>& codes = text.codes;
    for (size_t i = 0; i < codes.size(); i++) {
        // The one of the two that reads more of the text otherwise: utf8mb3 loses less than the rest.
        auto loses = [](const std::string& set) { return set == "utf8mb4" ? 0 : set == "utf8mb3" ? 1 : 2; };
        const std::string& reads_in = loses(client) >= loses(connection) ? client : connection;
        if (reads_in != "utf8mb4" && p_read_otherwise(codes[i], reads_in)) {
            std::string_view why =
                reads_in == "utf8mb3" ? "utf8mb3, which holds no character past U+FFFF, and the statement at line "
                                        "% sends such characters, so they would be stored as '?'"
                : reads_in == "swe7"  ? "swe7, which reads ASCII punctuation as letters, and the statement at "
                                        "line % would be read in it"
                : reads_in.empty()    ? "a set the text doesn't name, and the statement at line % sends characters "
                                        "past ASCII, which could be stored as other characters"
                                      : "%, and the statement at line % sends characters past ASCII, which would "
                                        "be stored as other characters";
            std::string reason = reads_in.empty() || reads_in == "utf8mb3" || reads_in == "swe7"
                                     ? base::message(why, p_line_of(text, i))
                                     : base::message(why, reads_in, p_line_of(text, i));
            return base::message(
                "nothing was run: the SET at line % makes the session read what the statements "
                "after it send as %; this client sends only UTF-8 and keeps the session in utf8mb4, so "
                "leave that SET out",
                p_line_of(text, changed_by), reason);
        }
        mariadb_encoding_change_t change = mariadb_encoding_change(read_mariadb_set(codes[i].texts, codes[i].kinds, 0));
        if (change.client_changed) client = change.client;
        if (change.connection_changed) connection = change.connection;
        if (change.client_changed || change.connection_changed) changed_by = i;
    }
    return {};
}

result_t mariadb_raw_query(connection_t& connection, std::string_view sql, int64_t row_limit,
                           query_progress_t* progress, std::vector<result_t>* more, int64_t result_limit,
                           int64_t row_bound) {
    mariadb_t& mariadb = connection.mariadb;
    mariadb.session_changed = false;
    sql_rules_t rules = mariadb_p_session_sql_rules(connection);
    std::vector<mariadb_statement_effect_t> statements;
    encoding_words_t words;
    bool opaque = false, plain = true;
    text_statements_t text{sql, split_sql(sql, rules, true), {}};
    for (std::string_view statement : text.texts) {
        statements.push_back(statement_effect(connection.engine, statement, rules));
        opaque = opaque || statements.back().opaque;
        plain = plain && statements.back().plain;
        text.codes.push_back(sql_code_tokens(statement, rules));
        encoding_words_t named = p_encoding_words(text.codes.back());
        words.character_set = words.character_set || named.character_set;
        words.tracking = words.tracking || named.tracking;
        words.sql_mode = words.sql_mode || named.sql_mode;
    }
    if (std::string refused = p_refused_text(text); !refused.empty()) {
        result_t result;
        result.row_limit = row_limit;
        result.progress = progress;
        set_result_error(result, 0, refused);
        return result;
    }
    mariadb.character_set_reported = false;
    mariadb.utf8mb3_reported = false;
    mariadb.utf8mb3_before_more = false;
    mariadb.statements = statements.size();
    mariadb.statements_ran = 0;
    mariadb.reads_in_other.clear();
    mariadb.tracking_reported = false;
    mariadb.other_character_set.clear();
    mariadb.character_sets = {};
    // A definition may add a trigger or a view, or choose another database: the catalog's word on
    // them is read again when next needed.
    for (const mariadb_statement_effect_t& effect : statements)
        if (!effect.keeps_stored_code) mariadb.stored_code = {};
    size_t more_before = more ? more->size() : 0;
    result_t result = run_text(mariadb, sql, row_limit, progress, more, result_limit, std::move(statements), row_bound);
    // Only a text that named or reported a change, ran code the client can't read, or failed where
    // code may have run costs a question; an ordinary statement's OK says all. Code the client
    // can't read may have turned both reports off, after which an OK reports nothing at all. A
    // change of state the reports don't explain may be the report list itself emptied (the server
    // reports a variable only while the new list holds it), unless no statement could run code (a
    // user variable set).
    bool asks = words.character_set || words.tracking || words.sql_mode || opaque || mariadb.character_set_reported ||
                mariadb.utf8mb3_reported || mariadb.tracking_reported || mariadb.reports_unsure ||
                (mariadb.session_changed && !plain);
    keep_utf8(mariadb, result, more, more_before, asks, words.tracking, text);
    result.session_changed = mariadb.session_changed;
    mariadb.session_changed = false;
    return result;
}

result_t mariadb_drain_results(connection_t& connection) {
    (void)connection;
    return result_t{};
}

bool mariadb_ended_while_idle(connection_t& connection) {
    return socket_waiting(connection.mariadb.socket).state != socket_waiting_state_t::NOTHING;
}

//============================================================================================
// Connections
//============================================================================================

// After the login: the server is asked to report state changes, sql_mode and the variables that set
// the connection's character sets with its replies, and the session's sql_mode, start text and own
// number are read.
static void set_up_session(connection_t& connection) {
    mariadb_t& mariadb = connection.mariadb;
    track_session(mariadb);

    result_t mode = run_text(mariadb, "SELECT @@SESSION.sql_mode", 0, nullptr, nullptr, 0);
    if (mode.kind == result_kind_t::ROWS && mode.row_count == 1)
        take_sql_mode(mariadb, read_result_cell(mode, 0, 0).text);
    free_result(mode);

    std::string start_sql = session_start_sql(connection.engine, mariadb.common.session_id);
    if (start_sql.empty()) return;
    result_t start = run_text(mariadb, start_sql, 0, nullptr, nullptr, 0);
    if (start.kind == result_kind_t::ERROR) {
        mariadb.common.session_start_failure = start.error;
    } else if (start.row_count != 1 || start.columns.size() < 2 || read_result_cell(start, 0, 0).is_null) {
        mariadb.common.session_start_failure = "the server listed no such session";
    } else {
        mariadb.common.session_start = std::string(read_result_cell(start, 0, 0).text);
        std::string_view own = read_result_cell(start, 0, 1).text;
        uint64_t number = 0;
        for (char c : own) number = base::ascii_is_digit(c) && number < UINT32_MAX ? number * 10 + (c - '0') : number;
        if (number != 0 && number != mariadb.common.session_id) mariadb.other_id = (uint32_t)number;
    }
    free_result(start);
}

// Closes the socket of a session that is logged in and still sound with COM_QUIT first, so the
// server ends it as a clean close rather than counting an aborted client. Nothing is read back.
static void close_mariadb_socket(socket_t& socket) {
    if (socket.handle != NO_SOCKET && !socket.logging_in && !socket.lost && !socket.timed_out) {
        uint8_t sequence = 0;
        (void)write_mariadb_packet(socket, std::string(1, (char)COM_QUIT), sequence);
    }
    close_socket(socket);
}

// Closes the socket and forgets what the last session said; the receive buffer stays.
static void reset_session(mariadb_t& mariadb) {
    close_mariadb_socket(mariadb.socket);
    free_connection_common(mariadb.common);
    mariadb.other_id = 0;
    mariadb.session_changed = false;
    mariadb.server_status = 0;
    mariadb.ansi_quotes = false;
    mariadb.capabilities = 0;
    mariadb.tracks_session = false;
    mariadb.reports_unsure = false;
    mariadb.stored_code = {};  // another server's or session's catalog
}

bool mariadb_connect(connection_t& connection, const connection_target_t& target, std::string_view database,
                     socket_interrupt_t* interrupt) {
    mariadb_t& mariadb = connection.mariadb;
    reset_session(mariadb);
    mariadb.socket.interrupt = interrupt;

    socket_status_t opened = open_socket(mariadb.socket, target.host, target.port);
    if (!opened.ok) {
        mariadb.common.error = opened.error;
        return false;
    }
    mariadb_login_t login{target.user, target.password, database, target.host, target.tls_pin, target.tls};
    mariadb_login_status_t status = login_mariadb(mariadb.socket, mariadb.packet, login);
    release_large_buffer(mariadb.packet);
    if (!status.ok) {
        mariadb.common.error = status.error;
        close_socket(mariadb.socket);
        return false;
    }
    end_socket_login(mariadb.socket);
    mariadb.capabilities = status.capabilities;
    mariadb.server_status = status.status;
    mariadb.common.server_version = status.greeting.server_version;
    mariadb.common.session_id = status.greeting.connection_id;
    connection.engine = p_engine_of_version(protocol_t::MARIADB, mariadb.common.server_version);
    set_up_session(connection);
    if (mariadb.socket.handle == NO_SOCKET) {
        mariadb.common.error = "the connection was lost right after the login";
        return false;
    }
    return true;
}

void mariadb_close_connection(connection_t& connection) {
    close_mariadb_socket(connection.mariadb.socket);
}

void mariadb_free_connection(connection_t& connection) {
    mariadb_t& mariadb = connection.mariadb;
    reset_session(mariadb);
    mariadb.packet = byte_buffer_t{};
    mariadb.socket.interrupt = nullptr;
    mariadb.socket.timed_out = false;
    mariadb.socket.lost = false;
    mariadb.socket.loopback = false;
    mariadb.socket.sent = 0;
}

//============================================================================================
// Cancelling
//============================================================================================

mariadb_kill_t mariadb_kill_query(engine_t engine, const connection_target_t& target, uint32_t session_id,
                                  std::string_view session_start, socket_interrupt_t* interrupt, int64_t deadline_ns) {
    connection_t second;
    second.engine = engine;
    second.mariadb.socket.deadline_ns = deadline_ns;
    mariadb_kill_t kill;
    if (!mariadb_connect(second, target, "", interrupt)) {
        kill.error = second.mariadb.common.error;
        return kill;
    }
    mariadb_t& mariadb = second.mariadb;
    if (!session_start.empty()) {
        result_t start = run_text(mariadb, session_start_sql(engine, session_id), 0, nullptr, nullptr, 0);
        if (start.kind == result_kind_t::ERROR) {
            kill.error = start.error;
            return kill;
        }
        bool same = start.kind == result_kind_t::ROWS && start.row_count == 1 && !start.columns.empty() &&
                    read_result_cell(start, 0, 0).text == session_start;
        if (!same) {
            kill.error = base::message(
                "the server the cancel reached has no session % begun when this one was: a load balancer may have "
                "sent it to another server. Cancel again to try once more",
                session_id);
            return kill;
        }
    }
    result_t killed = run_text(mariadb, base::message("KILL QUERY %", session_id), 0, nullptr, nullptr, 0);
    if (killed.kind == result_kind_t::ERROR) {
        kill.error = killed.error;
        return kill;
    }
    kill.ok = true;
    return kill;
}

//============================================================================================
// Session rules
//============================================================================================

sql_rules_t mariadb_p_session_sql_rules(const connection_t& connection) {
    const mariadb_t& mariadb = connection.mariadb;
    engine_t engine = p_engine_of_version(protocol_t::MARIADB, mariadb.common.server_version);
    sql_rules_t rules = ENGINES[engine].rules;
    if (mariadb.server_status & mariadb_status::NO_BACKSLASH_ESCAPES) rules.backslash_escapes = false;
    if (mariadb.ansi_quotes) rules.double_quote_strings = false;
    parsed_version_t parsed = p_parse_server_version(mariadb.common.server_version);
    if (parsed.ok) {
        int64_t number = parsed.version.major * 10000 + parsed.version.minor * 100 + parsed.version.patch;
        if (number >= 0 && number <= INT32_MAX) rules.versioned_server = (int32_t)number;
    }
    return rules;
}

joined_inserts_t mariadb_joined_inserts(const connection_t& connection) {
    const mariadb_t& mariadb = connection.mariadb;
    // A multi-row INSERT refuses a bad value (or a NULL in a NOT NULL column) in every row only
    // under STRICT_ALL_TABLES. Under STRICT_TRANS_TABLES a row after the first of a table without
    // transactions (MyISAM, Aria...) takes the column's default with a warning instead, and with
    // no strict mode so does a NULL in any table: where each row's own INSERT would have failed,
    // the joined one changes the value and goes on.
    if (!mariadb.strict_all_tables && !mariadb.strict_trans_tables) return {false, {}};
    // MariaDB sets STRICT_ALL_TABLES for the one statement, which changes nothing of how it reads.
    // Always: the server reports the statement's sql_mode as the session's after it, so the
    // tracked mode may hold STRICT_ALL_TABLES that the session doesn't. MySQL has no such clause.
    if (p_engine_of_version(protocol_t::MARIADB, mariadb.common.server_version) == engine_t::MARIADB)
        return {true, "SET STATEMENT sql_mode = CONCAT(@@sql_mode, ',STRICT_ALL_TABLES') FOR "};
    return {mariadb.strict_all_tables, {}};
}

}  // namespace zevod
