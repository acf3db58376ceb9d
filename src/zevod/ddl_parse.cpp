// The DDL parser's driver: the statement loop that recognises each statement and hands it to its
// parser or skips it with a warning, the checks that only the whole text can settle (the implicit
// Id key, references written in the text, NOT NULL key columns, servers' foreign-key indexes),
// and the entry points of ddl_parse.h.
#include <algorithm>

#include "base/message.h"
#include "zevod/ddl_parse_internal.h"
#include "zevod/dialect.h"
#include "zevod/schema_tables.h"
#include "zevod/schema_text.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace zevod {

using enum definition_token_kind_t;

namespace {

// Statements skipped quietly unless the caller asks to hear about them.
constexpr std::string_view QUIET_WORDS[] = {"DROP",    "SET",      "USE",       "RENAME", "INSERT",   "SELECT",
                                            "UPDATE",  "DELETE",   "START",     "COMMIT", "BEGIN",    "LOCK",
                                            "UNLOCK",  "TRUNCATE", "DELIMITER", "SHOW",   "DESCRIBE", "GO",
                                            "REPLACE", "GRANT",    "REVOKE",    "DENY",   "ROLLBACK"};
static_assert(std::size(QUIET_WORDS) == 23);

constexpr std::string_view BODY_OBJECTS[] = {"PROCEDURE", "PROC", "FUNCTION", "TRIGGER", "VIEW", "EVENT", "PACKAGE"};
constexpr std::string_view BODY_SEARCH_ENDS[] = {"TABLE", "INDEX", "ON", "AS"};
constexpr std::string_view FLAT_BLOCK_ENDS[] = {"IF", "LOOP", "WHILE", "REPEAT", "FOR"};

// The upper-cased first word, and the current word when there is one: "ALTER VIEW".
std::string statement_kind(const definition_parser_t& p, std::string_view first) {
    const definition_token_t* t = current_token(p);
    if (t && t->kind == WORD) return base::message("% %", uppercase(first), uppercase(t->text));
    return uppercase(first);
}

// The object word of a CREATE with a body, else "".
std::string p_created_body(const definition_parser_t& p) {
    for (int64_t i = p.position; i < p.position + 12; i++) {
        const definition_token_t* t = token_at(p, i);
        if (!t || t->kind == END || t->text == "(") return {};
        if (t->kind != WORD) continue;
        if (p_one_of_ignore_case(t->text, BODY_SEARCH_ENDS)) return {};
        if (p_one_of_ignore_case(t->text, BODY_OBJECTS)) return t->text;
    }
    return {};
}

void skip_definition_body(definition_parser_t& p) {
    int64_t depth = 0;
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END) {
            if (p.rules.go_batches) {
                if (t->text == "GO") return;
            } else if (depth <= 0) {
                return;
            }
            p.position++;
            continue;
        }
        p.position++;
        if (p_definition_word_equals(*t, "BEGIN") || p_definition_word_equals(*t, "CASE")) {
            depth++;
        } else if (p_definition_word_equals(*t, "END")) {
            const definition_token_t* n = current_token(p);
            if (n && n->kind == WORD && p_one_of_ignore_case(n->text, FLAT_BLOCK_ENDS)) {
                p.position++;
            } else {
                depth--;
                if (n && p_definition_word_equals(*n, "CASE")) p.position++;
            }
        }
    }
}

void skip_privileges(definition_parser_t& p) {
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END || p_definition_word_is(p, "TO") || p_definition_word_is(p, "FROM")) break;
        if (t->kind == SYMBOL && t->text == "(")
            skip_definition_group(p);
        else
            p.position++;
    }
    if (!accept_definition_word(p, "TO")) accept_definition_word(p, "FROM");
    while (parse_definition_name(p).ok && accept_definition_token(p, ",")) {
    }
    if (accept_definition_word(p, "WITH"))
        for (int i = 0; i < 2 && current_token(p); i++) p.position++;
    if (accept_definition_word(p, "AS")) parse_definition_name(p);
    accept_definition_word(p, "CASCADE");
}

