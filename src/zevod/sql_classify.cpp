// Statement classification (see sql_classify.h for who calls what).
//
// Index:
//   1. Word lists
//   2. Comments, first words, variables
//   3. Reads, schema changes and XA statements
//   4. Transactions and commits
//   5. Comparing statements, rules and settings
#include "zevod/sql_classify.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/message.h"
#include "zevod/engines/mariadb/mariadb_text.h"
#include "zevod/engines/mssql/mssql_text.h"
#include "zevod/engines/postgres/postgres_text.h"
#include "zevod/sql_stream.h"

namespace zevod {
namespace {

using enum sql_token_kind_t;

// =============================================================================================
// 1. Word lists
// =============================================================================================

// A constant word list sorted by its upper-case spelling at compile time, so that a lookup is a
// binary search: is_read_query asks once per word of what may be a long script.
constexpr int compare_upper(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        char x = base::ascii_upper(a[i]), y = base::ascii_upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <size_t N>
struct word_set_t {
    std::array<std::string_view, N> words;

    constexpr explicit word_set_t(const std::string_view (&list)[N]) : words{} {
        std::copy(std::begin(list), std::end(list), words.begin());
        std::sort(words.begin(), words.end(), [](auto a, auto b) { return compare_upper(a, b) < 0; });
    }
    constexpr bool has(std::string_view word) const {
        size_t lo = 0, hi = N;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            int c = compare_upper(words[mid], word);
            if (c == 0) return true;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return false;
    }
};

// clang-format off
constexpr std::string_view READ_QUERY_FIRST_WORD_LIST[] = {
    "SELECT", "WITH", "SHOW", "DESCRIBE", "DESC", "EXPLAIN", "VALUES", "TABLE", "USE", "HELP",
};
constexpr std::string_view WRITE_WORD_LIST[] = {
    "INSERT", "UPDATE", "DELETE", "MERGE", "REPLACE", "UPSERT", "CREATE", "ALTER", "DROP", "TRUNCATE",
    "RENAME", "GRANT", "REVOKE", "CALL", "EXEC", "EXECUTE", "DO", "COPY", "LOAD", "INTO",
    "SET", "HANDLER", "LOCK", "UNLOCK", "KILL", "VACUUM", "ANALYZE", "OPTIMIZE", "REINDEX", "CLUSTER",
    "COMMENT", "IMPORT", "PREPARE", "DEALLOCATE", "BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "START", "BACKUP",
    "RESTORE", "DBCC", "BULK", "SHUTDOWN", "FLUSH", "RESET", "PURGE", "INSTALL", "UNINSTALL", "REFRESH",
    "DISCARD", "CHECKPOINT", "NOTIFY", "LISTEN", "SECURITY", "UPDATETEXT", "WRITETEXT", "RECEIVE", "DENY",
    "RECONFIGURE", "SETUSER", "REVERT", "DECLARE", "OPENQUERY", "OPENROWSET", "OPENDATASOURCE",
};
// Functions that write; a call by the quoted name writes as well (PostgreSQL's `"nextval"('s')`).
// PostgreSQL runs most of these even in a read-only transaction, so the list is the only guard.
constexpr std::string_view WRITE_FUNCTION_LIST[] = {
    "set_config", "pg_terminate_backend", "pg_cancel_backend", "pg_promote", "pg_reload_conf",
    "pg_rotate_logfile", "pg_switch_wal", "pg_create_restore_point", "pg_backup_start", "pg_backup_stop",
    "pg_start_backup", "pg_stop_backup", "pg_logical_emit_message", "lo_export",
    // Sequences advance or are set by these; read-only sessions refuse them as writes.
    "nextval", "setval",
    // Large objects, replication slots, collations, index summaries and the OID counter.
    "lo_creat", "lo_create", "lo_from_bytea", "lo_import", "lo_put", "lo_unlink", "lowrite", "lo_truncate",
    "lo_truncate64", "pg_create_physical_replication_slot", "pg_create_logical_replication_slot",
    "pg_copy_physical_replication_slot", "pg_copy_logical_replication_slot", "pg_drop_replication_slot",
    "pg_replication_slot_advance", "pg_logical_slot_get_changes", "pg_logical_slot_get_binary_changes",
    "pg_import_system_collations", "brin_summarize_new_values", "brin_summarize_range", "brin_desummarize_range",
    "gin_clean_pending_list", "pg_nextoid", "pg_notify", "pg_extension_config_dump", "pg_stop_making_pinned_objects",
    "pg_wal_replay_pause", "pg_wal_replay_resume",
};
// Names that write by their start: dblink's remote statements, statistics resets, replication
// origins and the upgrade tool's own functions.
constexpr std::string_view WRITE_PREFIXES[] = {"dblink", "pg_stat_reset", "pg_replication_origin_", "binary_upgrade_"};
// Word pairs that make a statement a write on every engine: NEXT VALUE FOR advances a sequence,
// FOR SHARE (and FOR KEY SHARE) locks rows.
constexpr sql_word_pair_t WRITE_PAIRS[] = {{"NEXT", "VALUE"}, {"FOR", "SHARE"}, {"KEY", "SHARE"}};
constexpr std::string_view TRANSACTION_WORDS[] = {"BEGIN", "START", "COMMIT", "ROLLBACK", "SAVEPOINT", "END", "ABORT"};
constexpr std::string_view MSSQL_TRANSACTION_NOUNS[] = {"TRAN", "TRANSACTION", "DISTRIBUTED"};
constexpr std::string_view SCHEMA_CHANGE_WORDS[] = {"CREATE", "ALTER", "DROP", "RENAME"};
constexpr std::string_view SCHEMA_CHANGE_SECOND_WORDS[] = {"DATABASE", "SCHEMA"};
// clang-format on
static_assert(std::size(READ_QUERY_FIRST_WORD_LIST) == 10);
static_assert(std::size(WRITE_WORD_LIST) == 66 && std::size(WRITE_FUNCTION_LIST) == 44);

constexpr word_set_t READ_QUERY_FIRST_WORDS(READ_QUERY_FIRST_WORD_LIST);
constexpr word_set_t WRITE_WORDS(WRITE_WORD_LIST);
constexpr word_set_t WRITE_FUNCTIONS(WRITE_FUNCTION_LIST);
static_assert(WRITE_WORDS.has("insert") && WRITE_FUNCTIONS.has("LO_EXPORT") && !WRITE_WORDS.has("SELECT"));

bool writes_by_name(std::string_view name) {
    if (WRITE_FUNCTIONS.has(name)) return true;
    for (std::string_view prefix : WRITE_PREFIXES)
        if (p_starts_with_ignore_case(name, prefix)) return true;
    return false;
}

}  // namespace

// =============================================================================================
// 2. Comments, first words, variables
// =============================================================================================

std::string_view skip_sql_comments(std::string_view text, const sql_rules_t& rules) {
    sql_lex_state_t state{};
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        bool code = token.kind != SPACE && token.kind != COMMENT;
        if (code || (token.kind == COMMENT && state.in_versioned_code)) return text.substr(p);
        p = token.end;
    }
    return {};
}

std::string_view first_sql_word(std::string_view text, const sql_rules_t& rules) {
    // Reads a few words at a time: a long script's first word needs only its first words.
    for (int64_t limit = 8;; limit *= 4) {
        sql_reading_t reading = read_sql_words(text, rules, limit);
        for (const sql_read_word_t& word : reading.words) {
            if (word.kind == PUNCTUATION && word.text == "(") continue;
            return word.kind == WORD && !word.variable ? word.source : std::string_view();
        }
        if ((int64_t)reading.words.size() < limit) return {};
    }
}

bool p_is_variable_word(std::string_view text, int64_t start, const sql_rules_t& rules) {
    if (start <= 0 || start > (int64_t)text.size() || !rules.variable_names) return false;
    char before = text[start - 1];
    return before == '@' || before == '#';
}

// =============================================================================================
// 3. Reads, schema changes and XA statements
// =============================================================================================

namespace {

// lo_open's mode (the call's last argument) asks for writing (INV_WRITE, 0x20000) unless it is a
// number without that bit. `open` is the call's "(".
bool opens_for_writing(const sql_reading_t& reading, size_t open) {
    size_t last = open + 1;  // the first word of the last argument
    int64_t depth = 0;
    size_t close = open;
    for (size_t k = open; k < reading.words.size(); k++) {
        const sql_read_word_t& w = reading.words[k];
        if (w.kind != PUNCTUATION) continue;
        if (w.text == "(") depth++;
        if (w.text == ")" && --depth == 0) {
            close = k;
            break;
        }
        if (w.text == "," && depth == 1) last = k + 1;
    }
    if (close != last + 1 || reading.words[last].kind != NUMBER) return true;
    int64_t mode = 0;
    std::string_view digits = reading.words[last].text;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), mode);
    return error != std::errc() || end != digits.data() + digits.size() || (mode & 0x20000) != 0;
}

