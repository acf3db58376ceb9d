// Transactions, XA and statement effects per engine (see dialect_transactions.h). Engine-specific
// reading goes through a switch on the engine's protocol into the engine parts.
#include "zevod/dialect_transactions.h"

#include <algorithm>

#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/engines/mariadb/mariadb_text.h"
#include "zevod/engines/mariadb/mariadb_xa.h"
#include "zevod/engines/postgres/postgres_outside.h"
#include "zevod/engines/postgres/postgres_xa.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_pragma.h"
#include "zevod/sql_text.h"

namespace zevod {
namespace {

using enum sql_token_kind_t;

// A server error of this kind: by SQLSTATE where the engine names one, else by error number.
bool p_server_error_is(const result_t& result, std::string_view sqlstate, int64_t error) {
    if (result.kind != result_kind_t::ERROR) return false;
    if (!sqlstate.empty()) return result.error_state == sqlstate;
    return error != 0 && result.error_code == error;
}

// A version rule: true when the text holds no version, else whether it is at least `threshold`.
bool p_version_reaches(std::string_view version_text, server_version_t threshold) {
    const parsed_version_t parsed = p_parse_server_version(version_text);
    return !parsed.ok || p_version_at_least(parsed.version, threshold);
}

}  // namespace

void add_held_id(std::vector<std::string>& held, std::string_view id) {
    if (std::find(held.begin(), held.end(), id) == held.end()) held.emplace_back(id);
}

void remove_held_id(std::vector<std::string>& held, std::string_view id) {
    for (size_t i = 0; i < held.size();) {
        if (held[i] == id) {
            held[i] = std::move(held.back());
            held.pop_back();
        } else {
            i++;
        }
    }
}

std::string xa_end_sql(engine_t engine, std::string_view xid, bool commit) {
    const engine_info_t& e = ENGINES[engine];
    const std::string_view pattern = commit ? e.prepared_commit_sql : e.prepared_rollback_sql;
    if (xid.empty() || pattern.empty()) return "";
    return base::message(pattern, xid);
}

xa_held_t xa_prepared_after(engine_t engine, std::span<const std::string> held, std::string_view batch,
                            const sql_rules_t& rules, std::span<const result_t> results) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return mariadb_xa_prepared_after(engine, held, batch, rules, results);
        case protocol_t::POSTGRES:
            return postgres_xa_prepared_after(held, batch, rules, results);
        case protocol_t::MSSQL:
        case protocol_t::SQLITE:
            break;
    }
    return {std::vector<std::string>(held.begin(), held.end()), false};
}

bool p_xa_unknown_xid(engine_t engine, const result_t& result) {
    const engine_info_t& e = ENGINES[engine];
    return p_server_error_is(result, e.unknown_xid_sqlstate, e.unknown_xid_error);
}

bool p_refused_as_write(engine_t engine, const result_t& result) {
    const engine_info_t& e = ENGINES[engine];
    return p_server_error_is(result, e.read_only_sqlstate, e.read_only_error);
}

bool p_xa_outlives_session(engine_t engine, std::string_view server_version) {
    return p_version_reaches(server_version, ENGINES[engine].xa_outlives_session_from);
}

bool p_session_stays_in_prepared_branch(engine_t engine, std::string_view server_version) {
    const parsed_version_t parsed = p_parse_server_version(server_version);
    return !parsed.ok || !p_version_at_least(parsed.version, ENGINES[engine].prepared_branch_left_from);
}

std::string prepared_held_sql(engine_t engine, std::span<const std::string> ids) {
    const std::string_view pattern = ENGINES[engine].prepared_held_sql;
    if (ids.empty() || pattern.empty()) return "";
    std::string list;
    for (const std::string& id : ids) {
        if (!list.empty()) list += ", ";
        list += id;  // already a literal
    }
    return base::message(pattern, list);
}

std::string end_session_sql(engine_t engine, int32_t session_id, std::string_view session_start) {
    return base::message(ENGINES[engine].end_session_sql, session_id, quote_string(engine, session_start), "-1");
}

std::string use_database_sql(engine_t engine, std::string_view database) {
    const std::string_view pattern = ENGINES[engine].use_database_sql;
    if (pattern.empty()) return "";
    return base::message(pattern, quote_name(engine, database));
}

bool commits_implicitly(engine_t engine, std::string_view statement, const sql_rules_t& rules,
                        bool unknown_value_commits) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return mariadb_commits_implicitly(engine, statement, rules, unknown_value_commits);
        case protocol_t::POSTGRES:
        case protocol_t::MSSQL:
        case protocol_t::SQLITE:
            break;
    }
    return false;
}

bool p_transactional_ddl(engine_t engine) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return false;
        case protocol_t::POSTGRES:
        case protocol_t::MSSQL:
        case protocol_t::SQLITE:
            break;
    }
    return true;
}

