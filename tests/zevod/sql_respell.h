// Respellings of SQL statements for the classifiers' differential tests: the statements found in
// the project's tests (tests/fixtures/classify/statements.txt) and a few generated ones, and a
// respeller that changes keyword case, blanks and newlines, comments between tokens, versioned
// comments around a statement's tail (MariaDB, MySQL), quoting of names where the grammar takes a
// name, schema qualifiers on table names and the session forms of SET. Every range is drawn as
// value % range from std::mt19937_64.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/diagram_corpus.h"
#include "zevod/sql_text.h"

namespace test::respell {

using zevod::engine_t;
using zevod::ENGINES;
using zevod::protocol_t;
using zevod::sql_rules_t;
using zevod::sql_token_kind_t;
using enum engine_t;
using enum sql_token_kind_t;
using zevod::p_equal_ignore_case;
using zevod::p_find_ignore_case;
using zevod::p_one_of_ignore_case;
using zevod::p_starts_with_ignore_case;

inline const sql_rules_t& respell_rules(engine_t e) {
    return ENGINES[e].rules;
}

inline uint64_t env_number(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

struct pool_statement_t {
    engine_t engine;
    std::string text;
};

// Statements around what the classifiers decide: settings, temporary schemas, transaction
// words, XA ids, write words among names and strings.
inline const pool_statement_t GENERATED[] = {
    {MARIADB, "SET autocommit = 0"},
    {MARIADB, "SET autocommit = 1"},
    {MARIADB, "SET autocommit = ON"},
    {MARIADB, "SET GLOBAL autocommit = 1"},
    {MARIADB, "SET @autocommit = 1"},
    {MARIADB, "SET character_set_client = latin1"},
    {MARIADB, "SET collation_connection = utf8mb4_bin"},
    {MARIADB, "SET NAMES latin1"},
    {MARIADB, "SET sql_mode = '', autocommit = 1"},
    {MARIADB, "SELECT @@session.autocommit, @@autocommit"},
    {MARIADB, "CREATE TEMPORARY TABLE t (a int)"},
    {MARIADB, "DROP TEMPORARY TABLE IF EXISTS t, u"},
    {MARIADB, "CREATE TABLE shop.t (a int)"},
    {MARIADB, "CREATE DATABASE IF NOT EXISTS d"},
    {MARIADB, "XA START 'x', 'b', 7"},
    {MARIADB, "XA PREPARE 'x'"},
    {MARIADB, "XA COMMIT 'x' ONE PHASE"},
    {MARIADB, "XA ROLLBACK 'x'"},
    {MARIADB, "XA RECOVER"},
    {MARIADB, "START TRANSACTION READ ONLY"},
    {MARIADB, "SAVEPOINT s"},
    {MARIADB, "ROLLBACK TO SAVEPOINT s"},
    {MARIADB, "SELECT update_time, commit FROM t WHERE begin = 1"},
    {MARIADB, "SELECT * FROM t FOR UPDATE"},
    {MARIADB, "SELECT NEXT VALUE FOR s"},
    {MARIADB, "LOCK TABLES t WRITE"},
    {MYSQL, "SET autocommit = 1"},
    {MYSQL, "TRUNCATE TABLE t"},
    {POSTGRES, "SET search_path = public"},
    {POSTGRES, "SET client_encoding TO 'UTF8'"},
    {POSTGRES, "CREATE TEMP TABLE t (a int)"},
    {POSTGRES, "CREATE TABLE pg_temp.t (a int)"},
    {POSTGRES, "DROP TABLE pg_temp.a, pg_temp.b"},
    {POSTGRES, "DROP TABLE pg_temp.a, public.b"},
    {POSTGRES, "DROP FUNCTION IF EXISTS pg_temp.f(int)"},
    {POSTGRES, "PREPARE TRANSACTION 'x'"},
    {POSTGRES, "COMMIT PREPARED 'x'"},
    {POSTGRES, "ROLLBACK PREPARED 'x'"},
    {POSTGRES, "BEGIN ISOLATION LEVEL SERIALIZABLE"},
    {POSTGRES, "END"},
    {POSTGRES, "SELECT nextval('s'), t.a FROM t"},
    {POSTGRES, "SELECT * FROM t FOR SHARE"},
    {POSTGRES, "CREATE SCHEMA s"},
    {POSTGRES, "DO $$ BEGIN COMMIT; END $$"},
    {SQLITE, "PRAGMA foreign_keys = OFF"},
    {SQLITE, "PRAGMA foreign_keys = 1"},
    {SQLITE, "PRAGMA foreign_keys = no"},
    {SQLITE, "PRAGMA legacy_alter_table = ON"},
    {SQLITE, "PRAGMA journal_mode = WAL"},
    {SQLITE, "CREATE TEMP TABLE t (a)"},
    {SQLITE, "CREATE TABLE temp.t (a)"},
    {SQLITE, "DROP TABLE IF EXISTS temp.t"},
    {SQLITE, "DROP TABLE main.t"},
    {SQLITE, "BEGIN IMMEDIATE"},
    {SQLITE, "END TRANSACTION"},
    {SQLITE, "RELEASE sp"},
    {SQLITE, "INSERT INTO t VALUES (1)"},
    {MSSQL, "BEGIN TRAN"},
    {MSSQL, "SAVE TRANSACTION x"},
    {MSSQL, "IF @@TRANCOUNT > 0 COMMIT"},
    {MSSQL, "SELECT * FROM #t"},
    {MSSQL, "SELECT @commit = 1"},
    {MSSQL, "EXEC sp_who"},
    {MSSQL, "UPDATE t SET a = 1"},
    {MSSQL, "DROP TABLE IF EXISTS t"},
};

inline std::vector<pool_statement_t> respelling_pool() {
    std::vector<pool_statement_t> pool(std::begin(GENERATED), std::end(GENERATED));
    std::istringstream in(test::diagram_corpus_file("tests/fixtures/classify/statements.txt"));
    for (std::string line; std::getline(in, line);) {
        size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        // The respeller lexes under fixed rules; a text that switches backslash escapes lexes
        // otherwise after the switch.
        if (p_find_ignore_case(line, "standard_conforming_strings", 0) >= 0) continue;
        for (int e = 0; e < ENGINE_COUNT; e++)
            if (ENGINES[(engine_t)e].key == std::string_view(line).substr(0, tab))
                pool.push_back({(engine_t)e, line.substr(tab + 1)});
    }
    return pool;
}

// Words that are keywords somewhere in the pool without being in the highlighter's lists or the
// engines' reserved words: never quoted, and re-cased.
inline constexpr std::string_view MORE_KEYWORDS[] = {
    "IF",          "NOT",          "EXISTS",    "ONLY",        "LATERAL",      "NOWAIT",   "SKIP",      "OF",
    "DUAL",        "TEMPORARY",    "TEMP",      "UNLOGGED",    "LOW_PRIORITY", "IGNORE",   "DELAYED",   "HIGH_PRIORITY",
    "QUICK",       "CONCURRENTLY", "OUTFILE",   "DUMPFILE",    "STDIN",        "STDOUT",   "CURRENT",   "AUTHORIZATION",
    "STATISTICS",  "TABLES",       "SAVEPOINT", "TRANSACTION", "WORK",         "TRAN",     "NAMES",     "CHARACTER",
    "CHARSET",     "PASSWORD",     "ROLE",      "STATEMENT",   "GLOBAL",       "SESSION",  "LOCAL",     "DEFAULT",
    "PERSIST",     "PERSIST_ONLY", "TIME",      "CONSTRAINTS", "OR",           "REPLACE",  "LOCKED",    "WAIT",
    "SHARE",       "MODE",         "CASCADE",   "RESTRICT",    "PROGRAM",      "NEXT",     "VALUE",     "SEQUENCE",
    "START",       "SAVE",         "XA",        "PRAGMA",      "RELEASE",      "ABORT",    "PREPARE",   "PREPARED",
    "EXEC",        "EXECUTE",      "CALL",      "RENAME",      "GRANT",        "REVOKE",   "LOCK",      "UNLOCK",
    "VACUUM",      "ANALYZE",      "DO",        "IMMEDIATE",   "EXCLUSIVE",    "DEFERRED", "ISOLATION", "LEVEL",
    "READ",        "WRITE",        "ATOMIC",    "RECOVER",     "ONE",          "PHASE",    "TO",        "FOR",
    "DISTRIBUTED", "TRY",          "CATCH",     "PROCEDURE",   "FUNCTION",     "TRIGGER",  "SCHEMA",    "VERBOSE",
    "FULL",        "USING",        "RETURNS",   "LANGUAGE",    "DETACH",       "ATTACH",   "GO",        "PRINT",
    "UNION",       "CONVERSATION", "ENABLE",    "DISABLE",     "OUTPUT",       "INSTEAD",  "EACH",      "ROW",
    "AFTER",       "BEFORE",
};

inline bool is_keyword(engine_t engine, std::string_view word) {
    return p_is_sql_keyword(word) || p_is_sql_function(word) || p_is_sql_type(word) || is_reserved_word(engine, word) ||
           p_one_of_ignore_case(word, MORE_KEYWORDS);
}

// Words after which a name stands (a table, a database, a savepoint, a pragma, a setting).
inline constexpr std::string_view NAME_CONTEXTS[] = {"FROM",   "JOIN", "INTO", "UPDATE",    "TABLE",
                                                     "PRAGMA", "USE",  "VIEW", "SAVEPOINT", "DATABASE"};
inline constexpr std::string_view TABLE_CONTEXTS[] = {"FROM", "JOIN", "INTO", "UPDATE", "TABLE"};
// Words after SET that name no setting of the session.
inline constexpr std::string_view SET_NOT_SETTINGS[] = {
    "NAMES",   "CHARACTER", "CHARSET", "TRANSACTION", "PASSWORD",     "ROLE", "STATEMENT",   "GLOBAL",
    "SESSION", "LOCAL",     "DEFAULT", "PERSIST",     "PERSIST_ONLY", "TIME", "CONSTRAINTS", "SCHEMA"};

struct token_t {
    std::string text;
    sql_token_kind_t kind = WORD;
    bool variable = false;
    std::string before;        // blanks and comments before it, as written
    bool keep_before = false;  // its separator stays as written (versioned comments, GO lines)
};

// The tokens of a text with the blanks and comments before each; empty when the text leaves a
// construct open.
inline bool lex_tokens(std::string_view text, const sql_rules_t& rules, std::vector<token_t>& out, std::string& tail) {
    sql_lex_state_t state{};
    std::string before;
    bool versioned = false;
    for (int64_t p = 0; p < (int64_t)text.size();) {
        const bool was_versioned = state.in_versioned_code;
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        std::string_view piece = text.substr(p, token.end - p);
        if (token.kind == SPACE || token.kind == COMMENT) {
            before += piece;
            versioned = versioned || was_versioned || state.in_versioned_code;
        } else {
            token_t t;
            t.text = piece;
            t.kind = token.kind;
            t.variable = rules.variable_names && p > 0 && (text[p - 1] == '@' || text[p - 1] == '#');
            t.before = std::move(before);
            t.keep_before = versioned || was_versioned;
            before.clear();
            versioned = false;
            out.push_back(std::move(t));
        }
        p = token.end;
    }
    tail = before;
    return state.open == sql_lex_open_t::NONE && !state.in_versioned_code;
}

struct respeller_t {
    std::mt19937_64 rng;
    uint64_t below(uint64_t n) { return rng() % n; }
    bool chance(uint64_t percent) { return below(100) < percent; }
};

inline std::string recase(respeller_t& r, std::string_view word) {
    switch (r.below(3)) {
        case 0:
            return base::ascii_upper_copy(word);
        case 1:
            return base::ascii_lower_copy(word);
        default: {
            std::string out(word);
            for (char& c : out) c = r.chance(50) ? base::ascii_upper(c) : base::ascii_lower(c);
            return out;
        }
    }
}

inline std::string quote(respeller_t& r, engine_t engine, std::string_view word) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return "`" + std::string(word) + "`";
        case protocol_t::POSTGRES:
            return "\"" + base::ascii_lower_copy(word) + "\"";  // the name a bare word folds to
        case protocol_t::MSSQL:
            return r.chance(50) ? "[" + std::string(word) + "]" : "\"" + std::string(word) + "\"";
        case protocol_t::SQLITE:
            switch (r.below(3)) {
                case 0:
                    return "\"" + std::string(word) + "\"";
                case 1:
                    return "`" + std::string(word) + "`";
                default:
                    return "[" + std::string(word) + "]";
            }
    }
    return std::string(word);
}