// A function that writes, by a bare word anywhere or by a quoted name called: the quoted name as
// the server looks it up (lower case exactly where bare names fold, as the list spells them).
bool calls_write_function(const sql_reading_t& reading, size_t i, const sql_rules_t& rules) {
    const sql_read_word_t& word = reading.words[i];
    const bool call =
        i + 1 < reading.words.size() && reading.words[i + 1].kind == PUNCTUATION && reading.words[i + 1].text == "(";
    if (word.variable || (word.kind != NAME && word.kind != WORD)) return false;
    if (word.kind == NAME && (!call || (rules.folds_bare_names && base::ascii_lower_copy(word.text) != word.text)))
        return false;
    if (p_equal_ignore_case(word.text, "lo_open")) return call && opens_for_writing(reading, i + 1);
    return writes_by_name(word.text);
}

// The end of the statement that starts at `at`: after its ending semicolon, or the text's end.
// The lexer's state is empty there, so the next statement reads alone as it reads in the text.
int64_t statement_end(std::string_view text, int64_t at, const sql_rules_t& rules) {
    sql_lex_state_t state{};
    while (at < (int64_t)text.size()) {
        const sql_token_t token = read_sql_token(text, at, rules, state, -1);
        at = token.end;
        if (token.kind == SEMICOLON) break;
    }
    return at;
}

}  // namespace