// The setting statements that wrap a table rebuild on SQLite.
bool p_rebuild_setting(const definition_parser_t& p) {
    const engine_info_t& e = ENGINES[p.engine];
    std::string_view statement = statement_text(p);
    return sets_setting(statement, e.foreign_keys_pragma_sql, e.off_words, p.rules) ||
           sets_setting(statement, e.foreign_keys_pragma_sql, e.on_words, p.rules) ||
           same_statement(statement, e.legacy_alter_on_sql, p.rules) ||
           same_statement(statement, e.legacy_alter_off_sql, p.rules);
}

// INSERT INTO a table made by this text [(...)] SELECT: the copy step of a rebuild. Moves past
// what it reads; the caller puts the position back when it is not one.
bool p_rebuild_copy(definition_parser_t& p) {
    if (!accept_definition_word(p, "INTO")) return false;
    parsed_name_t name = parse_table_name(p, true);
    if (!name.ok) return false;
    int64_t table = find_parsed_table(p, name.name);
    if (table < 0 || !p.created_here[(size_t)table]) return false;
    if (p_definition_token_is(p, "(")) skip_definition_group(p);
    if (!p_definition_word_is(p, "SELECT")) return false;
    while (current_token(p) && !p_at_statement_end(p)) {
        p.position++;
        if (p_at_statement_start(p)) break;
    }
    return true;
}

// A statement nothing reads: silent, or a warning.
void pass_statement(definition_parser_t& p, const definition_token_t& first) {
    bool word = first.kind == WORD;
    if (word && p_equal_ignore_case(first.text, "SELECT") && p_definition_word_is(p, "setval")) return;
    if (p_rebuild_setting(p)) return;
    if (word && p_equal_ignore_case(first.text, "INSERT")) {
        int64_t start = p.position;
        if (p_rebuild_copy(p)) return;
        p.position = start;
    }
    std::string message = base::message("The diagram can't show this %", uppercase(first.text));
    if (word && p_one_of_ignore_case(first.text, QUIET_WORDS))
        not_kept(p, first.line, message);
    else
        unshown(p, first.line, message);
}

// CREATE: tables, indexes, bodies, everything else.
bool read_create(definition_parser_t& p, const definition_token_t& first, bool& handled) {
    accept_definition_word(p, "OR");
    accept_definition_word(p, "REPLACE");
    accept_definition_word(p, "TEMPORARY");
    std::string body = p_created_body(p);
    if (accept_definition_word(p, "TABLE")) return parse_create_table(p);
    if (parse_index(p)) {
        handled = true;
        return true;
    }
    if (!body.empty()) {
        unshown(p, first.line, base::message("The diagram can't show CREATE %", uppercase(body)));
        skip_definition_body(p);
        return true;
    }
    std::string message = base::message("The diagram can't show %", statement_kind(p, first.text));
    if (p_definition_word_is(p, "DATABASE") || p_definition_word_is(p, "SCHEMA"))
        not_kept(p, first.line, message);
    else
        unshown(p, first.line, message);
    return true;
}

void read_statement(definition_parser_t& p) {
    const definition_token_t first = p.tokens[(size_t)p.position];
    p.position++;
    bool handled = false;
    bool ok = true;
    bool word = first.kind == WORD;
    auto is = [&](std::string_view w) { return word && p_equal_ignore_case(first.text, w); };

    if (is("CREATE")) {
        ok = read_create(p, first, handled);
    } else if (is("DROP") && accept_definition_word(p, "TABLE")) {
        ok = drop_parsed_tables(p, first.line);
        handled = true;
    } else if (is("DROP") && accept_definition_word(p, "INDEX")) {
        ok = drop_parsed_index(p, first.line);
        handled = true;
    } else if (is("RENAME") && accept_definition_word(p, "TABLE")) {
        ok = rename_parsed_tables(p, first.line);
        handled = true;
    } else if (is("ALTER")) {
        accept_definition_word(p, "IGNORE");
        accept_definition_word(p, "ONLINE");
        if (accept_definition_word(p, "TABLE")) {
            ok = parse_alter_table(p);
            handled = true;
        } else {
            unshown(p, first.line, base::message("The diagram can't show %", statement_kind(p, first.text)));
        }
    } else if (is("sp_rename")) {
        ok = parse_sp_rename(p, first.line);
        handled = true;
    } else if ((is("EXEC") || is("EXECUTE")) && accept_sp_rename(p)) {
        ok = parse_sp_rename(p, first.line);
        handled = true;
    } else {
        pass_statement(p, first);
    }

    if (is("GRANT") || is("REVOKE") || is("DENY")) skip_privileges(p);
    int64_t start = p.position;
    skip_definition_statement(p);
    if (handled && ok && p.position != start)
        add_definition_problem(p, p.tokens[(size_t)start].line,
                               base::message("\"%\" after the statement is not read", p.tokens[(size_t)start].text),
                               true);
}

