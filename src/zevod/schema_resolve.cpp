// Resolving a schema (resolve_schema and its passes: primary keys, unique keys, indexes, arrows,
// foreign keys, column types) and the rules of column types in schema text.
//
// Index:
//   Column types: normalising, defaults, the type-word check
//   Primary keys, arrows and the column pass
//   Unique keys and indexes
//   Foreign keys
//   resolve_schema
#include "zevod/schema_resolve.h"

#include <algorithm>
#include <functional>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/dialect_types.h"
#include "zevod/sql_text.h"

namespace zevod {

namespace {

constexpr std::string_view SCHEMA_FLAG_WORDS[] = {"pk", "null", "unique", "index"};
constexpr std::string_view TYPE_MODIFIER_WORDS[] = {"unsigned", "signed", "zerofill", "precision"};
constexpr std::string_view DISPLAY_WIDTH_INTEGERS[] = {"tinyint", "smallint", "mediumint", "int", "bigint"};
constexpr std::string_view INTEGER_WORDS[] = {"int", "integer", "bigint", "smallint", "mediumint", "tinyint"};

template <size_t N>
bool p_listed(std::string_view word, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

std::string join(std::span<const std::string_view> names, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < names.size(); i++) {
        if (i) out += separator;
        out += names[i];
    }
    return out;
}

bool p_contains(const std::vector<int64_t>& list, int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// =============================================================================================
// Column types
// =============================================================================================

std::string normalize_type_name(std::string_view type, bool backslash_escapes) {
    if (type.empty()) return {};
    std::string n = normalize_spaces(lowercase_unquoted(base::trim_blanks(type), backslash_escapes), backslash_escapes);
    while (!n.empty() && base::ascii_is_blank(n.back())) n.pop_back();
    std::string_view view = n;
    type_parts_t parts = split_type_text(view);
    std::string_view after_base = view.substr(parts.base.size());
    if (parts.base == "varchar" || parts.base == "vc") {
        int64_t size = p_type_size(view, 128);
        std::string head = size == 128 ? std::string("vc") : base::message("vc(%)", size);
        return head + std::string(parts.rest);
    }
    if (parts.base == "integer") return "int" + std::string(parts.rest);
    if (parts.base == "dec" || parts.base == "fixed" || parts.base == "numeric")
        return "decimal" + std::string(after_base);
    if (parts.base == "boolean") return "bool" + std::string(parts.rest);
    if (view.starts_with("double precision")) return "double" + std::string(view.substr(16));
    if (p_listed(parts.base, DISPLAY_WIDTH_INTEGERS) && view.find('(') != std::string_view::npos)
        return std::string(parts.base) + std::string(parts.rest);
    return n;
}

bool p_is_integer_type(std::string_view type) {
    return p_listed(split_type_text(type).base, INTEGER_WORDS);
}

std::string type_problem(std::string_view type) {
    std::string lower = lowercase_unquoted(type, true);
    if (std::string_view(lower).ends_with("[]")) lower.resize(lower.size() - 2);
    std::string outside;
    int64_t depth = 0;
    for (size_t i = 0; i < lower.size(); i++) {
        char c = lower[i];
        if (c == '"') {
            // A quoted name (a user type's) is one word, whatever it holds.
            int64_t end = quoted_name_end(lower, (int64_t)i);
            size_t stop = end < 0 ? lower.size() : (size_t)end;
            if (depth == 0) outside += std::string_view(lower).substr(i, stop - i);
            i = stop - 1;
        } else if (c == '(') {
            depth++;
        } else if (c == ')') {
            depth = std::max<int64_t>(0, depth - 1);
        } else if (depth == 0) {
            outside += c;
        }
    }
    std::string_view rest = base::trim_blanks(outside);
    bool first = true;
    while (!rest.empty()) {
        size_t space = find_first_unquoted(rest, " ");
        std::string_view word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (word.empty()) continue;
        bool known = false;
        if (first) {
            for (std::string_view w : SCHEMA_TYPE_WORDS) known = known || w == word;
        } else {
            known = p_listed(word, TYPE_MODIFIER_WORDS);
        }
        first = false;
        if (known) continue;
        std::string_view suggestion = closest_word(word, SCHEMA_FLAG_WORDS);
        if (suggestion.empty()) suggestion = closest_word(word, SCHEMA_TYPE_WORDS);
        if (suggestion.empty()) suggestion = closest_word(word, TYPE_MODIFIER_WORDS);
        if (suggestion.empty()) return base::message("Unknown type %", word);
        return base::message("Unknown type %. Did you mean %?", word, suggestion);
    }
    return {};
}

std::string resolve_column_type(const schema_t& schema, int64_t table, int64_t column, int64_t depth) {
    const schema_column_t& c = schema.tables[table].columns[column];
    if (!c.written_type.empty()) return normalize_type_name(c.written_type);
    if (p_is_id_column(c.name)) return "int";
    if (depth <= 7 && c.referenced_table_index >= 0 && c.referenced_column_index >= 0 &&
        c.referenced_table_index < (int64_t)schema.tables.size() &&
        c.referenced_column_index < (int64_t)schema.tables[c.referenced_table_index].columns.size())
        return resolve_column_type(schema, c.referenced_table_index, c.referenced_column_index, depth + 1);
    return c.referenced_table.empty() ? "vc" : "int";
}

std::string default_column_type(const column_t& column, bool arrow, std::span<const table_t> tables,
                                const name_index_t& index, engine_t engine) {
    if (p_is_id_column(column.name)) return "int";
    if (!arrow || column.references.empty()) return "vc";
    reference_split_t split = split_reference_text(column.references);
    if (split.ok) {
        int64_t t = find_name(index, tables, split.table_text);
        if (t >= 0 && tables[t].name == split.table_text)
            for (const column_t& target : tables[t].columns)
                if (target.name == split.column) return normalize_type_name(text_type_of(target, engine));
    }
    return "int";
}

// =============================================================================================
// Primary keys, arrows and the column pass
// =============================================================================================

void resolve_primary_key(schema_t& schema, schema_table_t& table) {
    table.primary_key_columns.clear();
    std::vector<std::string_view> flagged;
    int64_t second_line = 0;
    for (size_t k = 0; k < table.columns.size(); k++)
        if (table.columns[k].explicit_primary_key) {
            table.primary_key_columns.push_back((int64_t)k);
            flagged.push_back(table.columns[k].name);
            if (flagged.size() == 2) second_line = table.columns[k].line;
        }
    if (flagged.size() > 1)
        add_schema_problem(schema, second_line,
                           base::message("% are % marked pk, which makes them one primary key together. Write % if "
                                         "you mean that, otherwise mark only one column pk.",
                                         join(flagged, " and "), flagged.size() == 2 ? "both" : "all",
                                         key_line_text("pk", std::span<const std::string_view>(flagged))),
                           true);
    if (!table.primary_key_names.empty() && !flagged.empty())
        add_schema_problem(
            schema, table.primary_key_line,
            base::message("Write the primary key either as % (…) or as % on a column, not both", "pk", "pk"), true);
    for (const std::string& name : table.primary_key_names) {
        int64_t k = p_find_schema_column(table, name, schema.name_case);
        if (k < 0)
            add_schema_problem(schema, table.primary_key_line, base::message("% has no column %", table.name, name),
                               false);
        else if (!p_contains(table.primary_key_columns, k))
            table.primary_key_columns.push_back(k);
    }
    for (size_t k = 0; k < table.columns.size(); k++)
        if (p_implicit_key_column(table.columns[k].name, table.columns[k].nullable,
                                  !table.primary_key_columns.empty())) {
            table.primary_key_columns.push_back((int64_t)k);
            break;
        }
}

namespace {

// The arrow of column k of table t: its target table and column, or a problem.
void resolve_arrow(schema_t& schema, const name_index_t& index, int64_t t, int64_t k) {
    schema_column_t& c = schema.tables[t].columns[k];
    std::span<const schema_table_t> tables(schema.tables);
    int64_t i = find_name(index, tables, c.referenced_table);
    if (i < 0 && !c.referenced_column.empty()) {
        i = find_name(index, tables, reference_text(c.referenced_table, c.referenced_column));
        if (i >= 0) {
            c.referenced_table = schema.tables[i].name;
            c.referenced_column.clear();
        }
    }
    if (i < 0) {
        add_schema_problem(schema, c.line, base::message("No table named %", c.referenced_table), false);
        return;
    }
    const schema_table_t& target = schema.tables[i];
    int64_t column = -1;
    if (!c.referenced_column.empty()) {
        for (size_t j = 0; j < target.columns.size(); j++)
            if (target.columns[j].name == c.referenced_column) column = (int64_t)j;
        if (column < 0)
            for (size_t j = 0; j < target.columns.size(); j++)
                if (p_same_column_name(schema.name_case, target.columns[j].name, c.referenced_column))
                    column = (int64_t)j;
        if (column < 0) {
            add_schema_problem(schema, c.line, base::message("% has no column %", target.name, c.referenced_column),
                               false);
            return;
        }
    } else if (target.primary_key_columns.size() == 1) {
        column = target.primary_key_columns[0];
    } else {
        std::string_view form = target.primary_key_columns.empty()
                                    ? "% has no primary key. Write -> %.Column"
                                    : "% has a primary key of several columns. Write -> %.Column";
        add_schema_problem(schema, c.line, base::message(form, target.name, target.name), false);
        return;
    }
    c.referenced_table_index = i;
    c.referenced_column_index = column;
}

void resolve_column(schema_t& schema, int64_t t, int64_t k) {
    std::string type = resolve_column_type(schema, t, k, 0);
    schema_table_t& table = schema.tables[t];
    schema_column_t& c = table.columns[k];
    c.resolved_type = std::move(type);
    if (!c.written_type.empty()) {
        std::string message = type_problem(c.written_type);
        if (!message.empty()) {
            schema_problem_t problem;
            problem.line = c.line;
            problem.message = std::move(message);
            problem.is_warning = true;
            problem.kind = schema_problem_kind_t::TYPE;
            problem.table_index = t;
            problem.column_index = k;
            schema.problems.push_back(std::move(problem));
        }
        if (!p_type_sizes_fit(c.written_type, true))
            add_schema_problem(schema, c.line, base::message("The size in % is too large", c.written_type), false);
    }
    c.primary_key = p_contains(table.primary_key_columns, k);
    c.auto_increment = table.primary_key_columns.size() == 1 && table.primary_key_columns[0] == k &&
                       p_is_id_column(c.name) && p_is_integer_type(c.resolved_type);
    if (c.primary_key && c.nullable)
        add_schema_problem(schema, c.line, base::message("% is a primary key and can't be null", c.name), false);
}

// Resolves the key's names into columns; false (columns emptied) after an error.
bool resolve_key_names(schema_t& schema, schema_table_t& table, schema_unique_key_t& key, std::string_view word) {
    key.columns.clear();
    for (const std::string& name : key.names) {
        int64_t k = p_find_schema_column(table, name, schema.name_case);
        std::string problem;
        if (k < 0)
            problem = base::message("% has no column %", table.name, name);
        else if (p_contains(key.columns, k))
            problem =
                base::message("% is in % twice", name, key_line_text(word, std::span<const std::string>(key.names)));
        if (!problem.empty()) {
            add_schema_problem(schema, key.line, problem, false);
            key.columns.clear();
            return false;
        }
        key.columns.push_back(k);
    }
    return true;
}

}  // namespace

// =============================================================================================
// Unique keys and indexes
// =============================================================================================

void resolve_unique_keys(schema_t& schema, schema_table_t& table) {
    for (size_t i = 0; i < table.unique_keys.size();) {
        const schema_unique_key_t& key = table.unique_keys[i];
        int64_t k = key.names.size() == 1 ? p_find_schema_column(table, key.names[0], schema.name_case) : -1;
        if (k < 0) {
            i++;
            continue;
        }
        table.columns[k].unique = true;
        table.unique_keys.erase(table.unique_keys.begin() + (ptrdiff_t)i);
    }
    for (size_t i = 0; i < table.unique_keys.size(); i++) {
        schema_unique_key_t& key = table.unique_keys[i];
        if (!resolve_key_names(schema, table, key, "unique") || key.columns.empty()) continue;
        int64_t repeated = -1;
        for (size_t j = 0; j < i && repeated < 0; j++)
            if (table.unique_keys[j].columns == key.columns) repeated = table.unique_keys[j].line;
        if (repeated >= 0) {
            add_schema_problem(schema, key.line, base::message("This unique key is already on line %", repeated), true);
            continue;
        }
        std::string unique_by_itself;
        for (int64_t k : key.columns)
            if (table.columns[k].unique ||
                (table.primary_key_columns.size() == 1 && table.primary_key_columns[0] == k)) {
                unique_by_itself = table.columns[k].name;
                break;
            }
        if (unique_by_itself.empty() && table.primary_key_columns.size() >= 2 &&
            std::all_of(table.primary_key_columns.begin(), table.primary_key_columns.end(),
                        [&](int64_t k) { return p_contains(key.columns, k); }))
            unique_by_itself = "The primary key";
        if (!unique_by_itself.empty())
            add_schema_problem(schema, key.line,
                               base::message("% is already unique by itself, so % adds nothing", unique_by_itself,
                                             unique_line_text(key)),
                               true);
    }
}

void resolve_indexes(schema_t& schema, schema_table_t& table) {
    for (size_t i = 0; i < table.indexes.size();) {
        schema_unique_key_t& index = table.indexes[i];
        if (!resolve_key_names(schema, table, index, "index") || index.columns.empty()) {
            i++;
            continue;
        }
        int64_t repeated = -1;
        for (size_t j = 0; j < i && repeated < 0; j++)
            if (table.indexes[j].columns == index.columns) repeated = table.indexes[j].line;
        if (repeated < 0) {
            i++;
            continue;
        }
        add_schema_problem(schema, index.line, base::message("This index is already on line %", repeated), true);
        table.indexes.erase(table.indexes.begin() + (ptrdiff_t)i);
    }
}

// =============================================================================================
// Foreign keys
// =============================================================================================

std::vector<int64_t> group_arrows(std::span<const arrow_target_t> arrows,
                                  const std::function<std::vector<std::vector<int64_t>>(int64_t)>& keys_of,
                                  std::vector<std::vector<int64_t>>& groups) {
    int64_t n = (int64_t)arrows.size();
    std::vector<int64_t> group_of(n, -1);
    std::vector<int64_t> seen;
    for (int64_t k = 0; k < n; k++) {
        int64_t p = arrows[k].table;
        if (p < 0 || p_contains(seen, p)) continue;
        seen.push_back(p);
        // A key may be pointed at by several foreign keys (a shipment from one warehouse to
        // another): each full set of arrows to it is one more group, in column order.
        for (const std::vector<int64_t>& key : keys_of(p))
            for (bool grouped = true; grouped;) {
                std::vector<int64_t> members;
                for (int64_t q : key) {
                    int64_t found = -1;
                    for (int64_t j = 0; j < n && found < 0; j++)
                        if (group_of[j] < 0 && !p_contains(members, j) && arrows[j].table == p && arrows[j].column == q)
                            found = j;
                    if (found < 0) break;
                    members.push_back(found);
                }
                grouped = members.size() == key.size();
                if (!grouped) break;
                for (int64_t j : members) group_of[j] = (int64_t)groups.size();
                groups.push_back(std::move(members));
            }
    }
    return group_of;
}

void resolve_foreign_keys(schema_t& schema, int64_t t) {
    schema_table_t& table = schema.tables[t];
    table.foreign_keys.clear();
    for (schema_column_t& c : table.columns) c.foreign_key = -1;
    int64_t n = (int64_t)table.columns.size();

    std::vector<arrow_target_t> arrows;
    for (const schema_column_t& c : table.columns)
        arrows.push_back({c.referenced_table_index, c.referenced_column_index});
    std::vector<std::vector<int64_t>> groups;
    std::vector<int64_t> group_of = group_arrows(
        arrows,
        [&](int64_t p) {
            const schema_table_t& target = schema.tables[p];
            std::vector<std::vector<int64_t>> keys;
            if (target.primary_key_columns.size() > 1) keys.push_back(target.primary_key_columns);
            for (const schema_unique_key_t& u : target.unique_keys)
                if (u.columns.size() > 1) keys.push_back(u.columns);
            return keys;
        },
        groups);

    // Building, in the order the walk meets the keys' first columns.
    for (int64_t k = 0; k < n; k++) {
        const schema_column_t& c = table.columns[k];
        if (c.referenced_table_index < 0 || c.foreign_key >= 0) continue;
        schema_foreign_key_t key;
        key.target_table = c.referenced_table_index;
        key.columns = group_of[k] >= 0 ? groups[group_of[k]] : std::vector<int64_t>{k};
        for (int64_t j : key.columns) key.target_columns.push_back(table.columns[j].referenced_column_index);
        key.on_delete = table.columns[key.columns[0]].on_delete;
        key.on_update = table.columns[key.columns[0]].on_update;
        for (int64_t j : key.columns) table.columns[j].foreign_key = (int64_t)table.foreign_keys.size();
        table.foreign_keys.push_back(std::move(key));
    }

    // Checks.
    for (int64_t l = 0; l < n; l++) {
        const schema_column_t& c = table.columns[l];
        if (c.foreign_key < 0) continue;
        const schema_foreign_key_t& key = table.foreign_keys[c.foreign_key];
        const schema_table_t& target = schema.tables[key.target_table];
        if (key.columns.size() > 1) {
            bool same = std::all_of(key.columns.begin(), key.columns.end(), [&](int64_t j) {
                return table.columns[j].on_delete == key.on_delete && table.columns[j].on_update == key.on_update;
            });
            if (!same) {
                std::vector<std::string_view> names = foreign_key_columns(table, key, false);
                std::vector<std::string_view> targets = foreign_key_columns(target, key, true);
                add_schema_problem(schema, c.line,
                                   base::message("% are one foreign key to % (%): give them the same on delete and "
                                                 "on update",
                                                 join(names, " and "), target.name, join(targets, ", ")),
                                   false);
            }
            continue;
        }
        if (p_points_at_key(schema, key)) continue;
        int64_t first = key.target_columns[0];
        auto begins = [&](const std::vector<int64_t>& columns) { return !columns.empty() && columns[0] == first; };
        bool key_start = begins(target.primary_key_columns) ||
                         std::any_of(target.unique_keys.begin(), target.unique_keys.end(),
                                     [&](const schema_unique_key_t& u) { return begins(u.columns); });
        bool index_start = std::any_of(target.indexes.begin(), target.indexes.end(),
                                       [&](const schema_unique_key_t& u) { return begins(u.columns); });
        std::string_view target_column = target.columns[first].name;
        if (key_start || index_start)
            add_schema_problem(
                schema, c.line,
                base::message("%.% only begins %: few engines can point a foreign key at it, most need "
                              "it to be the primary key or unique",
                              target.name, target_column, key_start ? "a key over several columns" : "an index"),
                true);
        else
            add_schema_problem(
                schema, c.line,
                base::message("A foreign key needs %.% to be the primary key or unique", target.name, target_column),
                false);
    }
}

// =============================================================================================
// resolve_schema
// =============================================================================================

void resolve_schema(schema_t& schema) {
    name_index_t index = index_names(std::span<const schema_table_t>(schema.tables), !schema.name_case.tables_exact);
    for (schema_table_t& table : schema.tables) resolve_primary_key(schema, table);
    for (schema_table_t& table : schema.tables) resolve_unique_keys(schema, table);
    for (schema_table_t& table : schema.tables) resolve_indexes(schema, table);
    for (int64_t t = 0; t < (int64_t)schema.tables.size(); t++) {
        if (schema.tables[t].columns.empty())
            add_schema_problem(schema, schema.tables[t].line, base::message("% has no columns", schema.tables[t].name),
                               true);
        for (int64_t k = 0; k < (int64_t)schema.tables[t].columns.size(); k++) {
            schema_column_t& c = schema.tables[t].columns[k];
            c.referenced_table_index = -1;
            c.referenced_column_index = -1;
            if (!c.referenced_table.empty()) resolve_arrow(schema, index, t, k);
        }
        resolve_foreign_keys(schema, t);
    }
    for (int64_t t = 0; t < (int64_t)schema.tables.size(); t++)
        for (int64_t k = 0; k < (int64_t)schema.tables[t].columns.size(); k++) resolve_column(schema, t, k);
}

}  // namespace zevod
