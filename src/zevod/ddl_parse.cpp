// The DDL parser's driver: the statement loop that recognises each statement and hands it to its
// parser or skips it with a warning, the checks that only the whole text can settle (the implicit
// Id key, references written in the text, NOT NULL key columns, servers' foreign-key indexes),
// and the entry points of ddl_parse.h.
#include <algorithm>

#include "base/message.h"
#include "zevod/ddl_parse_internal.h"
#include "zevod/dialect.h"
#include "zevod/schema_match.h"
#include "zevod/schema_resolve.h"
#include "zevod/schema_tables.h"
#include "zevod/schema_text.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_pragma.h"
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

}  // namespace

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

namespace {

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
    for (std::string_view setting : {e.foreign_keys_pragma_sql, e.legacy_alter_on_sql}) {
        sql_switch_t read = pragma_switch(statement, setting, e, p.rules);
        if (read == sql_switch_t::ON || read == sql_switch_t::OFF) return true;
    }
    return false;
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
    bool or_replace = accept_definition_word(p, "REPLACE");
    accept_definition_word(p, "TEMPORARY");
    std::string body = p_created_body(p);
    if (accept_definition_word(p, "TABLE")) return parse_create_table(p, or_replace);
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
    if (accept_definition_word(p, "SEQUENCE")) {
        // MariaDB takes ALTER TABLE and RENAME TABLE of a sequence: its name is one the model doesn't hold.
        if (accept_definition_word(p, "IF") && accept_definition_word(p, "NOT")) accept_definition_word(p, "EXISTS");
        if (parsed_name_t name = parse_table_name(p, true); name.ok) p.unheld_names.push_back(name.name);
    }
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

definition_parser_t make_parser(engine_t engine, name_case_t name_case, const sql_rules_t* session_rules = nullptr) {
    definition_parser_t p;
    p.engine = engine;
    p.name_case = name_case;
    p.rules = session_rules ? *session_rules : ENGINES[engine].rules;
    return p;
}

void size_table_lists(definition_parser_t& p) {
    p.key_lines.assign(p.tables.size(), 0);
    p.created_here.assign(p.tables.size(), false);
    index_parsed_tables(p);
}

// Reads every statement of `text` into the parser's tables, from its first token.
void read_statements(definition_parser_t& p, std::string_view text) {
    const sql_rules_t rules = p.rules;
    start_definition_text(p, text, &rules);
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
}

}  // namespace

void read_schema_sql(definition_parser_t& p, std::string_view text) {
    read_statements(p, text);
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
                                 std::span<const std::string> search_schemas, const sql_rules_t* session_rules) {
    definition_parser_t p = make_parser(engine, name_case, session_rules);
    p.search_schemas = search_schemas;
    size_table_lists(p);
    read_schema_sql(p, text);
    return {std::move(p.tables), std::move(p.problems)};
}