bool is_read_query(std::string_view text, const sql_rules_t& rules) {
    if (!READ_QUERY_FIRST_WORDS.has(first_sql_word(text, rules))) return false;
    // A statement at a time: a long script's words are never all held at once.
    for (int64_t at = 0; at < (int64_t)text.size();) {
        const int64_t end = statement_end(text, at, rules);
        const sql_reading_t reading = read_sql_words(text.substr(at, end - at), rules);
        at = end;
        std::string_view previous;  // the keyword before, for the rules' write pairs
        for (size_t i = 0; i < reading.words.size(); i++) {
            const sql_read_word_t& w = reading.words[i];
            if (calls_write_function(reading, i, rules)) return false;
            if (w.kind != WORD || w.variable) {
                previous = {};
                continue;
            }
            std::string_view word = w.text;
            if (WRITE_WORDS.has(word)) return false;
            for (std::span<const sql_word_pair_t> pairs :
                 {rules.write_pairs, std::span<const sql_word_pair_t>(WRITE_PAIRS)})
                for (const sql_word_pair_t& pair : pairs)
                    if (p_equal_ignore_case(previous, pair.first) && p_equal_ignore_case(word, pair.second))
                        return false;
            previous = word;
        }
    }
    return true;
}

namespace {

bool is_code_word(const sql_reading_t& t, size_t i, std::string_view word) {
    return i < t.words.size() && p_keyword(t.words[i], word);
}

bool is_code_punctuation(const sql_reading_t& t, size_t i, std::string_view text) {
    return i < t.words.size() && t.words[i].kind == PUNCTUATION && t.words[i].text == text;
}

// The schema that holds a session's own temporary objects, named in a qualified name; empty
// where the engine has none (MariaDB and MySQL say TEMPORARY instead).
std::string_view temporary_schema(engine_t engine) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::POSTGRES:
            return "pg_temp";
        case protocol_t::SQLITE:
            return "temp";
        case protocol_t::MARIADB:
        case protocol_t::MSSQL:
            break;
    }
    return {};
}