void take_implicit_keys(definition_parser_t& p) {
    for (size_t t = 0; t < p.tables.size(); t++) {
        table_t& table = p.tables[t];
        if (p.key_lines[t] == 0 || table.columns.empty()) continue;
        if (std::any_of(table.columns.begin(), table.columns.end(), [](const column_t& c) { return c.primary_key; }))
            continue;
        for (column_t& column : table.columns) {
            if (!p_is_id_column(column.name)) continue;
            column.primary_key = true;
            column.key_place = 1;
            add_definition_problem(
                p, p.key_lines[t],
                base::message("% has an Id column but no PRIMARY KEY; Id is taken as the key", table.name), true);
            break;
        }
    }
}

void check_references(definition_parser_t& p) {
    for (size_t t = 0; t < p.tables.size(); t++) {
        for (size_t c = 0; c < p.tables[t].columns.size(); c++) {
            column_t& column = p.tables[t].columns[c];
            if (column.references.empty()) continue;
            reference_target_t target = parsed_reference_target(p, column.references);
            if (target.table >= 0 && !target.column.empty() &&
                p_find_parsed_column(p.tables[(size_t)target.table], target.column, p.name_case) >= 0)
                continue;
            const pending_reference_t* entry = nullptr;
            for (size_t i = p.pending_references.size(); i-- > 0;) {
                const pending_reference_t& r = p.pending_references[i];
                if (p_same_table_name(p.name_case, r.table_name, p.tables[t].name) &&
                    p_same_column_name(p.name_case, r.column_name, column.name)) {
                    entry = &r;
                    break;
                }
            }
            if (!entry) continue;
            const std::string& table_name = p.tables[t].name;
            if (target.table >= 0) {
                const table_t& to = p.tables[(size_t)target.table];
                if (!target.column.empty()) {
                    add_definition_problem(p, entry->line, base::message("% has no column %", to.name, target.column),
                                           false);
                    continue;
                }
                const column_t* key = nullptr;
                bool any_key = false;
                for (const column_t& k : to.columns) {
                    any_key = any_key || k.primary_key;
                    if (k.primary_key && k.key_place == entry->key_place + 1) key = &k;
                }
                if (key) {
                    column.references = reference_text(to.name, key->name);
                } else if (any_key) {
                    add_definition_problem(p, entry->line,
                                           base::message("%.% references the primary key of %, which has fewer "
                                                         "columns than its foreign key here",
                                                         table_name, column.name, to.name),
                                           false);
                } else {
                    add_definition_problem(p, entry->line,
                                           base::message("%.% references %, which has no primary key here", table_name,
                                                         column.name, to.name),
                                           false);
                }
            } else {
                add_definition_problem(p, entry->line,
                                       base::message("%.% references %, which is not a table here", table_name,
                                                     column.name, column.references),
                                       false);
            }
        }
    }
}

definition_parser_t make_parser(engine_t engine, name_case_t name_case) {
    definition_parser_t p;
    p.engine = engine;
    p.name_case = name_case;
    return p;
}