applied_schema_sql_t apply_schema_sql(const schema_t& schema, std::string_view text, engine_t engine,
                                      std::span<const table_t> live_tables, std::span<const schema_rename_t> renames,
                                      std::span<const std::string> search_schemas, const sql_rules_t* session_rules) {
    definition_parser_t p = make_parser(engine, schema.name_case, session_rules);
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

namespace {

const column_t* column_named(const table_t& table, std::string_view name, name_case_t name_case) {
    int64_t c = p_find_parsed_column(table, name, name_case);
    return c < 0 ? nullptr : &table.columns[(size_t)c];
}

// `rules`: the session's, under which the model spells its types' values (null: the engine's).
std::string canonical_type(const column_t& c, engine_t engine, const sql_rules_t* rules) {
    if (!c.type_name.empty()) return parse_column_type(c.type_name, engine, rules ? *rules : ENGINES[engine].rules);
    return c.text_type;
}

// The character set of a collation ("latin1_bin": latin1); a bare set name is itself. utf8 is
// the old name of utf8mb3.
std::string character_set_of(std::string_view collation) {
    std::string set = lowercase_text(collation.substr(0, collation.find('_')));
    return set == "utf8" ? "utf8mb3" : set;
}

// The server keeps the two types alike: `int` is `int(11)` (a display width is no type).
bool p_same_server_type(engine_t engine, const column_t& a, const column_t& b, const sql_rules_t* rules) {
    std::string x = canonical_type(a, engine, rules), y = canonical_type(b, engine, rules);
    bool escapes = (rules ? *rules : ENGINES[engine].rules).backslash_escapes;
    return x == y || same_column_type(engine, normalize_type_name(x, escapes), normalize_type_name(y, escapes));
}

bool p_needs_key_length(engine_t engine, const column_t& c, const sql_rules_t* rules) {
    const engine_info_t& e = ENGINES[engine];
    std::string type = canonical_type(c, engine, rules);
    std::string_view base = std::string_view(type).substr(0, type.find_first_of("( "));
    return std::find(e.prefix_key_types.begin(), e.prefix_key_types.end(), base) != e.prefix_key_types.end();
}

// One statement's effect on one table: `before` is the table as it stood (null for a new one),
// `after` as the statement left it, `renames` the column renames the statement made, and
// `after_tables` every table after the statement (those it didn't look up, it didn't change).
struct statement_view_t {
    engine_t engine;
    name_case_t name_case;
    // MariaDB 10.4 on: a unique key over a text or blob column needs no length (it is kept by a
    // hash), nor does a plain index over one alone (it takes the longest prefix it can).
    bool hashed_unique;
    std::span<const table_t> after_tables;
    std::span<const column_note_t> prefixes;  // key columns the statement gave a prefix length
    std::span<const column_note_t> recoded;   // columns the statement gave a character set
    const table_t* before = nullptr;
    const table_t* after = nullptr;
    std::span<const schema_rename_t> renames;
    const sql_rules_t* rules = nullptr;  // the session's: the tables' expressions are read under them

    std::string before_name(std::string_view column) const {
        for (const schema_rename_t& r : renames)
            if (p_same_table_name(name_case, r.table_name, after->name) &&
                p_same_column_name(name_case, r.new_name, column))
                return r.old_name;
        return std::string(column);
    }
    const column_t* before_column(std::string_view column) const {
        return before ? column_named(*before, before_name(column), name_case) : nullptr;
    }
    bool retyped(const column_t& c) const {
        const column_t* was = before_column(c.name);
        return !was || !p_same_server_type(engine, *was, c, rules);
    }
    // The statement gives the text column another character set or collation.
    bool recoded_column(const column_t& c) const {
        const column_t* was = before_column(c.name);
        if (!was || was->collation.empty()) return false;
        std::string set = character_set_of(was->collation);
        if (!c.collation.empty() && !p_equal_ignore_case(c.collation, was->collation) &&
            (c.collation.find('_') != std::string::npos || character_set_of(c.collation) != set))
            return true;
        return std::any_of(recoded.begin(), recoded.end(), [&](const column_note_t& n) {
            return p_same_table_name(name_case, n.table_name, after->name) &&
                   p_same_column_name(name_case, n.column_name, c.name) && !n.character_set.empty() &&
                   character_set_of(n.character_set) != set;
        });
    }
    bool changed(const column_t& c) const { return retyped(c) || recoded_column(c); }
    // The key over these columns (after the statement) stood before it.
    bool stood(std::span<const std::string> columns, std::span<const unique_key_t> keys_before) const {
        for (const unique_key_t& k : keys_before) {
            if (k.columns.size() != columns.size()) continue;
            bool same = true;
            for (size_t i = 0; i < columns.size() && same; i++)
                same = p_same_column_name(name_case, k.columns[i], before_name(columns[i]));
            if (same) return true;
        }
        return false;
    }
};

std::string key_length_refusal(const statement_view_t& v) {
    const table_t& t = *v.after;
    auto prefixed = [&](std::string_view column) {
        return std::any_of(v.prefixes.begin(), v.prefixes.end(), [&](const column_note_t& k) {
            return p_same_table_name(v.name_case, k.table_name, t.name) &&
                   p_same_column_name(v.name_case, k.column_name, column);
        });
    };
    auto check = [&](std::span<const std::string> columns, bool is_new) -> std::string {
        for (const std::string& name : columns) {
            const column_t* c = column_named(t, name, v.name_case);
            if (c && p_needs_key_length(v.engine, *c, v.rules) && (is_new || v.retyped(*c)) && !prefixed(c->name))
                return base::message("BLOB/TEXT column '%' used in key specification without a key length", c->name);
        }
        return {};
    };
    std::vector<std::string> primary, primary_before;
    for (int64_t k : primary_key_order(t)) primary.push_back(t.columns[(size_t)k].name);
    if (v.before)
        for (int64_t k : primary_key_order(*v.before)) primary_before.push_back(v.before->columns[(size_t)k].name);
    unique_key_t was{"", primary_before};
    if (std::string r = check(primary, !v.stood(primary, std::span<const unique_key_t>(&was, 1))); !r.empty()) return r;
    for (const column_t& c : t.columns) {
        if (!c.unique || v.hashed_unique) continue;
        const column_t* before = v.before_column(c.name);
        if (std::string r = check(std::span<const std::string>(&c.name, 1), !before || !before->unique); !r.empty())
            return r;
    }
    std::span<const unique_key_t> none;
    for (const std::vector<unique_key_t>* keys : {&t.unique_keys, &t.indexes}) {
        if (keys == &t.unique_keys && v.hashed_unique) continue;
        const std::vector<unique_key_t>* was_keys = !v.before                ? nullptr
                                                    : keys == &t.unique_keys ? &v.before->unique_keys
                                                                             : &v.before->indexes;
        for (const unique_key_t& k : *keys) {
            std::string r = check(k.columns, !v.stood(k.columns, was_keys ? *was_keys : none));
            // MariaDB gives a plain index over a text column alone the longest prefix it can; with
            // further columns the whole text doesn't fit.
            if (!r.empty() && keys == &t.indexes && v.hashed_unique) {
                if (k.columns.size() == 1) continue;
                r = "Specified key was too long; max key length is 3072 bytes";
            }
            if (!r.empty()) return r;
        }
    }
    return {};
}

// The foreign key of `from` (a column of `other`, after the statement) points at `column` of the
// statement's table and stood before the statement.
bool p_points_at(const statement_view_t& v, const table_t& other, const column_t& from, std::string_view column) {
    if (!from.foreign_key) return false;
    reference_split_t r = split_reference_text(from.references);
    if (!r.ok || !p_same_column_name(v.name_case, r.column, column) ||
        !p_same_table_name(v.name_case, r.table_text, v.after->name))
        return false;
    if (&other != v.after) return true;
    return std::any_of(v.before->columns.begin(), v.before->columns.end(),
                       [&](const column_t& k) { return k.foreign_key && k.foreign_key_name == from.foreign_key_name; });
}

// The statement drops the foreign key named so itself.
bool p_drops_foreign_key(std::span<const definition_token_t> tokens, std::string_view key) {
    for (size_t i = 0; i + 3 < tokens.size(); i++)
        if (p_definition_word_equals(tokens[i], "DROP") && p_definition_word_equals(tokens[i + 1], "FOREIGN") &&
            p_definition_word_equals(tokens[i + 2], "KEY") && tokens[i + 3].text == key)
            return true;
    return false;
}

// The statement drops the index named so itself (DROP INDEX, DROP KEY).
bool p_drops_index(std::span<const definition_token_t> tokens, std::string_view index) {
    for (size_t i = 0; i + 2 < tokens.size(); i++)
        if (p_definition_word_equals(tokens[i], "DROP") &&
            (p_definition_word_equals(tokens[i + 1], "INDEX") || p_definition_word_equals(tokens[i + 1], "KEY")) &&
            tokens[i + 2].text == index)
            return true;
    return false;
}

// An index a standing foreign key needs, dropped: the foreign key's own index, or on a table
// whose keys the catalog can't tell apart (a column in two of them), any index that begins with
// a column of one.
std::string key_index_refusal(const statement_view_t& v, std::span<const definition_token_t> tokens) {
    if (!v.before) return {};
    const table_t& t = *v.after;
    auto begins_with = [&](std::string_view column) {
        std::vector<int64_t> primary = primary_key_order(t);
        if (!primary.empty() && p_same_column_name(v.name_case, t.columns[(size_t)primary[0]].name, column))
            return true;
        for (const std::vector<unique_key_t>* keys : {&t.unique_keys, &t.indexes})
            for (const unique_key_t& k : *keys)
                if (!k.columns.empty() && p_same_column_name(v.name_case, k.columns[0], column)) return true;
        // A foreign key's own index stays on its column in the model until the key goes: the
        // statement's own DROP INDEX of it leaves no index behind.
        const column_t* c = column_named(t, column, v.name_case);
        return c && (c->unique || (!c->foreign_key_index.empty() && !p_drops_index(tokens, c->foreign_key_index)));
    };
    auto needed = [&](std::string_view index, const column_t& lead) {
        if (!p_drops_index(tokens, index) || !lead.foreign_key || p_drops_foreign_key(tokens, lead.foreign_key_name))
            return false;
        const column_t* now = nullptr;
        for (const column_t& c : t.columns)
            if (p_same_column_name(v.name_case, v.before_name(c.name), lead.name)) now = &c;
        if (!now || !now->foreign_key || begins_with(now->name)) return false;
        return lead.foreign_key_index == index || v.before->foreign_keys_unheld;
    };
    for (const column_t& c : v.before->columns)
        if (!c.foreign_key_index.empty() && needed(c.foreign_key_index, c))
            return base::message("Cannot drop index '%': needed in a foreign key constraint", c.foreign_key_index);
    for (const unique_key_t& k : v.before->indexes) {
        if (k.columns.empty() || k.name.empty()) continue;
        const column_t* lead = column_named(*v.before, k.columns[0], v.name_case);
        if (lead && needed(k.name, *lead))
            return base::message("Cannot drop index '%': needed in a foreign key constraint", k.name);
    }
    return {};
}

// A column retyped or dropped while a foreign key over it, or one pointing at it, stands.
std::string foreign_key_refusal(const statement_view_t& v, std::span<const definition_token_t> tokens) {
    if (!v.before) return {};
    for (const column_t& was : v.before->columns) {
        const column_t* now = nullptr;
        for (const column_t& c : v.after->columns)
            if (p_same_column_name(v.name_case, v.before_name(c.name), was.name)) now = &c;
        if (now && !v.changed(*now)) continue;
        if (was.foreign_key && !p_drops_foreign_key(tokens, was.foreign_key_name)) {
            // Renamed and retyped at once, the server says no to the copy the retype needs.
            if (now && now->name != was.name)
                return "ALGORITHM=COPY is not supported. Reason: Columns participating in a foreign key are renamed. "
                       "Try ALGORITHM=INPLACE";
            if (now)
                return base::message("Cannot change column '%': used in a foreign key constraint '%'", now->name,
                                     was.foreign_key_name);
            return base::message("Cannot drop index '%': needed in a foreign key constraint",
                                 was.foreign_key_index.empty() ? was.foreign_key_name : was.foreign_key_index);
        }
        for (const table_t& other : v.after_tables)
            for (const column_t& from : other.columns) {
                if (!p_points_at(v, other, from, now ? std::string_view(now->name) : std::string_view(was.name)))
                    continue;
                return base::message("Cannot % column '%': % in a foreign key constraint '%' of table '%'",
                                     now ? "change" : "drop", now ? now->name : was.name, now ? "used" : "needed",
                                     from.foreign_key_name, unqualified_name(other.name));
            }
    }
    return {};
}

// The expression names the column (quoted or bare).
bool p_names_column(std::string_view expression, std::string_view column, const sql_rules_t& rules) {
    sql_code_tokens_t tokens = sql_code_tokens(expression, rules);
    for (size_t i = 0; i < tokens.texts.size(); i++)
        if ((tokens.kinds[i] == sql_token_kind_t::NAME || tokens.kinds[i] == sql_token_kind_t::WORD) &&
            p_equal_ignore_case(unquote_sql_name(tokens.texts[i], tokens.kinds[i]), column))
            return true;
    return false;
}

// A generated column the statement wrote whose expression names a quoted name that is no column
// of the table; or a column dropped while an expression (a generated column's, a CHECK) that
// stays still names it.
std::string expression_refusal(const statement_view_t& v) {
    for (const column_t& c : v.after->columns) {
        const column_t* was = v.before_column(c.name);
        if (c.generated.empty() || (was && was->generated == c.generated)) continue;
        sql_code_tokens_t tokens = sql_code_tokens(c.generated, *v.rules);
        for (size_t i = 0; i < tokens.texts.size(); i++) {
            if (tokens.kinds[i] != sql_token_kind_t::NAME) continue;
            std::string name = unquote_sql_name(tokens.texts[i], tokens.kinds[i]);
            if (!column_named(*v.after, name, v.name_case))
                return base::message("Unknown column '%' in 'GENERATED ALWAYS AS'", name);
        }
    }
    if (!v.before) return {};
    for (const column_t& was : v.before->columns) {
        bool dropped = std::none_of(v.after->columns.begin(), v.after->columns.end(), [&](const column_t& c) {
            return p_same_column_name(v.name_case, v.before_name(c.name), was.name);
        });
        if (!dropped) continue;
        for (const column_t& c : v.after->columns)
            if (!c.generated.empty() && p_names_column(c.generated, was.name, *v.rules))
                return base::message("Unknown column '%' in 'GENERATED ALWAYS AS'", was.name);
        // A column's own CHECK goes with it, and so does a table's CHECK over dropped columns alone.
        for (const column_t& c : v.after->columns)
            if (!c.check.empty() && p_names_column(c.check, was.name, *v.rules))
                return base::message("Unknown column '%' in 'CHECK'", was.name);
        for (const check_t& k : v.after->checks) {
            if (!p_names_column(k.clause, was.name, *v.rules)) continue;
            if (std::any_of(v.after->columns.begin(), v.after->columns.end(), [&](const column_t& c) {
                    return p_names_column(k.clause, v.before_name(c.name), *v.rules);
                }))
                return base::message("Unknown column '%' in 'CHECK'", was.name);
        }
    }
    return {};
}

// The columns of a table's keys and indexes that a foreign key can stand on, each in key order.
std::vector<std::vector<std::string>> key_column_lists(const table_t& t) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> primary;
    for (int64_t k : primary_key_order(t)) primary.push_back(t.columns[(size_t)k].name);
    if (!primary.empty()) out.push_back(std::move(primary));
    for (const column_t& c : t.columns)
        if (c.unique || !c.foreign_key_index.empty()) out.push_back({c.name});
    for (const std::vector<unique_key_t>* keys : {&t.unique_keys, &t.indexes})
        for (const unique_key_t& k : *keys) out.push_back(k.columns);
    return out;
}

// Some key or index of the list begins with these columns, in any order.
bool p_keys_begin_with(std::span<const std::vector<std::string>> keys, std::span<const std::string> columns,
                       name_case_t name_case) {
    for (const std::vector<std::string>& key : keys) {
        if (key.size() < columns.size()) continue;
        bool all = true;
        for (const std::string& c : columns)
            all = all && std::any_of(key.begin(), key.begin() + (ptrdiff_t)columns.size(),
                                     [&](const std::string& k) { return p_same_column_name(name_case, k, c); });
        if (all) return true;
    }
    return false;
}

// A key or index of the statement's table that a foreign key pointing at it stands on, dropped
// with nothing left in its place: a unique key by its name, the primary key with errno 150.
std::string referenced_key_refusal(const statement_view_t& v) {
    if (!v.before) return {};
    std::vector<std::vector<std::string>> keys_after = key_column_lists(*v.after);
    std::vector<std::vector<std::string>> keys_before = key_column_lists(*v.before);
    // Only a statement that leaves a key or index of the table gone can take one a foreign key needs.
    bool lost = std::any_of(keys_before.begin(), keys_before.end(), [&](const std::vector<std::string>& was) {
        return std::none_of(keys_after.begin(), keys_after.end(), [&](const std::vector<std::string>& now) {
            if (now.size() != was.size()) return false;
            for (size_t i = 0; i < now.size(); i++)
                if (!p_same_column_name(v.name_case, v.before_name(now[i]), was[i])) return false;
            return true;
        });
    });
    if (!lost) return {};
    for (const table_t& other : v.after_tables) {
        if (&other == v.after) continue;
        std::vector<std::string> seen;
        for (const column_t& from : other.columns) {
            if (!from.foreign_key || std::find(seen.begin(), seen.end(), from.foreign_key_name) != seen.end()) continue;
            reference_split_t r = split_reference_text(from.references);
            if (!r.ok || !p_same_table_name(v.name_case, r.table_text, v.after->name)) continue;
            seen.push_back(from.foreign_key_name);
            std::vector<std::string> targets;
            for (const column_t& c : other.columns) {
                reference_split_t cr = split_reference_text(c.references);
                if (c.foreign_key && c.foreign_key_name == from.foreign_key_name && cr.ok) targets.push_back(cr.column);
            }
            std::vector<std::string> before_targets;
            for (const std::string& c : targets) before_targets.push_back(v.before_name(c));
            if (p_keys_begin_with(keys_after, targets, v.name_case) ||
                !p_keys_begin_with(keys_before, before_targets, v.name_case))
                continue;
            std::vector<int64_t> primary = primary_key_order(*v.before);
            for (const column_t& c : v.before->columns)
                if (c.unique && before_targets.size() == 1 &&
                    p_same_column_name(v.name_case, c.name, before_targets[0]) && !c.unique_constraint_name.empty())
                    return base::message("Cannot drop index '%': needed in a foreign key constraint",
                                         c.unique_constraint_name);
            for (const unique_key_t& k : v.before->unique_keys)
                if (p_keys_begin_with(std::span<const std::vector<std::string>>(&k.columns, 1), before_targets,
                                      v.name_case) &&
                    !k.name.empty())
                    return base::message("Cannot drop index '%': needed in a foreign key constraint", k.name);
            return "errno: 150 \"Foreign key constraint is incorrectly formed\"";
        }
    }
    return {};
}

// The columns a partitioned table's partitioning function uses: those its expressions name; a
// KEY () partitioning uses the primary key.
std::vector<std::string> partition_columns(const table_t& t, const sql_rules_t& rules, name_case_t name_case) {
    std::vector<std::string> out;
    if (t.partitioning.empty()) return out;
    sql_code_tokens_t tokens = sql_code_tokens(t.partitioning, rules);
    for (size_t i = 0; i < tokens.texts.size(); i++) {
        if (tokens.kinds[i] != sql_token_kind_t::NAME && tokens.kinds[i] != sql_token_kind_t::WORD) continue;
        const column_t* c = column_named(t, unquote_sql_name(tokens.texts[i], tokens.kinds[i]), name_case);
        if (c && std::find(out.begin(), out.end(), c->name) == out.end()) out.push_back(c->name);
    }
    if (out.empty())
        for (int64_t k : primary_key_order(t)) out.push_back(t.columns[(size_t)k].name);
    return out;
}

// Foreign keys the statement adds: on the table, and pointing at a table, that is partitioned.
// A key over every column of a partitioned table's partitioning function, or none at all.
std::string partition_refusal(const statement_view_t& v, const definition_parser_t& p) {
    const table_t& t = *v.after;
    auto stood = [&](std::string_view key) {
        return v.before && std::any_of(v.before->columns.begin(), v.before->columns.end(),
                                       [&](const column_t& c) { return c.foreign_key && c.foreign_key_name == key; });
    };
    for (const column_t& c : t.columns) {
        if (!c.foreign_key || stood(c.foreign_key_name)) continue;
        if (!t.partitioning.empty()) return "Partitioned tables do not support FOREIGN KEY";
        reference_split_t r = split_reference_text(c.references);
        int64_t target = r.ok ? find_name(p.name_index, std::span<const table_t>(p.tables), r.table_text) : -1;
        if (target >= 0 && !p.tables[(size_t)target].partitioning.empty())
            return "errno: 150 \"Foreign key constraint is incorrectly formed\"";
    }
    if (!v.before || v.before->partitioning.empty()) return {};
    std::vector<std::string> used = partition_columns(*v.before, *v.rules, v.name_case);
    for (const std::string& name : used) {
        bool kept = std::any_of(t.columns.begin(), t.columns.end(), [&](const column_t& c) {
            return p_same_column_name(v.name_case, v.before_name(c.name), name);
        });
        if (!kept) return base::message("Unknown column '%' in 'PARTITION BY'", name);
    }
    auto covers = [&](std::span<const std::string> key) {
        for (const std::string& name : used)
            if (std::none_of(key.begin(), key.end(), [&](const std::string& k) {
                    return p_same_column_name(v.name_case, v.before_name(k), name);
                }))
                return false;
        return true;
    };
    std::vector<std::string> primary, primary_before;
    for (int64_t k : primary_key_order(t)) primary.push_back(t.columns[(size_t)k].name);
    for (int64_t k : primary_key_order(*v.before)) primary_before.push_back(v.before->columns[(size_t)k].name);
    unique_key_t was{"", primary_before};
    if (!primary.empty() && !v.stood(primary, std::span<const unique_key_t>(&was, 1)) && !covers(primary))
        return "A PRIMARY KEY must include all columns in the table's partitioning function";
    if (primary.empty() && !primary_before.empty() && t.partitioning.find("KEY ()") != std::string::npos)
        return "Field in list of fields for partition function not found in table";
    for (const column_t& c : t.columns) {
        if (!c.unique) continue;
        const column_t* before = v.before_column(c.name);
        if ((!before || !before->unique) && !covers(std::span<const std::string>(&c.name, 1)))
            return "A UNIQUE INDEX must include all columns in the table's partitioning function";
    }
    for (const unique_key_t& k : t.unique_keys)
        if (!v.stood(k.columns, v.before->unique_keys) && !covers(k.columns))
            return "A UNIQUE INDEX must include all columns in the table's partitioning function";
    return {};
}

}  // namespace