// Whether every object a CREATE or DROP names from token `i` on is in the temporary schema: the
// names of a DROP's list, a routine's argument list skipped.
bool names_temporary_objects(const sql_reading_t& t, size_t i, std::string_view schema, const sql_rules_t& rules) {
    if (schema.empty()) return false;
    const size_t n = t.words.size();
    while (true) {
        if (i >= n || !p_names(t.words[i], schema, rules) || !is_code_punctuation(t, i + 1, ".")) return false;
        int64_t depth = 0;
        for (i += 2; i < n; i++) {
            if (is_code_punctuation(t, i, "(")) depth++;
            if (is_code_punctuation(t, i, ")")) depth--;
            if (depth == 0 && is_code_punctuation(t, i, ",")) break;
        }
        // A CREATE names one object; what follows its name (columns, a body) is no list of names.
        if (i >= n || is_code_word(t, 0, "CREATE")) return true;
        i++;
    }
}

// What one statement does to the schema. A temporary object (CREATE TEMPORARY, DROP TEMPORARY, or
// names in PostgreSQL's pg_temp or SQLite's temp schema) lives in the session alone: the
// database's tables stay as they were, and the table list needs no new read.
schema_change_t statement_schema_change(engine_t engine, const sql_reading_t& t, const sql_rules_t& rules) {
    if (t.words.empty() || !p_keyword_one_of(t.words[0], SCHEMA_CHANGE_WORDS)) return schema_change_t::NONE;
    if (t.words.size() > 1 && p_keyword_one_of(t.words[1], SCHEMA_CHANGE_SECOND_WORDS))
        return schema_change_t::DATABASES;
    bool create = is_code_word(t, 0, "CREATE");
    if (!create && !is_code_word(t, 0, "DROP")) return schema_change_t::TABLES;
    size_t i = 1;
    if (create && is_code_word(t, i, "OR") && is_code_word(t, i + 1, "REPLACE")) i += 2;
    if (create && (is_code_word(t, i, "GLOBAL") || is_code_word(t, i, "LOCAL"))) i++;
    if (is_code_word(t, i, "TEMPORARY") || is_code_word(t, i, "TEMP")) return schema_change_t::NONE;
    i++;  // the kind of object: TABLE, FUNCTION, VIEW...
    if (is_code_word(t, i, "IF")) i += is_code_word(t, i + 1, "NOT") ? 3 : 2;
    if (names_temporary_objects(t, i, temporary_schema(engine), rules)) return schema_change_t::NONE;
    return schema_change_t::TABLES;
}

}  // namespace

schema_change_t schema_change(engine_t engine, std::string_view text, const sql_rules_t& rules) {
    schema_change_t result = schema_change_t::NONE;
    for (std::string_view statement : split_sql(text, rules, true))
        result = std::max(result, statement_schema_change(engine, read_sql_words(statement, rules), rules));
    return result;
}

xa_statement_t xa_statement(engine_t engine, std::string_view text, const sql_rules_t& rules) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return mariadb_xa_statement(text, rules);
        case protocol_t::POSTGRES:
            return postgres_xa_statement(text, rules);
        case protocol_t::MSSQL:
        case protocol_t::SQLITE:
            break;
    }
    return {};
}

