// What a statement destroys of the stored data, and whether it changes rows, read through the DDL
// parser's tokens: the review of a schema change warns from what each statement does, so a
// comment, a string or a name that holds "DROP TABLE" or "UPDATE" says nothing, and a statement
// written in any form the server takes is caught.
#include "zevod/ddl_parse_internal.h"
#include "zevod/engine.h"
#include "zevod/sql_text.h"

namespace zevod {

using enum definition_token_kind_t;

namespace {

// Words after DROP inside ALTER TABLE that drop no stored data: keys, checks, periods and column
// properties. A bare name after DROP is a column, except on SQL Server where it is a constraint.
constexpr std::string_view KEPT_DATA_DROPS[] = {
    "INDEX",   "KEY",        "PRIMARY", "FOREIGN",    "CONSTRAINT", "CHECK",      "UNIQUE",     "FULLTEXT",
    "SPATIAL", "PERIOD",     "DEFAULT", "NOT",        "IDENTITY",   "EXPRESSION", "ROWGUIDCOL", "PERSISTED",
    "MASKED",  "STATISTICS", "SPARSE",  "FILESTREAM", "ATTRIBUTE",  "VALUE",      "NULL",       "COMPRESSED"};

// Words after DROP inside ALTER TABLE that drop stored data: a column, a partition with its
// rows, the history rows of a system-versioned table.
constexpr std::string_view LOST_DATA_DROPS[] = {"COLUMN", "PARTITION", "SYSTEM"};

// Objects whose drop takes stored rows with it. A view, an index or a sequence holds none.
constexpr std::string_view LOST_DATA_OBJECTS[] = {"TABLE", "DATABASE", "SCHEMA", "OWNED"};

bool p_word(const definition_token_t* t, std::string_view word) {
    return t && p_definition_word_equals(*t, word);
}

// The next statement begins here without a ";" before it: only SQL Server's batches run
// statements written one after the other. Elsewhere a statement goes on to its ";", and a word
// such as INSERT inside it is a name.
bool p_next_statement(const definition_parser_t& p) {
    return p.rules.go_batches && p_at_statement_start(p);
}

// Past the rest of the statement.
void skip_to_statement_end(definition_parser_t& p) {
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END || p_next_statement(p)) return;
        if (p_definition_token_is(p, "("))
            skip_definition_group(p);
        else
            p.position++;
    }
}

// A WHERE at the DELETE's own level before its end: the statement's end, the ")" closing the
// group it stands in, or the next statement of a batch.
bool p_where_follows(definition_parser_t& p) {
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END || p_definition_token_is(p, ")")) return false;
        if (p_definition_token_is(p, "(")) {
            skip_definition_group(p);
            continue;
        }
        if (p_word(t, "WHERE")) return true;
        if (p_next_statement(p)) return false;
        p.position++;
    }
    return false;
}

// WITH ... DELETE, and PostgreSQL's DELETE inside a WITH's group: any DELETE of the statement
// without its own WHERE.
bool p_with_deletes_all(definition_parser_t& p) {
    int64_t depth = 0;
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END || (depth == 0 && p_next_statement(p))) return false;
        p.position++;
        if (t->kind == SYMBOL && t->text == "(") depth++;
        if (t->kind == SYMBOL && t->text == ")") depth--;
        if (p_word(t, "DELETE") && !p_where_follows(p)) return true;
    }
    return false;
}

// The clauses of ALTER TABLE, from past its name: a drop of a column, a partition or history,
// or a partition emptied.
bool p_alter_drops_data(definition_parser_t& p) {
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END) return false;
        if (p_definition_token_is(p, "(")) {
            skip_definition_group(p);
            continue;
        }
        // TRUNCATE PARTITION; on SQL Server also a TRUNCATE TABLE after the ALTER in its batch.
        if (p_word(t, "TRUNCATE") && (p_next_statement(p) || p_word(token_at(p, p.position + 1), "PARTITION")))
            return true;
        if (p_word(t, "DROP")) {
            if (p_next_statement(p)) return false;  // DROP VIEW...: the next statement of a batch
            p.position++;
            if (accept_definition_word(p, "IF")) accept_definition_word(p, "EXISTS");
            const definition_token_t* what = current_token(p);
            if (!what || what->kind == END) return false;
            if (what->kind == WORD && (p_one_of_ignore_case(what->text, LOST_DATA_DROPS) ||
                                       p_one_of_ignore_case(what->text, LOST_DATA_OBJECTS)))
                return true;
            if (what->kind == WORD && p_one_of_ignore_case(what->text, KEPT_DATA_DROPS)) continue;
            if ((what->kind == WORD || what->kind == NAME) && p.engine != engine_t::MSSQL) return true;
            continue;
        }
        if (p_next_statement(p)) return false;
        p.position++;
    }
    return false;
}