plan_refusal_t plan_refusal(engine_t engine, std::span<const table_t> live, std::span<const std::string> statements,
                            name_case_t name_case, std::string_view server_version, const sql_rules_t* session_rules) {
    if (engine != engine_t::MARIADB && engine != engine_t::MYSQL) return {};
    // One working copy of the catalog, changed in place statement by statement; a statement's
    // checks compare the tables it looked up (copied before it changed them) with what it left.
    definition_parser_t p = make_parser(engine, name_case, session_rules);
    p.live_tables = live;
    p.tables.assign(live.begin(), live.end());
    size_table_lists(p);
    parsed_version_t version = p_parse_server_version(server_version);
    bool hashed_unique = engine == engine_t::MARIADB && version.ok && p_version_at_least(version.version, {10, 4, 0});
    looked_up_tables_t looked_up;
    for (size_t i = 0; i < statements.size(); i++) {
        size_t problems = p.problems.size();
        size_t tables_before = p.tables.size();
        p.renames.clear();
        p.key_prefixes.clear();
        p.recoded.clear();
        looked_up.at.clear();
        looked_up.tables.clear();
        p.looked_up = &looked_up;
        read_statements(p, statements[i]);
        p.looked_up = nullptr;
        // A statement over a table made from a query names columns only the server knows.
        bool unread = std::any_of(looked_up.tables.begin(), looked_up.tables.end(), [&](const table_t& t) {
            return std::find(p.unread_tables.begin(), p.unread_tables.end(), t.name) != p.unread_tables.end();
        });
        if (unread) continue;
        for (size_t k = problems; k < p.problems.size(); k++)
            if (!p.problems[k].is_warning) return {(int64_t)i, p.problems[k].message};
        std::vector<schema_rename_t> table_renames, column_renames;
        for (const schema_rename_t& r : p.renames) (r.table_name.empty() ? table_renames : column_renames).push_back(r);
        auto check = [&](const table_t* before, const table_t& after) {
            statement_view_t v{engine,    name_case, hashed_unique, p.tables,       p.key_prefixes,
                               p.recoded, before,    &after,        column_renames, &p.rules};
            std::string reason = foreign_key_refusal(v, p.tokens);
            if (reason.empty()) reason = key_index_refusal(v, p.tokens);
            if (reason.empty()) reason = referenced_key_refusal(v);
            if (reason.empty()) reason = expression_refusal(v);
            if (reason.empty()) reason = partition_refusal(v, p);
            if (reason.empty()) reason = key_length_refusal(v);
            return reason;
        };
        for (const table_t& before : looked_up.tables) {
            std::string name = before.name;
            for (const schema_rename_t& r : table_renames)
                if (p_same_table_name(name_case, r.old_name, name)) name = r.new_name;
            int64_t t = find_parsed_table(p, name);
            if (t < 0) continue;
            if (std::string reason = check(&before, p.tables[(size_t)t]); !reason.empty())
                return {(int64_t)i, std::move(reason)};
        }
        // Tables the statement made stand at the end of the list (a copy made LIKE another was
        // checked above, against itself as copied).
        for (size_t t = tables_before; t < p.tables.size(); t++) {
            if (std::find(looked_up.at.begin(), looked_up.at.end(), (int64_t)t) != looked_up.at.end()) continue;
            if (std::string reason = check(nullptr, p.tables[t]); !reason.empty())
                return {(int64_t)i, std::move(reason)};
        }
    }
    return {};
}

std::vector<std::string> schema_statements(std::string_view text, engine_t engine, const sql_rules_t* session_rules) {
    const sql_rules_t& rules = session_rules ? *session_rules : ENGINES[engine].rules;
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