// =============================================================================================
// 4. Transactions and commits
// =============================================================================================

std::string_view transaction_statement(std::string_view text, const sql_rules_t& rules) {
    if (rules.go_batches) {
        if (statement_makes(text, rules) == 3) return {};  // the body doesn't run now
        const sql_reading_t reading = read_sql_words(text, rules);
        const std::vector<sql_read_word_t>& w = reading.words;
        for (size_t i = 0; i < w.size(); i++) {
            if (p_keyword(w[i], "COMMIT") || p_keyword(w[i], "ROLLBACK")) return w[i].source;
            if ((p_keyword(w[i], "BEGIN") || p_keyword(w[i], "SAVE")) && i + 1 < w.size() &&
                p_keyword_one_of(w[i + 1], MSSQL_TRANSACTION_NOUNS))
                return w[i].source;
        }
        return {};
    }
    for (std::string_view statement : split_sql(text, rules, true)) {
        const sql_reading_t reading = read_sql_words(statement, rules, 1);
        if (reading.words.empty()) continue;
        const sql_read_word_t& word = reading.words[0];
        if (p_keyword(word, "BEGIN") && statement_makes(statement, rules) != 0) continue;
        if (p_keyword_one_of(word, TRANSACTION_WORDS)) return word.source;
    }
    return {};
}

bool may_commit(engine_t engine, std::string_view text, const sql_rules_t& rules) {
    for (std::string_view unit : split_sql(text, rules, false)) {
        sql_code_tokens_t code = sql_code_tokens(unit, rules);
        if (code.texts.empty()) continue;
        bool commits = false;
        switch (ENGINES[engine].protocol) {
            case protocol_t::MSSQL:
                commits = mssql_may_commit_statement(unit, code, rules);
                break;
            case protocol_t::MARIADB:
            case protocol_t::POSTGRES:
            case protocol_t::SQLITE:
                commits = may_commit_statement(engine, unit, code, rules);
                break;
        }
        if (commits) return true;
    }
    return false;
}

bool may_commit_statement(engine_t engine, std::string_view text, const sql_code_tokens_t& code,
                          const sql_rules_t& rules) {
    const engine_info_t& e = ENGINES[engine];
    const bool mariadb = e.protocol == protocol_t::MARIADB;
    const size_t n = code.texts.size();
    const uint8_t makes = statement_makes(text, rules);

    if (makes == 2) {  // a compound statement runs now: any committing word inside counts
        for (const sql_read_word_t& word : read_sql_words(text, rules).words) {
            if (p_keyword(word, "BEGIN")) continue;
            if (p_keyword_one_of(word, e.transaction_end_words) || p_keyword_one_of(word, e.implicit_commit_words))
                return true;
            // The setting among these (autocommit) counts by its name: quoted, or after "@@".
            if ((word.kind == WORD || word.kind == NAME) &&
                p_one_of_ignore_case(word.text, e.implicit_commit_more_words))
                return true;
        }
        return false;
    }
    if (mariadb) {
        bool commits = mariadb_commits_implicitly(engine, text, rules, true);
        if (makes != 0 || commits) return commits;
    } else if (makes != 0) {
        return false;  // defining a routine runs nothing of its body
    }

    // The parts between ";" tokens (inside versioned code a semicolon doesn't end the statement).
    for (size_t start = 0, i = 0; i <= n; i++) {
        if (i < n && code.texts[i] != ";") continue;
        if (i > start) {
            const char* from = code.texts[start].data();
            const char* to = code.texts[i - 1].data() + code.texts[i - 1].size();
            std::string_view part(from, (size_t)(to - from));
            // The whole text's first part was asked above.
            if (mariadb && start != 0 && mariadb_commits_implicitly(engine, part, rules, true)) return true;
            xa_statement_kind_t xa = xa_statement(engine, part, rules).kind;
            if (xa == xa_statement_kind_t::PREPARE || xa == xa_statement_kind_t::COMMIT) return true;
            if (code.kinds[start] == WORD && p_one_of_ignore_case(code.texts[start], e.transaction_end_words))
                return true;
        }
        start = i + 1;
    }
    return false;
}