// The statement at the current token; moves past what it reads.
bool p_statement_drops_data(definition_parser_t& p) {
    const definition_token_t first = p.tokens[(size_t)p.position];
    p.position++;
    if (first.kind != WORD) return false;
    auto is = [&](std::string_view w) { return p_equal_ignore_case(first.text, w); };
    if ((is("CREATE") || is("ALTER")) && !p_created_body(p).empty()) {
        // A routine's body runs later, when it is called, not now.
        skip_definition_body(p);
        return false;
    }
    if (is("DROP")) {
        accept_definition_word(p, "TEMPORARY");
        const definition_token_t* what = current_token(p);
        return what && what->kind == WORD && p_one_of_ignore_case(what->text, LOST_DATA_OBJECTS);
    }
    if (is("TRUNCATE")) return true;
    if (is("DELETE")) return !p_where_follows(p);
    if (is("WITH")) return p_with_deletes_all(p);
    if (is("ALTER")) {
        accept_definition_word(p, "IGNORE");
        accept_definition_word(p, "ONLINE");
        if (!accept_definition_word(p, "TABLE")) return false;
        return p_alter_drops_data(p);
    }
    return false;
}

// Inside an INSERT or a WITH: a row statement that opens a group or follows one (a WITH's
// queries and its own statement), an INSERT's ON CONFLICT … DO UPDATE or ON DUPLICATE KEY UPDATE,
// and INSERT OR REPLACE. FOR UPDATE only locks the rows it reads.
bool p_changes_rows_within(definition_parser_t& p) {
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END || p_next_statement(p)) return false;
        const definition_token_t* before = token_at(p, p.position - 1);
        const definition_token_t* two_before = token_at(p, p.position - 2);
        p.position++;
        if (t->kind != WORD || !before) continue;
        bool after_group = before->kind == SYMBOL && (before->text == "(" || before->text == ")");
        if ((p_word(t, "UPDATE") || p_word(t, "DELETE") || p_word(t, "MERGE")) &&
            (after_group || p_word(before, "DO") || (p_word(before, "KEY") && p_word(two_before, "DUPLICATE"))))
            return true;
        if (p_word(t, "REPLACE") && p_word(before, "OR") && p_word(two_before, "INSERT")) return true;
    }
    return false;
}

// The statement at the current token deletes or changes rows; moves past what it reads.
bool p_statement_changes_rows(definition_parser_t& p) {
    while (p_definition_token_is(p, "(")) p.position++;  // a statement in parentheses
    const definition_token_t* first = current_token(p);
    if (!first || first->kind != WORD) return false;
    p.position++;
    auto is = [&](std::string_view w) { return p_equal_ignore_case(first->text, w); };
    if ((is("CREATE") || is("ALTER")) && !p_created_body(p).empty()) {
        // A routine's or a trigger's body runs later, when it is called or fires.
        skip_definition_body(p);
        return false;
    }
    if (is("UPDATE") || is("DELETE") || is("TRUNCATE") || is("MERGE") || is("REPLACE")) return true;
    if (is("INSERT") || is("WITH")) return p_changes_rows_within(p);
    return false;
}

// Whether some statement of the text gives `f` true, each read from its first token.
bool p_any_statement(std::string_view text, engine_t engine, const sql_rules_t* session_rules,
                     bool (*f)(definition_parser_t&)) {
    definition_parser_t p;
    p.engine = engine;
    start_definition_text(p, text, session_rules);
    while (p.position < (int64_t)p.tokens.size()) {
        if (p.tokens[(size_t)p.position].kind == END) {
            p.position++;
            continue;
        }
        int64_t before = p.position;
        if (f(p)) return true;
        skip_to_statement_end(p);
        if (p.position <= before) p.position = before + 1;
    }
    return false;
}

}  // namespace

bool p_drops_data(std::string_view text, engine_t engine, const sql_rules_t* session_rules) {
    return p_any_statement(text, engine, session_rules, p_statement_drops_data);
}

bool p_changes_rows(std::string_view text, engine_t engine, const sql_rules_t* session_rules) {
    return p_any_statement(text, engine, session_rules, p_statement_changes_rows);
}

}  // namespace zevod