void size_table_lists(definition_parser_t& p) {
    p.key_lines.assign(p.tables.size(), 0);
    p.created_here.assign(p.tables.size(), false);
    index_parsed_tables(p);
}

}  // namespace

void read_schema_sql(definition_parser_t& p, std::string_view text) {
    p.text = text;
    p.rules = ENGINES[p.engine].rules;
    p.rules.double_quote_strings = false;
    p.tokens = tokenize_definition(text, p.rules);
    while (p.position < (int64_t)p.tokens.size()) {
        if (p.tokens[(size_t)p.position].kind == END) {
            p.position++;
            continue;
        }
        int64_t before = p.position;
        read_statement(p);
        // Every statement reader moves past its first token; this keeps the loop finite whatever they do.
        if (p.position <= before) p.position = before + 1;
    }
    take_implicit_keys(p);
    check_references(p);
    for (table_t& table : p.tables) {
        for (column_t& column : table.columns)
            if (column.primary_key) column.nullable = false;
        drop_foreign_key_indexes(p.engine, table, p.name_case);
    }
    p.key_lines.clear();
    p.created_here.clear();
    p.dropped_tables.clear();
}

parsed_tables_t parse_sql_tables(std::string_view text, engine_t engine, name_case_t name_case,
                                 std::span<const std::string> search_schemas) {
    definition_parser_t p = make_parser(engine, name_case);
    p.search_schemas = search_schemas;
    size_table_lists(p);
    read_schema_sql(p, text);
    return {std::move(p.tables), std::move(p.problems)};
}

applied_schema_sql_t apply_schema_sql(const schema_t& schema, std::string_view text, engine_t engine,
                                      std::span<const table_t> live_tables, std::span<const schema_rename_t> renames,
                                      std::span<const std::string> search_schemas) {
    definition_parser_t p = make_parser(engine, schema.name_case);
    p.search_schemas = search_schemas;
    p.live_tables = live_tables;
    p.report_not_kept = true;
    p.runs_as_typed = true;
    p.tables = tables_from_schema(schema, engine, live_tables);
    size_table_lists(p);
    p.renames.assign(renames.begin(), renames.end());
    read_schema_sql(p, text);
    std::string written = schema_from_tables(p.tables, engine, schema.name_case);
    return {parse_schema(written, schema.name_case), std::move(p.renames), std::move(p.problems)};
}

std::vector<std::string> remake_losses(engine_t engine, const table_t& table, std::span<const table_t> tables,
                                       name_case_t name_case) {
    if (table.definition.empty()) return {};
    definition_parser_t p = make_parser(engine, name_case);
    p.report_not_kept = true;
    p.live_tables = std::span<const table_t>(&table, 1);
    for (const table_t& other : tables) {
        if (&other == &table) continue;
        table_t light;
        light.name = other.name;
        for (const column_t& c : other.columns) {
            column_t column;
            column.name = c.name;
            column.primary_key = c.primary_key;
            column.key_place = c.key_place;
            light.columns.push_back(std::move(column));
        }
        p.tables.push_back(std::move(light));
    }
    size_table_lists(p);
    read_schema_sql(p, table.definition);
    std::vector<std::string> out;
    for (schema_problem_t& problem : p.problems) out.push_back(std::move(problem.message));
    return out;
}

std::vector<std::string> schema_statements(std::string_view text, engine_t engine) {
    const sql_rules_t& rules = ENGINES[engine].rules;
    std::vector<std::string> out;
    for (std::string_view piece : split_sql(text, rules, false)) {
        sql_lex_state_t state{};
        int64_t at = 0;
        while (at < (int64_t)piece.size()) {
            sql_token_t token = read_sql_token(piece, at, rules, state, -1);
            if (token.kind != sql_token_kind_t::SPACE && token.kind != sql_token_kind_t::COMMENT) break;
            at = token.end;
        }
        std::string statement(piece.substr((size_t)at));
        size_t after = (size_t)(piece.data() - text.data()) + piece.size();
        if (after < text.size() && text[after] == ';') statement += ';';
        out.push_back(std::move(statement));
    }
    return out;
}

}  // namespace zevod