// =============================================================================================
// 5. Comparing statements, rules and settings
// =============================================================================================

namespace {

// The statement's words without its trailing semicolons.
sql_reading_t statement_words(std::string_view text, const sql_rules_t& rules) {
    sql_reading_t reading = read_sql_words(text, rules);
    while (!reading.words.empty() && reading.words.back().kind == SEMICOLON) reading.words.pop_back();
    return reading;
}

bool same_words(const sql_reading_t& a, const sql_reading_t& b, const sql_rules_t& rules) {
    if (a.words.size() != b.words.size()) return false;
    for (size_t i = 0; i < a.words.size(); i++)
        if (!p_same_word(a.words[i], b.words[i], rules)) return false;
    return true;
}

bool is_punctuation(const std::vector<sql_read_word_t>& w, size_t i, std::string_view text) {
    return i < w.size() && w[i].kind == PUNCTUATION && w[i].text == text;
}

// A SET of one of the session's own settings in the plain form: "SET SESSION x", and where the
// rules have variables "SET LOCAL x", "SET @@x", "SET @@session.x" and "SET @@local.x", all name
// the session's x as "SET x" does. GLOBAL forms stay as they are: another setting.
void plain_session_set(sql_reading_t& reading, const sql_rules_t& rules) {
    std::vector<sql_read_word_t>& w = reading.words;
    if (w.size() < 2 || !p_keyword(w[0], "SET")) return;
    if (p_keyword(w[1], "SESSION") || (rules.variable_names && p_keyword(w[1], "LOCAL"))) {
        w.erase(w.begin() + 1);
        return;
    }
    // "@@" right before the name, no blank between: a system variable.
    if (!rules.variable_names || !is_punctuation(w, 1, "@") || !is_punctuation(w, 2, "@") || w.size() < 4 ||
        w[1].source.data() + 1 != w[2].source.data() || w[2].source.data() + 1 != w[3].source.data())
        return;
    const bool scoped =
        w[3].kind == WORD && (p_equal_ignore_case(w[3].text, "SESSION") || p_equal_ignore_case(w[3].text, "LOCAL"));
    if (scoped && is_punctuation(w, 4, ".")) {
        w.erase(w.begin() + 1, w.begin() + 5);
    } else {
        w.erase(w.begin() + 1, w.begin() + 3);
        w[1].variable = false;
    }
}

}  // namespace

bool same_statement(std::string_view a, std::string_view b, const sql_rules_t& rules) {
    if (b.empty()) return false;
    return same_words(statement_words(a, rules), statement_words(b, rules), rules);
}

bool reads_the_same(std::string_view text, const sql_rules_t& rules_a, const sql_rules_t& rules_b) {
    sql_lex_state_t a{}, b{};
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        sql_token_t ta = read_sql_token(text, p, rules_a, a, -1);
        sql_token_t tb = read_sql_token(text, p, rules_b, b, -1);
        if (ta.end != tb.end) return false;
        p = ta.end;
    }
    return a.open == b.open && a.in_versioned_code == b.in_versioned_code;
}

bool sets_setting(std::string_view text, std::string_view pattern, std::span<const std::string_view> values,
                  const sql_rules_t& rules) {
    if (pattern.empty()) return false;
    sql_reading_t reading = statement_words(text, rules);
    plain_session_set(reading, rules);
    for (std::string_view value : values) {
        const std::string filled = base::message(pattern, value);
        sql_reading_t wanted = statement_words(filled, rules);
        plain_session_set(wanted, rules);
        if (same_words(reading, wanted, rules)) return true;
    }
    return false;
}

}  // namespace zevod
