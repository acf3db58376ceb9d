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
    "set_config", "pg_terminate_backend", "pg_cancel_backend", "pg_promote", "pg_reload_conf",
    "pg_rotate_logfile", "pg_switch_wal", "pg_create_restore_point", "pg_backup_start", "pg_backup_stop",
    "pg_start_backup", "pg_stop_backup", "pg_logical_emit_message", "lo_export",
    // Sequences advance or are set by these; read-only sessions refuse them as writes.
    "nextval", "setval",
};
// Word pairs that make a statement a write on every engine: NEXT VALUE FOR advances a sequence,
// FOR SHARE (and FOR KEY SHARE) locks rows.
constexpr sql_word_pair_t WRITE_PAIRS[] = {{"NEXT", "VALUE"}, {"FOR", "SHARE"}, {"KEY", "SHARE"}};
constexpr std::string_view TRANSACTION_WORDS[] = {"BEGIN", "START", "COMMIT", "ROLLBACK", "SAVEPOINT", "END", "ABORT"};
constexpr std::string_view MSSQL_TRANSACTION_NOUNS[] = {"TRAN", "TRANSACTION", "DISTRIBUTED"};
constexpr std::string_view SCHEMA_CHANGE_WORDS[] = {"CREATE", "ALTER", "DROP", "RENAME"};
constexpr std::string_view SCHEMA_CHANGE_SECOND_WORDS[] = {"DATABASE", "SCHEMA"};
// clang-format on
static_assert(std::size(READ_QUERY_FIRST_WORD_LIST) == 10);
static_assert(std::size(WRITE_WORD_LIST) == 82);

constexpr word_set_t READ_QUERY_FIRST_WORDS(READ_QUERY_FIRST_WORD_LIST);
constexpr word_set_t WRITE_WORDS(WRITE_WORD_LIST);
static_assert(WRITE_WORDS.has("insert") && WRITE_WORDS.has("LO_EXPORT") && !WRITE_WORDS.has("SELECT"));

constexpr std::string_view WRITE_PREFIX = "dblink";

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
    sql_lex_state_t state{};
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        switch (token.kind) {
            case SPACE:
            case COMMENT:
                break;
            case PUNCTUATION:
                if (text[p] != '(') return {};
                break;
            case WORD:
                return text.substr(p, token.end - p);
            default:
                return {};
        }
        p = token.end;
    }
    return {};
}

bool p_is_variable_word(std::string_view text, int64_t start, const sql_rules_t& rules) {
    if (start <= 0 || start > (int64_t)text.size() || !rules.variable_names) return false;
    char before = text[start - 1];
    return before == '@' || before == '#';
}

// =============================================================================================
// 3. Reads, schema changes and XA statements
// =============================================================================================

bool is_read_query(std::string_view text, const sql_rules_t& rules) {
    if (!READ_QUERY_FIRST_WORDS.has(first_sql_word(text, rules))) return false;
    sql_lex_state_t state{};
    std::string_view previous;  // the word before, for the rules' write pairs
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        std::string_view word = text.substr(p, token.end - p);
        switch (token.kind) {
            case SPACE:
            case COMMENT:
                break;
            case WORD:
                if (p_is_variable_word(text, p, rules)) {
                    previous = {};
                    break;
                }
                if (WRITE_WORDS.has(word) || p_starts_with_ignore_case(word, WRITE_PREFIX)) return false;
                for (std::span<const sql_word_pair_t> pairs :
                     {rules.write_pairs, std::span<const sql_word_pair_t>(WRITE_PAIRS)})
                    for (const sql_word_pair_t& pair : pairs)
                        if (p_equal_ignore_case(previous, pair.first) && p_equal_ignore_case(word, pair.second))
                            return false;
                previous = word;
                break;
            default:
                previous = {};
                break;
        }
        p = token.end;
    }
    return true;
}

