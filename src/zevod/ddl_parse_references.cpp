// References between tables for the DDL parser (REFERENCES clauses, FOREIGN KEY elements, where a
// stored reference points, clearing foreign keys), and the statements that add or remove whole
// indexes and tables or rename tables: CREATE INDEX, DROP TABLE, RENAME TABLE and sp_rename.
//
// Index:
//   1. References    3. DROP TABLE
//   2. CREATE INDEX  4. Table renames and sp_rename
#include <algorithm>

#include "base/message.h"
#include "zevod/ddl_parse_internal.h"
#include "zevod/dialect.h"
#include "zevod/sql_text.h"

namespace zevod {

using enum definition_token_kind_t;
using enum constraint_kind_t;

// =============================================================================================
// 1. References
// =============================================================================================

namespace {

// The action after ON DELETE or ON UPDATE, as text for reference_action_of.
std::string read_action(definition_parser_t& p) {
    if (accept_definition_word(p, "SET")) {
        if (accept_definition_word(p, "NULL")) return "SET NULL";
        if (accept_definition_word(p, "DEFAULT")) return "SET DEFAULT";
        return {};
    }
    if (accept_definition_word(p, "NO")) {
        accept_definition_word(p, "ACTION");
        return "NO ACTION";
    }
    if (accept_definition_word(p, "CASCADE")) return "CASCADE";
    if (accept_definition_word(p, "RESTRICT")) return "RESTRICT";
    return {};
}

}  // namespace

parsed_reference_t parse_reference(definition_parser_t& p) {
    parsed_reference_t out;
    parsed_name_t target = parse_table_name(p, true);
    if (!target.ok) {
        expected_definition_token(p, "a table after REFERENCES");
        return {};
    }
    if (p_definition_token_is(p, "(")) {
        name_list_t list = parse_name_list(p, false);
        if (!list.ok) return {};
        out.columns = std::move(list.names);
    }
    while (current_token(p)) {
        if (p_definition_word_is(p, "ON")) {
            const definition_token_t* next = token_at(p, p.position + 1);
            bool on_delete = next && p_definition_word_equals(*next, "DELETE");
            if (!on_delete && !(next && p_definition_word_equals(*next, "UPDATE"))) break;
            p.position += 2;
            reference_action_t action = reference_action_of(p.engine, read_action(p));
            (on_delete ? out.on_delete : out.on_update) = action;
        } else if (accept_definition_word(p, "MATCH")) {
            if (current_token(p) && !p_at_statement_end(p)) p.position++;
        } else if (p_definition_word_is(p, "NOT")) {
            const definition_token_t* next = token_at(p, p.position + 1);
            if (!next || !(p_definition_word_equals(*next, "VALID") || p_definition_word_equals(*next, "DEFERRABLE") ||
                           p_definition_word_equals(*next, "FOR")))
                break;
            p.position += 2;
            accept_definition_word(p, "REPLICATION");
        } else if (p_definition_word_is(p, "DEFERRABLE")) {
            int64_t line = current_line(p);
            p.position++;
            if (p.report_not_kept)
                unshown(p, line,
                        base::message("The diagram can't show DEFERRABLE on the foreign key to %", target.name));
        } else if (accept_definition_word(p, "INITIALLY")) {
            if (current_token(p) && !p_at_statement_end(p)) p.position++;
        } else {
            break;
        }
    }
    out.target = std::move(target.name);
    out.ok = true;
    return out;
}

bool parse_foreign_key(definition_parser_t& p, int64_t table_index, int64_t line, std::string_view slot) {
    name_list_t list = parse_name_list(p, false);
    if (!list.ok) return false;
    if (!accept_definition_word(p, "REFERENCES")) return expected_definition_token(p, "REFERENCES");
    parsed_reference_t reference = parse_reference(p);
    if (!reference.ok) return false;
    if (!reference.columns.empty() && reference.columns.size() != list.names.size())
        return fail_definition(p,
                               base::message("FOREIGN KEY names % columns and its REFERENCES %", list.names.size(),
                                             reference.columns.size()),
                               line);
    std::vector<int64_t> found;
    std::vector<std::string> names;
    {
        const table_t& table = p.tables[(size_t)table_index];
        for (const std::string& name : list.names) {
            int64_t c = p_find_parsed_column(table, name, p.name_case);
            if (c < 0)
                return fail_definition(
                    p, base::message("FOREIGN KEY names %, which is not a column of %", name, table.name), line);
            if (std::find(found.begin(), found.end(), c) != found.end())
                return fail_definition(p, base::message("FOREIGN KEY names % twice", table.columns[(size_t)c].name),
                                       line);
            found.push_back(c);
            names.push_back(table.columns[(size_t)c].name);
        }
    }
    std::string table_name = p.tables[(size_t)table_index].name;
    for (size_t k = 0; k < found.size(); k++) {
        std::string target_column = reference.columns.empty() ? std::string() : reference.columns[k];
        column_t& column = p.tables[(size_t)table_index].columns[(size_t)found[k]];
        if (!set_parsed_reference(p, table_name, column, reference.target, target_column, (int64_t)k, line))
            return false;
    }
    std::string name = new_constraint_name(p, FOREIGN, table_name, names, slot);
    for (int64_t c : found) {
        column_t& column = p.tables[(size_t)table_index].columns[(size_t)c];
        column.on_delete = reference.on_delete;
        column.on_update = reference.on_update;
        column.foreign_key_name = name;
    }
    return true;
}

bool set_parsed_reference(definition_parser_t& p, std::string_view table_name, column_t& column,
                          std::string_view target, std::string_view target_column, int64_t place, int64_t line) {
    int64_t t = find_parsed_table(p, target);
    std::string text;
    if (t >= 0) {
        const table_t& to = p.tables[(size_t)t];
        if (!target_column.empty()) {
            int64_t c = p_find_parsed_column(to, target_column, p.name_case);
            if (c < 0) return fail_definition(p, base::message("% has no column %", to.name, target_column), line);
            text = reference_text(to.name, to.columns[(size_t)c].name);
        } else {
            text = std::string(target);
            for (const column_t& k : to.columns)
                if (k.primary_key && k.key_place == place + 1) text = reference_text(to.name, k.name);
        }
    } else {
        text = target_column.empty() ? std::string(target) : reference_text(target, target_column);
    }
    p.pending_references.push_back({std::string(table_name), column.name, place, target_column.empty(), line});
    column.references = std::move(text);
    column.foreign_key = true;
    return true;
}

reference_target_t parsed_reference_target(const definition_parser_t& p, std::string_view references) {
    int64_t whole = find_parsed_table(p, references);
    if (whole >= 0) return {whole, {}};
    reference_split_t split = split_reference_text(references);
    if (!split.ok) return {};
    return {find_parsed_table(p, split.table_text), std::move(split.column)};
}

std::vector<column_at_t> referring_columns(const definition_parser_t& p, int64_t table_index,
                                           std::string_view column_name, bool include_self) {
    std::vector<column_at_t> out;
    for (size_t t = 0; t < p.tables.size(); t++) {
        const table_t& table = p.tables[t];
        for (size_t c = 0; c < table.columns.size(); c++) {
            const column_t& column = table.columns[c];
            if (column.references.empty()) continue;
            reference_target_t target = parsed_reference_target(p, column.references);
            if (target.table != table_index) continue;
            if (!column_name.empty()) {
                if ((int64_t)t == table_index && column.name == column_name && !include_self) continue;
                if (!p_same_column_name(p.name_case, target.column, column_name)) continue;
            }
            out.push_back({(int64_t)t, (int64_t)c});
        }
    }
    return out;
}

void clear_parsed_reference(column_t& column) {
    column.references.clear();
    column.foreign_key_name.clear();
    column.foreign_key = false;
    column.on_delete = reference_action_t::NO_ACTION;
    column.on_update = reference_action_t::NO_ACTION;
}

void clear_parsed_foreign_key(table_t& table, int64_t column_index) {
    std::string name = table.columns[(size_t)column_index].foreign_key_name;
    unique_key_t index;
    for (size_t c = 0; c < table.columns.size(); c++) {
        column_t& column = table.columns[c];
        bool member =
            (int64_t)c == column_index || (!name.empty() && column.foreign_key && column.foreign_key_name == name);
        if (!member) continue;
        if (!column.foreign_key_index.empty()) {
            index.name = std::move(column.foreign_key_index);
            column.foreign_key_index.clear();
        }
        index.columns.push_back(column.name);
        clear_parsed_reference(column);
    }
    if (!index.name.empty()) table.indexes.push_back(std::move(index));
}

// =============================================================================================
// 2. CREATE INDEX
// =============================================================================================

bool parse_index(definition_parser_t& p) {
    int64_t start = p.position;
    auto decline = [&]() {
        p.position = start;
        return false;
    };
    bool unique = accept_definition_word(p, "UNIQUE");
    bool plain_first = accept_index_kind(p);
    if (!accept_definition_word(p, "INDEX")) return decline();
    accept_definition_word(p, "CONCURRENTLY");
    bool if_not_exists =
        accept_definition_word(p, "IF") && accept_definition_word(p, "NOT") && accept_definition_word(p, "EXISTS");
    int64_t name_line = current_line(p);
    parsed_name_t name = parse_definition_name(p);
    if (!name.ok) return decline();
    if (long_name_refused(p, name.name, name_line, false)) {
        skip_definition_statement(p);
        return true;
    }
    if (!accept_definition_word(p, "ON")) return decline();
    accept_definition_word(p, "ONLY");
    parsed_name_t table_name = parse_table_name(p, true);
    if (!table_name.ok) return decline();
    int64_t t = find_parsed_table(p, table_name.name);
    if (t < 0) return decline();
    bool plain_second = accept_index_kind(p);
    name_list_t list = parse_name_list(p, true);
    bool plain_third = accept_index_kind(p);
    bool simple = plain_first && plain_second && plain_third && list.ok && list.plain;

    if (p_find_parsed_constraint(p.tables[(size_t)t], name.name, p.name_case).found && if_not_exists) {
        skip_definition_statement(p);
        return true;
    }
    std::vector<int64_t> columns;
    bool resolved = list.ok;
    for (const std::string& n : list.names) {
        int64_t c = p_find_parsed_column(p.tables[(size_t)t], n, p.name_case);
        if (c < 0 || std::find(columns.begin(), columns.end(), c) != columns.end()) {
            resolved = false;
            break;
        }
        columns.push_back(c);
    }
    if (!resolved) return decline();
    note_key_prefixes(p, p.tables[(size_t)t].name, list);
    table_t& table = p.tables[(size_t)t];
    auto at_end = [&]() { return !current_token(p) || p_at_statement_end(p); };

    if (unique) {
        bool filtered = false;
        if (accept_definition_word(p, "WHERE")) {
            for (size_t i = 0; i < columns.size(); i++) {
                if (i > 0 && !accept_definition_word(p, "AND")) return decline();
                parsed_name_t c = parse_definition_name(p);
                if (!c.ok || !p_same_column_name(p.name_case, c.name, table.columns[(size_t)columns[i]].name))
                    return decline();
                if (!accept_definition_word(p, "IS") || !accept_definition_word(p, "NOT") ||
                    !accept_definition_word(p, "NULL"))
                    return decline();
            }
            filtered = true;
        }
        if (!at_end()) return decline();
        if (columns.size() == 1) {
            column_t& column = table.columns[(size_t)columns[0]];
            column.unique = true;
            column.unique_index = filtered;
            column.unique_plain_index = !filtered;
            column.unique_constraint_name = name.name;
        } else {
            unique_key_t key;
            key.name = name.name;
            for (int64_t c : columns) key.columns.push_back(table.columns[(size_t)c].name);
            key.index = filtered;
            key.plain_index = !filtered;
            table.unique_keys.push_back(std::move(key));
        }
        return true;
    }
    if (!simple || !at_end()) return decline();
    unique_key_t key;
    key.name = name.name;
    for (int64_t c : columns) key.columns.push_back(table.columns[(size_t)c].name);
    table.indexes.push_back(std::move(key));
    return true;
}

// =============================================================================================
// 3. DROP TABLE
// =============================================================================================

std::vector<schema_rename_t> take_schema_renames(std::vector<schema_rename_t>& renames, std::string_view table_name,
                                                 std::string_view name) {
    std::vector<schema_rename_t> taken;
    for (size_t i = 0; i < renames.size();) {
        const schema_rename_t& r = renames[i];
        bool match = table_name.empty() ? ((r.table_name.empty() && r.new_name == name) || r.table_name == name)
                                        : (r.table_name == table_name && r.new_name == name);
        if (!match) {
            i++;
            continue;
        }
        taken.push_back(std::move(renames[i]));
        renames.erase(renames.begin() + (ptrdiff_t)i);
    }
    return taken;
}

void forget_schema_renames(std::vector<schema_rename_t>& renames, std::string_view table_name, std::string_view name) {
    take_schema_renames(renames, table_name, name);
}

bool drop_parsed_tables(definition_parser_t& p, int64_t line) {
    bool if_exists = accept_definition_word(p, "IF") && accept_definition_word(p, "EXISTS");
    std::vector<int64_t> drops;
    do {
        parsed_name_t name = parse_table_name(p, true);
        if (!name.ok) return expected_definition_token(p, "a table name");
        int64_t t = find_parsed_table(p, name.name);
        if (t >= 0) {
            if (std::find(drops.begin(), drops.end(), t) == drops.end()) drops.push_back(t);
        } else if (!if_exists && p.report_not_kept) {
            add_definition_problem(p, line, base::message("DROP TABLE names %, which is not a table here", name.name),
                                   true);
        }
    } while (accept_definition_token(p, ","));
    bool cascade = accept_definition_word(p, "CASCADE");
    if (!cascade) accept_definition_word(p, "RESTRICT");
    return drop_tables_at(p, std::move(drops), cascade, line);
}

void remove_parsed_table(definition_parser_t& p, int64_t t) {
    std::vector<schema_rename_t> renames = take_schema_renames(p.renames, "", p.tables[(size_t)t].name);
    if (ENGINES[p.engine].rebuilds_tables)
        p.dropped_tables.push_back({p.tables[(size_t)t].name, p.key_lines[(size_t)t], std::move(renames)});
    p.tables.erase(p.tables.begin() + (ptrdiff_t)t);
    p.key_lines.erase(p.key_lines.begin() + (ptrdiff_t)t);
    p.created_here.erase(p.created_here.begin() + (ptrdiff_t)t);
}

bool drop_tables_at(definition_parser_t& p, std::vector<int64_t> drops, bool cascade, int64_t line) {
    bool kept_references = ENGINES[p.engine].rebuilds_tables;

    // Refusals first, so that a refused statement changes nothing.
    if (!kept_references && !cascade) {
        for (int64_t t : drops)
            for (const column_at_t& at : referring_columns(p, t, "", false)) {
                if (std::find(drops.begin(), drops.end(), at.table) != drops.end()) continue;
                const table_t& from = p.tables[(size_t)at.table];
                return fail_definition(p,
                                       base::message("% is referenced by %.%", p.tables[(size_t)t].name, from.name,
                                                     from.columns[(size_t)at.column].name),
                                       line);
            }
    }
    for (int64_t t : drops) {
        for (const column_at_t& at : referring_columns(p, t, "", false)) {
            if (std::find(drops.begin(), drops.end(), at.table) != drops.end()) continue;
            table_t& from = p.tables[(size_t)at.table];
            column_t& column = from.columns[(size_t)at.column];
            if (!kept_references) {
                clear_parsed_foreign_key(from, at.column);
                continue;
            }
            const pending_reference_t* found = nullptr;
            for (size_t i = p.pending_references.size(); i-- > 0;) {
                const pending_reference_t& r = p.pending_references[i];
                if (p_same_table_name(p.name_case, r.table_name, from.name) &&
                    p_same_column_name(p.name_case, r.column_name, column.name)) {
                    found = &r;
                    break;
                }
            }
            int64_t place = found ? found->key_place : 0;
            bool implicit = found && found->implicit;
            if (implicit) column.references = p.tables[(size_t)t].name;
            p.pending_references.push_back({from.name, column.name, place, implicit, line});
        }
    }
    std::sort(drops.begin(), drops.end(), [](int64_t a, int64_t b) { return a > b; });
    for (int64_t t : drops) remove_parsed_table(p, t);
    index_parsed_tables(p);
    return true;
}

// =============================================================================================
// 4. Table renames and sp_rename
// =============================================================================================

bool rename_parsed_table(definition_parser_t& p, std::string_view old_name, std::string_view new_name, int64_t line) {
    if (long_name_refused(p, new_name, line, true)) return false;
    int64_t t = find_parsed_table(p, old_name);
    if (t < 0) return fail_definition(p, base::message("RENAME names %, which is not a table here", old_name), line);
    int64_t other = find_parsed_table(p, new_name);
    if (other >= 0 && !p_same_table_name(p.name_case, p.tables[(size_t)t].name, new_name))
        return fail_definition(p, base::message("% already exists", new_name), line);
    std::string old_text = p.tables[(size_t)t].name;
    std::string new_text(new_name);

    for (const column_at_t& at : referring_columns(p, t, "", false)) {
        column_t& column = p.tables[(size_t)at.table].columns[(size_t)at.column];
        reference_target_t target = parsed_reference_target(p, column.references);
        column.references = target.column.empty() ? new_text : reference_text(new_text, target.column);
    }
    for (pending_reference_t& r : p.pending_references)
        if (p_same_table_name(p.name_case, r.table_name, old_text)) r.table_name = new_text;

    int64_t rebuilt = -1;
    if (p.created_here[(size_t)t])
        for (size_t i = p.dropped_tables.size(); i-- > 0;)
            if (p_same_table_name(p.name_case, p.dropped_tables[i].name, new_text)) {
                rebuilt = (int64_t)i;
                break;
            }
    p.tables[(size_t)t].name = new_text;
    if (rebuilt >= 0) {
        dropped_table_t dropped = std::move(p.dropped_tables[(size_t)rebuilt]);
        p.dropped_tables.erase(p.dropped_tables.begin() + rebuilt);
        for (schema_rename_t& r : dropped.renames)
            if (r.table_name.empty() || p_find_parsed_column(p.tables[(size_t)t], r.new_name, p.name_case) >= 0)
                p.renames.push_back(std::move(r));
        p.key_lines[(size_t)t] = dropped.created_line;
        p.created_here[(size_t)t] = false;
    } else {
        add_schema_rename(p.renames, "", old_text, new_text);
    }
    index_parsed_tables(p);
    return true;
}

bool rename_parsed_tables(definition_parser_t& p, int64_t line) {
    bool if_exists = accept_definition_word(p, "IF") && accept_definition_word(p, "EXISTS");
    do {
        parsed_name_t old_name = parse_table_name(p, true);
        accept_lock_wait(p);
        if (!old_name.ok || !accept_definition_word(p, "TO")) return expected_definition_token(p, "old TO new");
        parsed_name_t new_name = parse_table_name(p, true);
        if (!new_name.ok) return expected_definition_token(p, "a new table name");
        // RENAME TABLE renames views and sequences too, which the model doesn't hold.
        if (find_parsed_table(p, old_name.name) < 0) {
            if (!if_exists)
                unshown(p, line,
                        base::message("The diagram can't show RENAME TABLE of %, which is no table it holds",
                                      old_name.name));
            p.unheld_names.push_back(new_name.name);
            continue;
        }
        if (!rename_parsed_table(p, old_name.name, new_name.name, line)) return false;
    } while (accept_definition_token(p, ","));
    return true;
}

bool accept_sp_rename(definition_parser_t& p) {
    int64_t start = p.position;
    const definition_token_t* next = token_at(p, p.position + 1);
    if (next && next->text == ".") p.position += 2;
    if (accept_definition_word(p, "sp_rename")) return true;
    p.position = start;
    return false;
}

namespace {

std::string undouble_quotes(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        out += text[i];
        if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') i++;
    }
    return out;
}

}  // namespace

