// CREATE TABLE for the DDL parser: the table, its elements (columns, PRIMARY KEY, UNIQUE, KEY and
// INDEX, FOREIGN KEY, CHECK) and the column definitions with their options, also read by ALTER
// TABLE's ADD, MODIFY, CHANGE and ALTER COLUMN. What the catalog model holds changes the table;
// what it can't hold is a warning that the diagram can't show it.
#include <algorithm>

#include "base/message.h"
#include "zevod/ddl_parse_internal.h"
#include "zevod/dialect.h"
#include "zevod/sql_text.h"

namespace zevod {

using enum definition_token_kind_t;
using enum constraint_kind_t;

// =============================================================================================
// CREATE TABLE
// =============================================================================================

namespace {

int64_t add_parsed_table(definition_parser_t& p, std::string_view name, int64_t line, table_t table = {}) {
    table.name = std::string(name);
    p.tables.push_back(std::move(table));
    int64_t index = (int64_t)p.tables.size() - 1;
    add_name(p.name_index, name, index);
    p.key_lines.push_back(line);
    p.created_here.push_back(true);
    return index;
}

// CREATE TABLE name LIKE source, or (LIKE source): the source's columns, keys and indexes; its
// foreign keys are not copied, and the indexes they stood on stay as plain indexes.
bool create_table_like(definition_parser_t& p, std::string_view name, int64_t line) {
    bool group = accept_definition_token(p, "(");
    accept_definition_word(p, "LIKE");
    parsed_name_t source = parse_table_name(p, true);
    if (!source.ok) return expected_definition_token(p, "a table name after LIKE");
    if (group && !accept_definition_token(p, ")")) return expected_definition_token(p, ") after the table name");
    int64_t from = find_parsed_table(p, source.name);
    if (from < 0)
        return fail_definition(p, base::message("CREATE TABLE … LIKE names %, which is not a table here", source.name),
                               line);
    add_table_copy(p, from, name, line);
    return true;
}

// A word SELECT at the statement's own level from the current token on: a table made from a query.
bool p_takes_query(const definition_parser_t& p) {
    int64_t depth = 0;
    for (int64_t i = p.position; i < (int64_t)p.tokens.size(); i++) {
        const definition_token_t& t = p.tokens[(size_t)i];
        if (t.kind == END) break;
        if (t.kind == SYMBOL && t.text == "(") depth++;
        if (t.kind == SYMBOL && t.text == ")") depth--;
        if (depth <= 0 && p_definition_word_equals(t, "SELECT")) return true;
    }
    return false;
}

}  // namespace

int64_t add_table_copy(definition_parser_t& p, int64_t from, std::string_view name, int64_t line) {
    table_t copy = p.tables[(size_t)from];
    copy.definition.clear();
    copy.remade_with.clear();
    copy.row_count = -1;
    copy.foreign_keys_unheld = copy.foreign_keys_unpaired = false;
    for (size_t c = 0; c < copy.columns.size(); c++)
        if (copy.columns[c].foreign_key) clear_parsed_foreign_key(copy, (int64_t)c);
    bool unread =
        std::find(p.unread_tables.begin(), p.unread_tables.end(), p.tables[(size_t)from].name) != p.unread_tables.end();
    int64_t made = add_parsed_table(p, name, line, std::move(copy));
    if (unread) p.unread_tables.push_back(std::string(name));
    // For the plan check the copy stands as it stood: its keys are the source's, not new ones.
    if (p.looked_up) {
        p.looked_up->at.push_back(made);
        p.looked_up->tables.push_back(p.tables[(size_t)made]);
    }
    return made;
}

bool parse_create_table(definition_parser_t& p, bool or_replace) {
    bool if_not_exists = false;
    if (accept_definition_word(p, "IF")) {
        if (!accept_definition_word(p, "NOT") || !accept_definition_word(p, "EXISTS"))
            return expected_definition_token(p, "IF NOT EXISTS");
        if_not_exists = true;
    }
    int64_t line = current_line(p);
    parsed_name_t name = parse_table_name(p, true);
    if (!name.ok) return expected_definition_token(p, "a table name");
    if (long_name_refused(p, name.name, line, true)) return false;
    if (int64_t old = find_parsed_table(p, name.name); old >= 0) {
        if (if_not_exists) return true;
        if (!or_replace) return fail_definition(p, base::message("% already exists", name.name), line);
        // MariaDB's CREATE OR REPLACE TABLE drops the table it replaces, as DROP TABLE would.
        if (!drop_tables_at(p, {old}, false, line)) return false;
    }
    bool mariadb = ENGINES[p.engine].protocol == protocol_t::MARIADB;
    const definition_token_t* next = token_at(p, p.position + 1);
    if (mariadb && (p_definition_word_is(p, "LIKE") ||
                    (p_definition_token_is(p, "(") && next && p_definition_word_equals(*next, "LIKE"))))
        return create_table_like(p, name.name, line);
    if (mariadb && p.looked_up && (p_definition_word_is(p, "AS") || p_definition_word_is(p, "SELECT"))) {
        // Made from a query: its columns are the query's, which only the server knows. The plan
        // check follows it as a table without them.
        add_parsed_table(p, name.name, line);
        p.unread_tables.push_back(name.name);
        skip_definition_statement(p);
        return true;
    }
    if (!p_definition_token_is(p, "(")) {
        unshown(p, p.tokens[(size_t)p.position - 1].line,
                base::message("The diagram can't show CREATE TABLE % without a column list", name.name));
        // Later statements over it run as typed too; only the server knows its columns.
        p.unread_tables.push_back(name.name);
        return true;
    }
    p.position++;
    int64_t index = add_parsed_table(p, name.name, line);

    if (!parse_table_definition(p, index)) return false;
    while (accept_definition_token(p, ","))
        if (!parse_table_definition(p, index)) return false;
    if (!accept_definition_token(p, ")")) return expected_definition_token(p, ", or ) after a column");
    if (mariadb && p_takes_query(p)) {
        // CREATE TABLE n (x int) SELECT …: the query's columns join the listed ones, and only the
        // server knows them.
        unshown(p, line, base::message("The diagram can't show the columns % takes from its query", name.name));
        p.unread_tables.push_back(name.name);
        skip_definition_statement(p);
        return true;
    }
    if (current_token(p) && !p_at_statement_end(p) && !p_at_statement_start(p))
        not_kept(p, current_line(p),
                 base::message("The diagram can't show the table options of % (%)", name.name, current_token(p)->text));
    return true;
}

namespace {

constexpr std::string_view IF_NOT_EXISTS[] = {"IF", "NOT", "EXISTS"};
constexpr std::string_view WITHOUT_OVERLAPS[] = {"WITHOUT", "OVERLAPS"};
constexpr std::string_view PERIOD_FOR[] = {"PERIOD", "FOR"};

// MariaDB's [INDEX | KEY | UNIQUE | FOREIGN KEY] IF NOT EXISTS name: IF NOT EXISTS taken; true
// when a key of that name stands on the table, the rest of the element skipped (nothing is made).
bool key_already_stands(definition_parser_t& p, int64_t table_index) {
    if (!p_definition_words_are(p, IF_NOT_EXISTS)) return false;
    p.position += 3;
    const definition_token_t* t = current_token(p);
    if (!t || (t->kind != WORD && t->kind != NAME)) return false;
    if (!p_find_parsed_constraint(p.tables[(size_t)table_index], name_as_kept(p, *t), p.name_case).found) return false;
    skip_definition(p);
    return true;
}

// A key over an application-time period (`UNIQUE (id, p WITHOUT OVERLAPS)`) at the current "(":
// the model holds no periods, so it is passed with a warning. True when it was one.
bool overlap_key_passed(definition_parser_t& p, int64_t line) {
    if (!p_definition_token_is(p, "(")) return false;
    int64_t start = p.position;
    skip_definition_group(p);
    int64_t end = p.position;
    p.position = start;
    for (int64_t i = start; i < end; i++) {
        p.position = i;
        if (!p_definition_words_are(p, WITHOUT_OVERLAPS)) continue;
        unshown(p, line, "The diagram can't show keys WITHOUT OVERLAPS");
        p.position = start;
        skip_definition(p);
        return true;
    }
    p.position = start;
    return false;
}

// The columns of a key or index element; on a failure the message is reported and false returned.
bool key_columns(definition_parser_t& p, int64_t table_index, std::span<const std::string> names, std::string_view what,
                 int64_t line, std::vector<std::string>& out) {
    const table_t& table = p.tables[(size_t)table_index];
    for (const std::string& name : names) {
        int64_t c = p_find_parsed_column(table, name, p.name_case);
        if (c < 0)
            return fail_definition(p, base::message("% names %, which is not a column of %", what, name, table.name),
                                   line);
        const std::string& own = table.columns[(size_t)c].name;
        for (const std::string& taken : out)
            if (taken == own) return fail_definition(p, base::message("% names % twice", what, own), line);
        out.push_back(own);
    }
    return true;
}

bool primary_key_element(definition_parser_t& p, int64_t table_index, int64_t line, const std::string& slot) {
    if (!accept_definition_word(p, "KEY")) return expected_definition_token(p, "KEY after PRIMARY");
    accept_definition_word(p, "CLUSTERED");
    accept_definition_word(p, "NONCLUSTERED");
    if (overlap_key_passed(p, line)) return true;
    name_list_t list = parse_name_list(p, false);
    if (!list.ok) return false;
    table_t& table = p.tables[(size_t)table_index];
    for (const column_t& c : table.columns)
        if (c.primary_key) return fail_definition(p, base::message("% already has a primary key", table.name), line);
    for (size_t i = 0; i < list.names.size(); i++) {
        int64_t c = p_find_parsed_column(table, list.names[i], p.name_case);
        if (c < 0)
            return fail_definition(
                p, base::message("PRIMARY KEY names %, which is not a column of %", list.names[i], table.name), line);
        table.columns[(size_t)c].primary_key = true;
        table.columns[(size_t)c].key_place = (int64_t)i + 1;
    }
    table.primary_key_name = new_constraint_name(p, PRIMARY, table.name, {}, slot);
    note_key_prefixes(p, table.name, list);
    skip_unkept(p, line, "PRIMARY KEY");
    return true;
}

bool unique_element(definition_parser_t& p, int64_t table_index, int64_t line, std::string& slot) {
    if (!accept_definition_word(p, "KEY")) accept_definition_word(p, "INDEX");
    accept_definition_word(p, "CLUSTERED");
    accept_definition_word(p, "NONCLUSTERED");
    if (key_already_stands(p, table_index)) return true;
    if (!p_definition_token_is(p, "(") && !read_index_name(p, slot)) return false;
    if (overlap_key_passed(p, line)) return true;
    name_list_t list = parse_name_list(p, false);
    if (!list.ok) return false;
    std::string table_name = p.tables[(size_t)table_index].name;
    note_key_prefixes(p, table_name, list);
    if (list.names.size() == 1) {
        int64_t c = p_find_parsed_column(p.tables[(size_t)table_index], list.names[0], p.name_case);
        if (c < 0)
            return fail_definition(
                p, base::message("UNIQUE names %, which is not a column of %", list.names[0], table_name), line);
        std::vector<std::string> alone = {p.tables[(size_t)table_index].columns[(size_t)c].name};
        std::string name = new_constraint_name(p, UNIQUE, table_name, alone, slot);
        column_t& column = p.tables[(size_t)table_index].columns[(size_t)c];
        column.unique = true;
        column.unique_constraint_name = std::move(name);
    } else {
        unique_key_t key;
        if (!key_columns(p, table_index, list.names, "UNIQUE", line, key.columns)) return false;
        key.name = new_constraint_name(p, UNIQUE, table_name, key.columns, slot);
        p.tables[(size_t)table_index].unique_keys.push_back(std::move(key));
    }
    skip_unkept(p, line, "UNIQUE");
    return true;
}

bool index_element(definition_parser_t& p, int64_t table_index, int64_t line, std::string& slot) {
    if (key_already_stands(p, table_index)) return true;
    if (!p_definition_token_is(p, "(") && !p_definition_word_is(p, "USING") &&
        !p_definition_word_is(p, "NONCLUSTERED") && !p_definition_word_is(p, "CLUSTERED") && !read_index_name(p, slot))
        return false;
    int64_t start = p.position;
    bool plain_kind = accept_index_kind(p);
    name_list_t list = parse_name_list(p, true);
    bool plain_after = list.ok ? accept_index_kind(p) : true;
    if (list.ok && plain_kind && plain_after && list.plain && !p_definition_word_is(p, "INCLUDE") &&
        !p_definition_word_is(p, "WHERE")) {
        unique_key_t key;
        if (!key_columns(p, table_index, list.names, "INDEX", line, key.columns)) return false;
        key.name = new_constraint_name(p, INDEX, p.tables[(size_t)table_index].name, key.columns, slot);
        p.tables[(size_t)table_index].indexes.push_back(std::move(key));
        skip_unkept(p, line, "INDEX");
        return true;
    }
    not_kept(p, line, "The diagram can't show this kind of index");
    p.position = start;
    skip_definition(p);
    return true;
}

// PostgreSQL's LIKE source [INCLUDING …] element, after LIKE: the source's columns with their
// types and NULL rules. What else it copies (keys, defaults) the diagram doesn't show; a source
// the model doesn't hold (a view) leaves the table's columns to the server.
bool like_element(definition_parser_t& p, int64_t table_index, int64_t line) {
    parsed_name_t source = parse_table_name(p, true);
    if (!source.ok) return expected_definition_token(p, "a table name after LIKE");
    int64_t from = find_parsed_table(p, source.name);
    unshown(p, line, base::message("The diagram can't show what LIKE copies from % besides its columns", source.name));
    skip_definition(p);
    if (from < 0) {
        p.unread_tables.push_back(p.tables[(size_t)table_index].name);
        return true;
    }
    std::vector<column_t> copied;
    for (const column_t& c : p.tables[(size_t)from].columns) {
        if (p_find_parsed_column(p.tables[(size_t)table_index], c.name, p.name_case) >= 0)
            return fail_definition(p, column_taken(p, table_index, c.name), line);
        column_t column;
        column.name = c.name;
        column.type_name = c.type_name;
        column.text_type = c.text_type;
        column.nullable = c.nullable && !c.primary_key;
        copied.push_back(std::move(column));
    }
    std::vector<column_t>& columns = p.tables[(size_t)table_index].columns;
    columns.insert(columns.end(), copied.begin(), copied.end());
    return true;
}

// KEY, INDEX, FULLTEXT or SPATIAL at the current token begins an index element. MariaDB and MySQL
// reserve the words, so there they always do. PostgreSQL and SQLite don't, and `key text` or
// `index int` is a column there: the word begins an element only before "(", USING, or a name
// followed by "(" or USING. A "(" that opens a number is a type's size (`key varchar(10)`), as an
// index's column list never starts with one.
bool p_starts_index_element(const definition_parser_t& p) {
    if (!p_definition_word_is(p, "KEY") && !p_definition_word_is(p, "INDEX") && !p_definition_word_is(p, "FULLTEXT") &&
        !p_definition_word_is(p, "SPATIAL"))
        return false;
    protocol_t protocol = ENGINES[p.engine].protocol;
    if (protocol != protocol_t::POSTGRES && protocol != protocol_t::SQLITE) return true;
    auto opens = [&](int64_t at) {
        const definition_token_t* t = token_at(p, at);
        if (!t) return false;
        if (p_definition_word_equals(*t, "USING")) return true;
        if (t->kind != SYMBOL || t->text != "(") return false;
        const definition_token_t* inside = token_at(p, at + 1);
        return !inside || inside->kind != NUMBER;
    };
    if (opens(p.position + 1)) return true;
    const definition_token_t* name = token_at(p, p.position + 1);
    return name && (name->kind == WORD || name->kind == NAME) && opens(p.position + 2);
}

}  // namespace

bool parse_table_definition(definition_parser_t& p, int64_t table_index) {
    std::string slot;
    bool constraint = false;
    if (accept_definition_word(p, "CONSTRAINT")) {
        constraint = true;
        if (!p_starts_constraint(p)) {
            int64_t name_line = current_line(p);
            parsed_name_t name = parse_definition_name(p);
            if (!name.ok) return expected_definition_token(p, "a constraint name");
            if (long_name_refused(p, name.name, name_line, false)) return false;
            slot = std::move(name.name);
        }
    }
    int64_t line = current_line(p);
    if (accept_definition_word(p, "PRIMARY")) return primary_key_element(p, table_index, line, slot);
    if (accept_definition_word(p, "FOREIGN")) {
        if (!accept_definition_word(p, "KEY")) return expected_definition_token(p, "KEY after FOREIGN");
        if (key_already_stands(p, table_index)) return true;
        if (!p_definition_token_is(p, "(") && !read_index_name(p, slot)) return false;
        return parse_foreign_key(p, table_index, line, slot);
    }
    if (accept_definition_word(p, "UNIQUE")) return unique_element(p, table_index, line, slot);
    bool index_word = p_starts_index_element(p);
    if (index_word && (accept_definition_word(p, "KEY") || accept_definition_word(p, "INDEX")))
        return index_element(p, table_index, line, slot);
    if (index_word) {
        not_kept(p, line, base::message("The diagram can't show % indexes", uppercase(current_token(p)->text)));
        skip_definition(p);
        return true;
    }
    if (p_definition_word_is(p, "CHECK")) {
        unshown(p, line, "The diagram can't show CHECK constraints");
        skip_definition(p);
        return true;
    }
    if (!constraint && ENGINES[p.engine].protocol == protocol_t::POSTGRES && accept_definition_word(p, "LIKE"))
        return like_element(p, table_index, line);
    if (!constraint && p_definition_words_are(p, PERIOD_FOR)) {
        // MariaDB's system-time or application-time period: over columns, but no column itself.
        unshown(p, line, "The diagram can't show PERIOD FOR");
        skip_definition(p);
        return true;
    }
    if (constraint || p_definition_word_is(p, "DEFAULT")) {
        not_kept(p, line, "The diagram can't show DEFAULT constraints");
        skip_definition(p);
        return true;
    }
    return parse_column(p, table_index);
}

bool read_index_name(definition_parser_t& p, std::string& slot) {
    int64_t line = current_line(p);
    parsed_name_t name = parse_definition_name(p);
    if (!name.ok) return true;
    if (long_name_refused(p, name.name, line, false)) return false;
    if (slot.empty()) slot = std::move(name.name);
    return true;
}

// =============================================================================================
// Column definitions
// =============================================================================================

bool parse_column(definition_parser_t& p, int64_t table_index) {
    int64_t line = current_line(p);
    parsed_name_t name = parse_definition_name(p);
    if (!name.ok) return expected_definition_token(p, "a column name");
    if (long_name_refused(p, name.name, line, false)) return false;
    if (p_find_parsed_column(p.tables[(size_t)table_index], name.name, p.name_case) >= 0)
        return fail_definition(p, column_taken(p, table_index, name.name), line);
    if (p_definition_word_is(p, "AS")) {
        unshown(p, line, base::message("The diagram can't show the computed column %", name.name));
        skip_definition(p);
        return true;
    }
    parsed_column_t parsed = parse_column_options(p, table_index, name.name, name.name, line);
    if (!parsed.ok) return false;
    place_index_t at = column_place_index(p, table_index, parsed.place, line);
    if (!at.ok) return false;
    std::vector<column_t>& columns = p.tables[(size_t)table_index].columns;
    columns.insert(columns.begin() + (ptrdiff_t)at.index, std::move(parsed.column));
    return true;
}

namespace {

const column_t* live_column_of(const definition_parser_t& p, int64_t table_index, std::string_view name) {
    const table_t* live = p_find_live_table(p.live_tables, p.tables[(size_t)table_index].name, p.name_case);
    return live ? p_find_live_column(*live, name, p.name_case) : nullptr;
}

// The text of a clause the model keeps no field for, from its first word to where the next
// option begins.
// What a column clause is called in a sentence: its first word, or its first two where the
// first alone names nothing ("CHARACTER SET", "ON UPDATE").
std::string clause_head(std::string_view word, std::string_view clause) {
    if (!p_equal_ignore_case(word, "CHARACTER") && !p_equal_ignore_case(word, "ON")) return uppercase(word);
    size_t first = clause.find(' ');
    if (first == std::string_view::npos) return uppercase(word);
    size_t second = clause.find(' ', first + 1);
    return uppercase(clause.substr(0, second));
}

std::string clause_text(definition_parser_t& p) {
    std::string text = current_token(p)->text;
    p.position++;
    while (const definition_token_t* t = current_token(p)) {
        if ((t->kind == SYMBOL && (t->text == "," || t->text == ")")) || t->kind == END ||
            (t->kind == WORD && p_is_constraint_word(t->text)) || p_at_statement_start(p))
            break;
        if (t->kind == SYMBOL && t->text == "(") {
            int64_t depth = 0;
            while (const definition_token_t* g = current_token(p)) {
                if (g->kind == END) break;
                if (g->text == "(") depth++;
                if (g->text == ")") depth--;
                text += type_token_text(*g);
                p.position++;
                if (depth <= 0) break;
            }
            continue;
        }
        text += ' ';
        text += type_token_text(*t);
        p.position++;
    }
    return text;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

parsed_column_t parse_column_options(definition_parser_t& p, int64_t table_index, std::string_view n,
                                     std::string_view m, int64_t line) {
    const engine_info_t& e = ENGINES[p.engine];
    const column_t* live = live_column_of(p, table_index, n);
    parsed_column_t out;
    column_t& column = out.column;
    column.name = std::string(n);
    auto fail = [&]() {
        out.column = column_t();
        out.ok = false;
        out.place = {};
        return std::move(out);
    };

    std::string type = parse_type_words(p);
    if (type.empty() && !e.any_type_name) {
        expected_definition_token(p, base::message("a type for %", m));
        return fail();
    }
    column_type_t canonical = read_column_type(p.engine, type, p.rules);
    if (!canonical.problem.empty()) {
        fail_definition(p, canonical.problem, line);
        return fail();
    }
    column.type_name = type;
    column.text_type = canonical.canonical;
    column.auto_increment = p_equal_ignore_case(type, "serial") || p_equal_ignore_case(type, "bigserial");

    bool not_null = false;
    std::string constraint_name;
    std::vector<std::string> alone = {std::string(n)};
    while (const definition_token_t* t = current_token(p)) {
        if ((t->kind == SYMBOL && (t->text == "," || t->text == ")")) || t->kind == END || p_at_statement_start(p))
            break;
        std::string option_name = std::move(constraint_name);
        constraint_name.clear();
        const std::string& table_name = p.tables[(size_t)table_index].name;

        if (accept_definition_word(p, "CONSTRAINT")) {
            if (!p_starts_constraint(p)) {
                int64_t name_line = current_line(p);
                parsed_name_t name = parse_definition_name(p);
                if (!name.ok) {
                    expected_definition_token(p, "a constraint name");
                    return fail();
                }
                if (long_name_refused(p, name.name, name_line, false)) return fail();
                constraint_name = std::move(name.name);
            }
        } else if (accept_definition_word(p, "NOT")) {
            if (!accept_definition_word(p, "NULL")) {
                expected_definition_token(p, "NULL after NOT");
                return fail();
            }
            not_null = true;
        } else if (accept_definition_word(p, "NULL")) {
        } else if (p_definition_word_is(p, "PRIMARY") || p_definition_word_is(p, "KEY")) {
            if (accept_definition_word(p, "PRIMARY") && !p_definition_word_is(p, "KEY")) {
                expected_definition_token(p, "KEY after PRIMARY");
                return fail();
            }
            accept_definition_word(p, "KEY");
            accept_definition_word(p, "CLUSTERED");
            accept_definition_word(p, "NONCLUSTERED");
            table_t& table = p.tables[(size_t)table_index];
            bool same_was_key = false;
            for (const column_t& c : table.columns) {
                if (!c.primary_key) continue;
                if (p_same_column_name(p.name_case, c.name, n)) {
                    same_was_key = true;
                    continue;
                }
                fail_definition(p, base::message("% already has a primary key", table.name), line);
                return fail();
            }
            column.primary_key = true;
            column.key_place = 1;
            if (!same_was_key) {
                std::string name = new_constraint_name(p, PRIMARY, table.name, {}, option_name);
                p.tables[(size_t)table_index].primary_key_name = std::move(name);
            }
        } else if (accept_definition_word(p, "UNIQUE")) {
            accept_definition_word(p, "KEY");
            column.unique = true;
            column.unique_constraint_name = new_constraint_name(p, UNIQUE, table_name, alone, option_name);
        } else if (p_definition_word_is(p, "FIRST") || p_definition_word_is(p, "AFTER")) {
            if (!e.reorders_columns) {
                fail_definition(p, base::message("% can't place a column: it takes no FIRST or AFTER", e.display_name),
                                line);
                return fail();
            }
            if (accept_definition_word(p, "FIRST")) {
                out.place = {column_place_kind_t::FIRST, {}};
            } else {
                p.position++;
                parsed_name_t after = parse_definition_name(p);
                if (!after.ok) {
                    expected_definition_token(p, "the column it goes after");
                    return fail();
                }
                out.place = {column_place_kind_t::AFTER, std::move(after.name)};
            }
        } else if (accept_definition_word(p, "AUTO_INCREMENT") || accept_definition_word(p, "AUTOINCREMENT")) {
            column.auto_increment = true;
        } else if (accept_definition_word(p, "IDENTITY")) {
            column.auto_increment = true;
            if (p_definition_token_is(p, "(")) skip_definition_group(p);
        } else if (p_definition_word_is(p, "GENERATED") || p_definition_word_is(p, "AS")) {
            if (accept_definition_word(p, "GENERATED")) {
                bool by_default = false;
                if (accept_definition_word(p, "BY")) by_default = accept_definition_word(p, "DEFAULT");
                if (!by_default && !accept_definition_word(p, "ALWAYS")) {
                    expected_definition_token(p, "ALWAYS or BY DEFAULT");
                    return fail();
                }
            }
            if (!accept_definition_word(p, "AS")) {
                expected_definition_token(p, "AS");
                return fail();
            }
            if (accept_definition_word(p, "ROW")) {
                // MariaDB's system versioning: the column is stamped with each row version's time.
                std::string end = current_token(p) ? uppercase(current_token(p)->text) : std::string();
                if (!accept_definition_word(p, "START") && !accept_definition_word(p, "END")) {
                    expected_definition_token(p, "START or END after AS ROW");
                    return fail();
                }
                unshown(p, line, base::message("The diagram can't show % AS ROW %", m, end));
            } else if (p_definition_token_is(p, "(")) {
                int64_t from = current_token(p)->start;
                skip_definition_group(p);
                int64_t to = p.tokens[(size_t)p.position - 1].end;
                std::string expression(p.text.substr((size_t)from, (size_t)(to - from)));
                std::string storage;
                if (p_definition_word_is(p, "STORED") || p_definition_word_is(p, "VIRTUAL") ||
                    p_definition_word_is(p, "PERSISTED")) {
                    storage = " " + uppercase(current_token(p)->text);
                    p.position++;
                }
                column.generated = base::message("AS %1%2", expression, storage);
                if (!live || live->generated.empty())
                    unshown(p, line, base::message("The diagram can't show how % is generated", m));
            } else if (accept_definition_word(p, "IDENTITY")) {
                column.auto_increment = true;
                if (p_definition_token_is(p, "(")) skip_definition_group(p);
            } else {
                expected_definition_token(p, "IDENTITY or a generated column's expression");
                return fail();
            }
        } else if (accept_definition_word(p, "REFERENCES")) {
            parsed_reference_t reference = parse_reference(p);
            if (!reference.ok) return fail();
            if (reference.columns.size() > 1) {
                fail_definition(p,
                                base::message("The REFERENCES of % names % columns: a column's foreign key is over "
                                              "that column alone",
                                              m, reference.columns.size()),
                                line);
                return fail();
            }
            std::string target_column = reference.columns.empty() ? std::string() : reference.columns[0];
            std::string owner = table_name;
            if (!set_parsed_reference(p, owner, column, reference.target, target_column, 0, line)) return fail();
            column.on_delete = reference.on_delete;
            column.on_update = reference.on_update;
            column.foreign_key_name = new_constraint_name(p, FOREIGN, owner, alone, option_name);
        } else {
            std::string word = t->text;
            std::string clause = clause_text(p);
            if (p_equal_ignore_case(word, "COLLATE") && clause.size() > 8)
                column.collation = std::string(trim_blanks(std::string_view(clause).substr(8)));
            if (p.looked_up && p_equal_ignore_case(word, "CHARACTER") && clause.size() > 14)
                p.recoded.push_back(
                    {table_name, std::string(m), lowercase_text(trim_blanks(std::string_view(clause).substr(14))), {}});
            if (p_equal_ignore_case(word, "CHECK")) {
                unshown(p, line, base::message("The diagram can't show the CHECK on %", m));
            } else if (!p_live_has_clause(live, clause)) {
                not_kept(p, line, base::message("The diagram can't show % on %", clause_head(word, clause), m));
            }
        }
    }
    column.nullable = !not_null;
    if (column.auto_increment && !p_is_id_column(n) && (!live || !live->auto_increment))
        unshown(p, line, base::message("The diagram can't show AUTO_INCREMENT on %, only on an Id key", m));
    out.ok = true;
    return out;
}

bool p_live_has_clause(const column_t* live, std::string_view clause) {
    if (!live) return false;
    if (clause.size() >= 8 && p_equal_ignore_case(clause.substr(0, 8), "COLLATE "))
        return p_same_without_spaces(clause.substr(8), live->collation);
    return p_contains_without_spaces(live->extra_definition, clause);
}

bool p_contains_without_spaces(std::string_view text, std::string_view part) {
    for (size_t s = 0; s < text.size(); s++) {
        size_t i = s, j = 0;
        while (true) {
            while (j < part.size() && part[j] == ' ') j++;
            while (i < text.size() && text[i] == ' ') i++;
            if (j >= part.size()) return true;
            if (i >= text.size() || base::ascii_lower(text[i]) != base::ascii_lower(part[j])) break;
            i++;
            j++;
        }
    }
    return false;
}

std::string column_taken(const definition_parser_t& p, int64_t table_index, std::string_view column_name) {
    const std::string& table_name = p.tables[(size_t)table_index].name;
    if (!p.created_here.empty() && p.created_here[(size_t)table_index])
        return base::message("% already has a column %", table_name, column_name);
    const table_t* live = p_find_live_table(p.live_tables, table_name, p.name_case);
    if (live && p_find_live_column(*live, column_name, p.name_case))
        return base::message("% already has % in the database", table_name, column_name);
    return base::message("% already has a column %", table_name, column_name);
}

place_index_t column_place_index(definition_parser_t& p, int64_t table_index, const column_place_t& place,
                                 int64_t line) {
    const table_t& table = p.tables[(size_t)table_index];
    switch (place.kind) {
        case column_place_kind_t::END:
            return {(int64_t)table.columns.size(), true};
        case column_place_kind_t::FIRST:
            return {0, true};
        case column_place_kind_t::AFTER:
            break;
    }
    int64_t c = p_find_parsed_column(table, place.after, p.name_case);
    if (c < 0) {
        fail_definition(p, base::message("AFTER names %, which is not a column of %", place.after, table.name), line);
        return {0, false};
    }
    return {c + 1, true};
}

}  // namespace zevod