// Blanks, or a comment the engine has between blanks.
inline std::string separator(respeller_t& r, engine_t engine, bool comments, bool keep_line) {
    static constexpr std::string_view BLANKS[] = {" ", "  ", "\n", "\t", " \n\t "};
    std::string blank(BLANKS[r.below(std::size(BLANKS))]);
    if (keep_line && blank.find('\n') == std::string::npos) blank += '\n';
    if (!comments || r.chance(50)) return blank;
    const bool mariadb = ENGINES[engine].protocol == protocol_t::MARIADB;
    switch (r.below(mariadb ? 4 : 3)) {
        case 0:
            return blank + "/* COMMIT; 'DROP */" + blank;
        case 1:
            return " /**/ ";
        case 2:
            return " -- ROLLBACK; `x\n" + blank;
        default:
            return " # BEGIN; \"y\n" + blank;
    }
}

struct respelling_t {
    std::string text;
    bool same = true;  // the same statement: no qualifier or SET form added
};

inline respelling_t respell(respeller_t& r, engine_t engine, std::string_view original) {
    const sql_rules_t& rules = respell_rules(engine);
    const protocol_t protocol = ENGINES[engine].protocol;
    std::vector<token_t> t;
    std::string tail;
    respelling_t out;
    if (!lex_tokens(original, rules, t, tail) || t.empty()) {
        out.text = original;
        return out;
    }
    const size_t n = t.size();
    auto word_is = [&](size_t i, std::string_view w) {
        return i < n && t[i].kind == WORD && !t[i].variable && p_equal_ignore_case(t[i].text, w);
    };
    auto punct_is = [&](size_t i, std::string_view p) { return i < n && t[i].kind == PUNCTUATION && t[i].text == p; };
    bool temporary = false, with = false, one_statement = true, comments = false;
    for (size_t i = 0; i < n; i++) {
        temporary = temporary || word_is(i, "TEMP") || word_is(i, "TEMPORARY");
        with = with || word_is(i, "WITH");
        one_statement = one_statement && (t[i].kind != SEMICOLON || i + 1 == n);
        comments = comments || t[i].before.find_first_of("-#/") != std::string::npos;
        // SQL Server's GO lines: the blanks around GO stay as written.
        if (protocol == protocol_t::MSSQL && word_is(i, "GO")) {
            t[i].keep_before = true;
            if (i + 1 < n) t[i + 1].keep_before = true;
        }
    }

    // The session forms of SET: "SET x = v" as "SET SESSION x = v", "SET @@session.x = v"...
    std::string set_form;
    if (word_is(0, "SET") && n > 3 && !t[1].variable && (t[1].kind == WORD || t[1].kind == NAME) &&
        !(t[1].kind == WORD && p_one_of_ignore_case(t[1].text, SET_NOT_SETTINGS)) && !punct_is(1, "@") &&
        (punct_is(2, "=") || (protocol == protocol_t::POSTGRES && word_is(2, "TO"))) && r.chance(40)) {
        static constexpr std::string_view MARIADB_FORMS[] = {"SESSION ",   "LOCAL ",     "@@",
                                                             "@@session.", "@@SESSION.", "@@local."};
        if (protocol == protocol_t::MARIADB) set_form = MARIADB_FORMS[r.below(std::size(MARIADB_FORMS))];
        if (protocol == protocol_t::POSTGRES) set_form = "SESSION ";
        out.same = set_form.empty();
    }

    // Qualifiers: on table names, where no temporary object, common table or SHOW (whose FROM may
    // name a database) makes one wrong.
    std::string qualifier;
    if (!with && !word_is(0, "SHOW") && r.chance(30)) {
        switch (protocol) {
            case protocol_t::MARIADB:
                qualifier = "shop.";
                break;
            case protocol_t::POSTGRES:
                if (!temporary) qualifier = "public.";
                break;
            case protocol_t::SQLITE:
                if (!temporary) qualifier = "main.";
                break;
            case protocol_t::MSSQL:
                qualifier = "dbo.";
                break;
        }
    }

    // The statement's tail from token `versioned_from` in a versioned comment (MariaDB, MySQL):
    // the code is read as if the comment weren't there.
    size_t versioned_from = n + 1;
    if (protocol == protocol_t::MARIADB && one_statement && !comments && r.chance(25)) {
        size_t k = r.below(n);
        if (k == 0 || !t[k].before.empty()) versioned_from = k;
    }
    size_t code_end = n;  // the tokens a versioned comment may hold: a trailing semicolon stays out
    if (t[n - 1].kind == SEMICOLON) code_end--;
    if (versioned_from >= code_end) versioned_from = n + 1;

    for (size_t i = 0; i < n; i++) {
        token_t& k = t[i];
        const bool inside = i > versioned_from && i < code_end;
        const bool was_separated = !k.before.empty() || (i > 0 && punct_is(i - 1, ","));
        if (!k.keep_before && (was_separated || i == 0) && (i > 0 || r.chance(20))) {
            const bool line = k.before.find('\n') != std::string::npos && protocol == protocol_t::MSSQL;
            if (r.chance(70)) k.before = separator(r, engine, !inside, line);
        }
        if (k.kind != WORD || k.variable) continue;
        const bool keyword = is_keyword(engine, k.text);
        if (keyword) {
            if (r.chance(50)) k.text = recase(r, k.text);
            continue;
        }
        // A bare word that the grammar takes as a name: a part of a qualified name, a name after a
        // word that names one, or the setting a SET assigns.
        const bool call = punct_is(i + 1, "(");
        const bool qualified = punct_is(i + 1, ".") || punct_is(i - 1, ".");
        const bool after_context =
            i > 0 && t[i - 1].kind == WORD && !t[i - 1].variable && p_one_of_ignore_case(t[i - 1].text, NAME_CONTEXTS);
        const bool after_exists = word_is(i - 1, "EXISTS") && (word_is(i - 2, "IF") || word_is(i - 2, "NOT"));
        const bool table_after_exists = after_exists && (word_is(i - 3, "TABLE") || word_is(i - 4, "TABLE"));
        const bool setting = i > 0 &&
                             (word_is(i - 1, "SET") || word_is(i - 1, "SESSION") || word_is(i - 1, "GLOBAL")) &&
                             (punct_is(i + 1, "=") || (protocol == protocol_t::POSTGRES && word_is(i + 1, "TO")));
        const bool qualifies =
            !qualifier.empty() && !qualified && !call &&
            ((i > 0 && t[i - 1].kind == WORD && p_one_of_ignore_case(t[i - 1].text, TABLE_CONTEXTS)) ||
             table_after_exists) &&
            !p_starts_with_ignore_case(k.text, "pg_") && !p_starts_with_ignore_case(k.text, "sqlite_") &&
            !p_starts_with_ignore_case(k.text, "sys");
        std::string name = k.text;
        // "@@`x`" without a scope is left out: not known to be taken.
        const bool bare_system_variable = i == 1 && set_form == "@@";
        if (!call && !bare_system_variable && (qualified || after_context || after_exists || setting) && r.chance(40))
            name = quote(r, engine, k.text);
        if (qualifies) {
            k.text = qualifier + name;
            out.same = false;
        } else {
            k.text = name;
        }
        if (i == 1 && !set_form.empty()) k.text = set_form + k.text;
    }

    for (size_t i = 0; i < n; i++) {
        if (i == versioned_from) {
            static constexpr std::string_view OPENERS[] = {"/*!", "/*!40101", "/*M!100100"};
            const size_t forms = engine == MYSQL ? 2 : 3;  // MySQL reads "/*M!" as a comment
            out.text += t[i].before.empty() ? " " : t[i].before;
            out.text += OPENERS[r.below(forms)];
            out.text += " ";
        } else {
            out.text += t[i].before;
        }
        out.text += t[i].text;
        if (i + 1 == code_end && versioned_from < n) out.text += " */";
    }
    out.text += tail;
    return out;
}

}  // namespace test::respell