bool parse_sp_rename(definition_parser_t& p, int64_t line) {
    std::vector<std::string> args;
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END) break;
        if (t->kind == SYMBOL && t->text == "@") {
            p.position += 2;
            accept_definition_token(p, "=");
            t = current_token(p);
            if (!t) break;
        }
        const definition_token_t* next = token_at(p, p.position + 1);
        if (p_definition_word_equals(*t, "N") && next && next->kind == STRING) {
            p.position++;
            t = next;
        }
        if (t->kind != WORD && t->kind != NAME && t->kind != STRING) break;
        args.push_back(t->kind == STRING ? undouble_quotes(t->text) : t->text);
        p.position++;
        if (args.size() == 3 || !accept_definition_token(p, ",")) break;
    }
    if (args.size() < 2) return expected_definition_token(p, "sp_rename's object and its new name");
    const std::string& object = args[0];
    const std::string& new_name = args[1];
    std::string kind = args.size() > 2 ? args[2] : std::string();
    std::vector<std::string> parts = split_object_name(object);

    if (p_equal_ignore_case(kind, "COLUMN")) {
        if (parts.size() < 2)
            return fail_definition(p, base::message("sp_rename names the column % without its table", object), line);
        std::string table = table_name_of_parts(p, std::span(parts).first(parts.size() - 1), true);
        int64_t t = find_parsed_table(p, table);
        if (t < 0)
            return fail_definition(p, base::message("sp_rename names %, which is not a table here", table), line);
        int64_t c = p_find_parsed_column(p.tables[(size_t)t], parts.back(), p.name_case);
        if (c < 0)
            return fail_definition(
                p,
                base::message("sp_rename names %, which is not a column of %", parts.back(), p.tables[(size_t)t].name),
                line);
        return rename_parsed_column(p, t, c, new_name, line);
    }
    bool object_kind = kind.empty() || p_equal_ignore_case(kind, "OBJECT");
    bool index_kind = p_equal_ignore_case(kind, "INDEX");
    if (!object_kind && !index_kind) {
        unshown(p, line, base::message("The diagram can't show sp_rename of a %", kind));
        return true;
    }
    if (object_kind) {
        int64_t t = find_parsed_table(p, table_name_of_parts(p, parts, true));
        if (t >= 0) {
            std::string old_name = p.tables[(size_t)t].name;
            std::string target = name_in_schema_of(p.engine, old_name, name_text(new_name));
            return rename_parsed_table(p, old_name, target, line);
        }
    }
    const std::string& key_name = parts.back();
    int64_t only = -1;
    if (index_kind && parts.size() > 1) {
        std::string table = table_name_of_parts(p, std::span(parts).first(parts.size() - 1), true);
        only = find_parsed_table(p, table);
        if (only < 0)
            return fail_definition(p, base::message("sp_rename names %, which is not a table here", table), line);
    }
    for (size_t t = 0; t < p.tables.size(); t++) {
        if (only >= 0 && (int64_t)t != only) continue;
        found_constraint_t found = p_find_parsed_constraint(p.tables[t], key_name, p.name_case);
        if (!found.found) continue;
        if (long_name_refused(p, new_name, line, false)) return false;
        rename_parsed_constraint(p.tables[t], found.constraint, new_name);
        not_kept(p, line, "The diagram can't show key names");
        return true;
    }
    if (index_kind) return true;
    return fail_definition(p, base::message("sp_rename names %, which is not a table or key here", object), line);
}

}  // namespace zevod