namespace {

bool is_code_word(const sql_code_tokens_t& t, size_t i, std::string_view word) {
    return i < t.texts.size() && t.kinds[i] == WORD && p_equal_ignore_case(t.texts[i], word);
}

bool is_code_punctuation(const sql_code_tokens_t& t, size_t i, std::string_view text) {
    return i < t.texts.size() && t.kinds[i] == PUNCTUATION && t.texts[i] == text;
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
bool names_temporary_objects(const sql_code_tokens_t& t, size_t i, std::string_view schema) {
    if (schema.empty()) return false;
    const size_t n = t.texts.size();
    while (true) {
        if (!is_code_word(t, i, schema) || !is_code_punctuation(t, i + 1, ".")) return false;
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
schema_change_t statement_schema_change(engine_t engine, const sql_code_tokens_t& t) {
    if (t.texts.empty() || t.kinds[0] != WORD || !p_one_of_ignore_case(t.texts[0], SCHEMA_CHANGE_WORDS))
        return schema_change_t::NONE;
    if (t.kinds.size() > 1 && t.kinds[1] == WORD && p_one_of_ignore_case(t.texts[1], SCHEMA_CHANGE_SECOND_WORDS))
        return schema_change_t::DATABASES;
    bool create = is_code_word(t, 0, "CREATE");
    if (!create && !is_code_word(t, 0, "DROP")) return schema_change_t::TABLES;
    size_t i = 1;
    if (create && is_code_word(t, i, "OR") && is_code_word(t, i + 1, "REPLACE")) i += 2;
    if (create && (is_code_word(t, i, "GLOBAL") || is_code_word(t, i, "LOCAL"))) i++;
    if (is_code_word(t, i, "TEMPORARY") || is_code_word(t, i, "TEMP")) return schema_change_t::NONE;
    i++;  // the kind of object: TABLE, FUNCTION, VIEW...
    if (is_code_word(t, i, "IF")) i += is_code_word(t, i + 1, "NOT") ? 3 : 2;
    if (names_temporary_objects(t, i, temporary_schema(engine))) return schema_change_t::NONE;
    return schema_change_t::TABLES;
}

}  // namespace

schema_change_t schema_change(engine_t engine, std::string_view text, const sql_rules_t& rules) {
    schema_change_t result = schema_change_t::NONE;
    for (std::string_view statement : split_sql(text, rules, true))
        result = std::max(result, statement_schema_change(engine, sql_code_tokens(statement, rules)));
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

namespace {

// The first token of a statement after blanks and comments, when it is a word.
std::string_view leading_word(std::string_view text, const sql_rules_t& rules) {
    sql_lex_state_t state{};
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        if (token.kind == WORD) return text.substr(p, token.end - p);
        if (token.kind != SPACE && token.kind != COMMENT) return {};
        p = token.end;
    }
    return {};
}

}  // namespace

std::string_view transaction_statement(std::string_view text, const sql_rules_t& rules) {
    if (rules.go_batches) {
        if (statement_makes(text, rules) == 3) return {};  // the body doesn't run now
        sql_code_tokens_t code = sql_code_tokens(text, rules);
        const size_t n = code.texts.size();
        for (size_t i = 0; i < n; i++) {
            std::string_view word = code.texts[i];
            if (code.kinds[i] != WORD || p_is_variable_word(text, word.data() - text.data(), rules)) continue;
            if (p_equal_ignore_case(word, "COMMIT") || p_equal_ignore_case(word, "ROLLBACK")) return word;
            if ((p_equal_ignore_case(word, "BEGIN") || p_equal_ignore_case(word, "SAVE")) && i + 1 < n &&
                code.kinds[i + 1] == WORD && p_one_of_ignore_case(code.texts[i + 1], MSSQL_TRANSACTION_NOUNS))
                return word;
        }
        return {};
    }
    for (std::string_view statement : split_sql(text, rules, true)) {
        std::string_view word = leading_word(statement, rules);
        if (p_equal_ignore_case(word, "BEGIN") && statement_makes(statement, rules) != 0) continue;
        if (p_one_of_ignore_case(word, TRANSACTION_WORDS)) return word;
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
        for (size_t i = 0; i < n; i++) {
            std::string_view word = code.texts[i];
            if (code.kinds[i] != WORD || p_equal_ignore_case(word, "BEGIN")) continue;
            if (p_one_of_ignore_case(word, e.transaction_end_words) ||
                p_one_of_ignore_case(word, e.implicit_commit_words) ||
                p_one_of_ignore_case(word, e.implicit_commit_more_words))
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

bool same_statement(std::string_view a, std::string_view b, const sql_rules_t& rules) {
    if (b.empty()) return false;
    sql_code_tokens_t ta = sql_code_tokens(a, rules), tb = sql_code_tokens(b, rules);
    auto code_length = [](const sql_code_tokens_t& t) {
        size_t n = t.kinds.size();
        while (n > 0 && t.kinds[n - 1] == SEMICOLON) n--;
        return n;
    };
    size_t na = code_length(ta), nb = code_length(tb);
    if (na != nb) return false;
    for (size_t i = 0; i < na; i++)
        if (!p_equal_ignore_case(ta.texts[i], tb.texts[i])) return false;
    return true;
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
    for (std::string_view value : values)
        if (same_statement(text, base::message(pattern, value), rules)) return true;
    return false;
}

}  // namespace zevod