namespace {

// The statement's leading words, bare words only: quoted names, strings and punctuation end them.
struct leading_words_t {
    std::vector<std::string> words;  // upper-cased
    sql_code_tokens_t tokens;
};

leading_words_t leading_words(std::string_view statement, const sql_rules_t& rules) {
    leading_words_t out;
    out.tokens = sql_code_tokens(statement, rules);
    for (size_t i = 0; i < out.tokens.texts.size() && out.tokens.kinds[i] == WORD; i++)
        out.words.push_back(uppercase(out.tokens.texts[i]));
    return out;
}

// The words `w` begin with `head` (upper-case words separated by single blanks).
bool p_begins(std::span<const std::string> w, std::string_view head) {
    size_t i = 0;
    while (!head.empty()) {
        size_t blank = head.find(' ');
        std::string_view word = head.substr(0, blank);
        if (i >= w.size() || w[i] != word) return false;
        i++;
        head = blank == std::string_view::npos ? std::string_view() : head.substr(blank + 1);
    }
    return true;
}

// SQL Server refuses these inside a user transaction.
std::string mssql_outside(std::span<const std::string> w) {
    if (w.empty()) return {};
    for (std::string_view head :
         {"CREATE DATABASE", "ALTER DATABASE", "DROP DATABASE", "CREATE FULLTEXT CATALOG", "ALTER FULLTEXT CATALOG",
          "DROP FULLTEXT CATALOG", "CREATE FULLTEXT INDEX", "ALTER FULLTEXT INDEX", "DROP FULLTEXT INDEX"})
        if (p_begins(w, head)) return std::string(head);
    if (w[0] == "BACKUP" || w[0] == "RESTORE" || w[0] == "RECONFIGURE") return w[0];
    return {};
}

// SQLite refuses VACUUM, ATTACH and DETACH and a change of the journal mode to or from WAL in a
// transaction. The PRAGMA is known by its name in any spelling SQLite takes ("main"."journal_mode").
std::string sqlite_outside(std::string_view statement, std::span<const std::string> w, const sql_rules_t& rules) {
    if (w.empty()) return {};
    if (w[0] == "VACUUM" || w[0] == "ATTACH" || w[0] == "DETACH") return w[0];
    if (p_names_pragma(statement, "journal_mode", rules)) return "PRAGMA journal_mode";
    return {};
}

}  // namespace

std::vector<outside_transaction_t> outside_transaction_statements(engine_t engine,
                                                                  std::span<const std::string> statements,
                                                                  const sql_rules_t& rules) {
    std::vector<outside_transaction_t> out;
    if (!p_transactional_ddl(engine)) return out;
    // PostgreSQL reads each statement as its grammar does, not by its leading words.
    if (ENGINES[engine].protocol == protocol_t::POSTGRES) return postgres_outside_transaction(statements, rules);
    const engine_info_t& e = ENGINES[engine];
    std::vector<leading_words_t> read;
    for (const std::string& statement : statements) read.push_back(leading_words(statement, rules));
    for (size_t i = 0; i < statements.size(); i++) {
        const std::vector<std::string>& w = read[i].words;
        std::string what;
        switch (ENGINES[engine].protocol) {
            case protocol_t::POSTGRES:
                break;
            case protocol_t::MSSQL:
                what = mssql_outside(w);
                break;
            case protocol_t::SQLITE:
                what = sqlite_outside(statements[i], w, rules);
                // A script switches the foreign keys before its transaction (first) or after it
                // (last); one whose value isn't read is left to SQLite, one statement at a time.
                if (what.empty() && i > 0 && i + 1 < statements.size() &&
                    pragma_switch(statements[i], e.foreign_keys_pragma_sql, e, rules) != sql_switch_t::NONE)
                    what = "PRAGMA foreign_keys";
                break;
            case protocol_t::MARIADB:
                break;
        }
        if (!what.empty()) out.push_back({(int64_t)i, std::move(what)});
    }
    return out;
}

bool p_refused_in_transaction(engine_t engine, const result_t& result, std::string_view statement,
                              const sql_rules_t& rules) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::POSTGRES:
            return postgres_refused_in_transaction(result, statement, rules);
        case protocol_t::MARIADB:
        case protocol_t::MSSQL:
        case protocol_t::SQLITE:
            break;
    }
    return false;
}

bool calls_stored_function(std::string_view statement, const sql_rules_t& rules,
                           std::span<const std::string> functions) {
    const sql_code_tokens_t t = sql_code_tokens(statement, rules);
    for (size_t i = 0; i + 1 < t.texts.size(); i++) {
        if ((t.kinds[i] != WORD && t.kinds[i] != NAME) || t.kinds[i + 1] != PUNCTUATION || t.texts[i + 1] != "(")
            continue;
        // A schema-qualified call is taken for a stored function whatever its name.
        if (i > 0 && t.kinds[i - 1] == PUNCTUATION && t.texts[i - 1] == ".") return true;
        const std::string name = unquote_sql_name(t.texts[i], t.kinds[i]);
        for (const std::string& function : functions)
            if (p_equal_ignore_case(name, function)) return true;
    }
    return false;
}

bool may_have_effects(engine_t engine, std::string_view statement, const sql_rules_t& rules,
                      std::span<const std::string> functions) {
    if (!is_read_query(statement, rules)) return true;
    if (p_equal_ignore_case(first_sql_word(statement, rules), "EXPLAIN")) return false;
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return calls_stored_function(statement, rules, functions);
        case protocol_t::POSTGRES:
            return !reads_without_effects(statement, rules);
        case protocol_t::MSSQL:
        case protocol_t::SQLITE:
            break;
    }
    return false;
}

}  // namespace zevod
