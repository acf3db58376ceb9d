// Preserved column definitions, the live indexes a schema holds, the stored statements of a
// remade table and the remake itself (see schema_remake.h).
//
//   1. Preserved column definitions and live indexes
//   2. Stored statements
//   3. Table remaking
#include "zevod/schema_remake.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "zevod/catalog_read.h"
#include "zevod/ddl_parse.h"
#include "zevod/dialect_ddl.h"
#include "zevod/dialect_types.h"
#include "zevod/schema_ddl.h"
#include "zevod/schema_match.h"
#include "zevod/schema_order.h"
#include "zevod/sql_text.h"

namespace zevod {

// =============================================================================================
// 1. Preserved column definitions and live indexes
// =============================================================================================

namespace {

// The expression with every quoted name equal to `from` (ignoring ASCII case, as column names
// compare where a column's own CHECK lives) written as `to`. The server quotes every name in the
// expressions it reports, so bare words are left alone: they are keywords and functions. Its
// strings are spelled as the catalog's session reads them.
std::string renamed_in_expression(engine_t engine, std::string_view expression, std::string_view from,
                                  std::string_view to, bool strings_without_escapes) {
    if (from == to) return std::string(expression);
    sql_rules_t rules = ENGINES[engine].rules;
    if (strings_without_escapes) rules.backslash_escapes = false;
    sql_code_tokens_t tokens = sql_code_tokens(expression, rules);
    std::string out;
    size_t copied = 0;
    for (size_t i = 0; i < tokens.texts.size(); i++) {
        std::string_view t = tokens.texts[i];
        if (tokens.kinds[i] != sql_token_kind_t::NAME ||
            !base::p_equal_ignore_case(unquote_sql_name(t, tokens.kinds[i]), from))
            continue;
        size_t at = (size_t)(t.data() - expression.data());
        out.append(expression.substr(copied, at - copied)).append(sql_name(engine, to));
        copied = at + t.size();
    }
    out.append(expression.substr(copied));
    return out;
}

}  // namespace

std::string preserve_column_definition(const schema_column_t& column, const column_t* live,
                                       constraint_names_t& registry, bool add_auto_increment, bool same_type,
                                       bool keep) {
    engine_t engine = registry.engine;
    const engine_info_t& e = ENGINES[engine];
    if (!live) {
        schema_column_t copy = column;
        copy.auto_increment = add_auto_increment;
        return schema_column_sql(copy, schema_table_t{}, registry, false);
    }
    // Where a column change restates the whole definition, a kept type may carry the numbering.
    bool type_carries_numbering = !e.modify_column_sql.empty();
    bool keep_type =
        same_type && (type_carries_numbering || (!add_auto_increment && keep)) && (keep || !live->type_name.empty());
    std::string type =
        keep_type ? live->type_name : written_type(engine, column.resolved_type, registry.server_version).written;
    std::string_view base = split_type_text(column.resolved_type).base;
    std::string lower = base::ascii_lower_copy(base);
    bool text_like = lower == "varchar" || lower == "char" || lower == "vc" || lower.ends_with("text") ||
                     lower == "enum" || lower == "set";
    std::string collation =
        !live->collation.empty() && (text_like || keep) ? " COLLATE " + live->collation : std::string();
    std::string extra = live->extra_definition.empty() ? std::string() : " " + live->extra_definition;
    // The column's own CHECK goes with any statement that restates the column; a rename carries
    // its names along.
    std::string check = live->check.empty() ? std::string()
                                            : " CHECK (" +
                                                  renamed_in_expression(engine, live->check, live->name, column.name,
                                                                        live->strings_without_escapes) +
                                                  ")";
    if (!live->generated.empty()) return type + collation + " " + live->generated + extra + check;
    return type + (column.nullable ? " NULL" : " NOT NULL") +
           (add_auto_increment ? std::string(e.auto_increment_clause) : std::string()) + extra + collation + check;
}

std::vector<bool> held_live_indexes(const schema_table_t& saved, const table_t* live, name_case_t name_case) {
    if (!live) return {};
    std::vector<bool> held(live->indexes.size(), false);
    for (int64_t i : live_unique_keys(saved, live, name_case, true))
        if (i >= 0) held[(size_t)i] = true;
    return held;
}

bool in_unheld_index(const schema_table_t& saved, const table_t* live, std::string_view column, name_case_t name_case) {
    if (!live) return false;
    const column_t* c = p_find_live_column(*live, column, name_case);
    if (!c) return false;
    if (c->indexed) return true;
    std::vector<bool> held = held_live_indexes(saved, live, name_case);
    for (size_t i = 0; i < live->indexes.size(); i++) {
        if (held[i]) continue;
        for (const std::string& n : live->indexes[i].columns)
            if (p_same_column_name(name_case, n, column)) return true;
    }
    return false;
}

// =============================================================================================
// 2. Stored statements
// =============================================================================================

namespace {

bool same_object_name(std::string_view a, std::string_view b) {
    return base::p_equal_ignore_case(a, b);
}

bool is_name_token(sql_token_kind_t kind) {
    return kind == sql_token_kind_t::NAME || kind == sql_token_kind_t::WORD;
}

// The table part of a name text, or the whole text when it doesn't split.
std::string bare_table_name(std::string_view name) {
    table_name_t split = split_table_name(name);
    return split.ok ? split.table : std::string(name);
}

}  // namespace

std::string created_object_name(engine_t engine, std::string_view statement) {
    sql_code_tokens_t tokens = sql_code_tokens(statement, ENGINES[engine].rules);
    const std::vector<std::string_view>& t = tokens.texts;
    size_t at = 1;
    while (at < t.size() && (base::p_equal_ignore_case(t[at], "UNIQUE") || base::p_equal_ignore_case(t[at], "TEMP") ||
                             base::p_equal_ignore_case(t[at], "TEMPORARY")))
        at++;
    at++;  // the object kind
    if (at < t.size() && base::p_equal_ignore_case(t[at], "IF") && at + 2 < t.size()) at += 3;
    if (at + 2 < t.size() && t[at + 1] == ".") at += 2;
    if (at >= t.size()) return {};
    return unquote_sql_name(t[at], tokens.kinds[at]);
}

int64_t unique_index(engine_t engine, const table_t& live, std::string_view column, name_case_t name_case) {
    const column_t* c = p_find_live_column(live, column, name_case);
    if (!c || !c->unique || c->unique_constraint_name.empty()) return -1;
    for (size_t i = 0; i < live.remade_with.size(); i++)
        if (same_object_name(created_object_name(engine, live.remade_with[i]), c->unique_constraint_name))
            return (int64_t)i;
    return -1;
}

bool is_live_index(engine_t engine, const table_t& live, int64_t statement, const schema_table_t& saved,
                   name_case_t name_case) {
    std::string name = created_object_name(engine, live.remade_with[(size_t)statement]);
    std::vector<bool> held = held_live_indexes(saved, &live, name_case);
    for (size_t i = 0; i < held.size(); i++)
        if (held[i] && !live.indexes[i].name.empty() && same_object_name(live.indexes[i].name, name)) return true;
    return false;
}

bool is_kept_unique_index(engine_t engine, const table_t& live, int64_t statement, const schema_table_t& saved,
                          const schema_table_t& edited, std::span<const int64_t> edited_to_saved,
                          name_case_t name_case) {
    if (is_live_index(engine, live, statement, saved, name_case)) return false;
    for (size_t j = 0; j < saved.columns.size(); j++) {
        if (unique_index(engine, live, saved.columns[j].name, name_case) != statement) continue;
        for (size_t k = 0; k < edited.columns.size(); k++)
            if (edited_to_saved[k] == (int64_t)j) return edited.columns[k].unique;
        return false;
    }
    std::vector<int64_t> live_keys = live_unique_keys(saved, &live, name_case, false);
    std::vector<int64_t> pairs = matched_unique_keys(saved, edited, edited_to_saved, false);
    for (size_t u = 0; u < saved.unique_keys.size(); u++) {
        if (live_keys[u] < 0 || unique_key_index(engine, live, live.unique_keys[(size_t)live_keys[u]]) != statement)
            continue;
        return std::find(pairs.begin(), pairs.end(), (int64_t)u) != pairs.end();
    }
    return true;
}

remake_names_t remake_column_names(const schema_table_t& saved, const schema_table_t& edited,
                                   std::span<const int64_t> edited_to_saved) {
    remake_names_t out;
    std::vector<bool> kept(saved.columns.size(), false);
    for (int64_t j : edited_to_saved)
        if (j >= 0) kept[(size_t)j] = true;
    for (size_t j = 0; j < saved.columns.size(); j++)
        if (!kept[j]) out.dropped.push_back(saved.columns[j].name);
    for (size_t k = 0; k < edited.columns.size(); k++) {
        int64_t j = edited_to_saved[k];
        if (j < 0 || saved.columns[(size_t)j].name == edited.columns[k].name) continue;
        out.renamed_from.push_back(saved.columns[(size_t)j].name);
        out.renamed_to.push_back(edited.columns[k].name);
    }
    return out;
}

std::string remade_statement_sql(engine_t engine, std::string_view statement, std::string_view old_table,
                                 std::string_view new_table, std::span<const std::string> renamed_from,
                                 std::span<const std::string> renamed_to, std::span<const std::string> dropped) {
    sql_code_tokens_t tokens = sql_code_tokens(statement, ENGINES[engine].rules);
    const std::vector<std::string_view>& t = tokens.texts;
    bool index_statement =
        t.size() > 1 && (base::p_equal_ignore_case(t[1], "INDEX") || base::p_equal_ignore_case(t[1], "UNIQUE"));
    bool table_renamed = old_table != new_table;
    std::string out;
    size_t copied = 0;  // bytes of the statement already in `out`
    auto replace = [&](size_t token, std::string_view with) {
        size_t from = (size_t)(t[token].data() - statement.data());
        out.append(statement.substr(copied, from - copied)).append(with);
        copied = from + t[token].size();
    };
    for (size_t i = 0; i < t.size(); i++) {
        if (!is_name_token(tokens.kinds[i])) continue;
        std::string name = unquote_sql_name(t[i], tokens.kinds[i]);
        bool qualified = i >= 2 && t[i - 1] == ".";
        if (table_renamed && !qualified && same_object_name(name, old_table)) {
            replace(i, sql_name(engine, new_table));
            continue;
        }
        std::string qualifier =
            qualified && is_name_token(tokens.kinds[i - 2]) ? unquote_sql_name(t[i - 2], tokens.kinds[i - 2]) : "";
        // In a trigger a bare name may belong to any table the body names; one qualified by
        // another table's name is that table's.
        bool owner_known = index_statement;
        if (!index_statement) {
            owner_known = base::p_equal_ignore_case(qualifier, "NEW") || base::p_equal_ignore_case(qualifier, "OLD") ||
                          same_object_name(qualifier, old_table) || same_object_name(qualifier, new_table);
            if (!owner_known && qualified) continue;
        }
        for (const std::string& d : dropped)
            if (same_object_name(name, d)) return {};
        for (size_t r = 0; r < renamed_from.size(); r++) {
            if (!same_object_name(name, renamed_from[r])) continue;
            if (!owner_known) return {};
            replace(i, sql_name(engine, renamed_to[r]));
            break;
        }
    }
    out.append(statement.substr(copied));
    return out;
}

// =============================================================================================
// 3. Table remaking
// =============================================================================================

bool is_table_remade(engine_t engine, const schema_t& saved, const schema_t& edited, const schema_match_t& match,
                     int64_t edited_table, const table_t* live) {
    const schema_table_t& e = edited.tables[(size_t)edited_table];
    int64_t s_index = match.table_in_first[(size_t)edited_table];
    if (s_index < 0) base::fatal("is_table_remade needs a table the saved schema has too.");
    const schema_table_t& s = saved.tables[(size_t)s_index];
    std::span<const int64_t> to_saved = match.columns_in_first[(size_t)edited_table];
    std::span<const int64_t> to_edited = match.columns_in_second[(size_t)s_index];
    if (!p_same_primary_key(s, e, to_edited)) return true;

    bool added = false;
    int64_t last = -1;
    for (size_t k = 0; k < e.columns.size(); k++) {
        const schema_column_t& c = e.columns[k];
        int64_t j = to_saved[k];
        if (j < 0) {
            bool wide_key = c.foreign_key >= 0 && e.foreign_keys[(size_t)c.foreign_key].columns.size() >= 2;
            if (c.primary_key || c.unique || !c.nullable || c.auto_increment || wide_key) return true;
            added = true;
            continue;
        }
        if (added || j < last) return true;
        last = j;
        const schema_column_t& sc = s.columns[(size_t)j];
        if (!same_column_type(engine, sc.resolved_type, c.resolved_type)) return true;
        if (sc.nullable != c.nullable || sc.unique != c.unique || sc.auto_increment != c.auto_increment) return true;
        if ((sc.foreign_key >= 0) != (c.foreign_key >= 0)) return true;
        if (sc.foreign_key >= 0 &&
            p_kept_foreign_key(engine, saved, edited, match, s_index, sc.foreign_key) != c.foreign_key)
            return true;
    }

    std::vector<int64_t> pairs = matched_unique_keys(s, e, to_saved, false);
    std::vector<bool> paired(s.unique_keys.size(), false);
    for (size_t k = 0; k < e.unique_keys.size(); k++) {
        if (pairs[k] >= 0)
            paired[(size_t)pairs[k]] = true;
        else if (!e.unique_keys[k].columns.empty())
            return true;
    }
    for (size_t k = 0; k < s.unique_keys.size(); k++)
        if (!paired[k] && !s.unique_keys[k].columns.empty()) return true;

    for (size_t j = 0; j < s.columns.size(); j++) {
        if (to_edited[j] >= 0) continue;
        const schema_column_t& sc = s.columns[j];
        if (sc.primary_key || sc.unique || sc.referenced_table_index >= 0) return true;
        if (!live) continue;
        const column_t* lc = p_find_live_column(*live, sc.name, edited.name_case);
        if (lc && !lc->generated.empty()) return true;
        // SQLite's DROP COLUMN refuses a column that a trigger or an index the model doesn't
        // hold still names.
        std::string dropped[1] = {sc.name};
        for (size_t i = 0; i < live->remade_with.size(); i++)
            if (!is_live_index(engine, *live, (int64_t)i, s, edited.name_case) &&
                remade_statement_sql(engine, live->remade_with[i], "", "", {}, {}, dropped).empty())
                return true;
    }
    return false;
}

std::string remake_refusal(engine_t engine, const schema_table_t& saved, const schema_table_t& edited,
                           std::span<const int64_t> edited_to_saved, const table_t* live,
                           std::span<const table_t> live_tables, name_case_t name_case) {
    if (!live) return {};
    std::vector<std::string> parts = remake_losses(engine, *live, live_tables, name_case);
    if (live->foreign_keys_unheld)
        parts.push_back(live->foreign_keys_unpaired ? "its foreign keys, whose columns the diagram can't pair"
                                                    : "its foreign keys, a column of which is in two of them");
    remake_names_t names = remake_column_names(saved, edited, edited_to_saved);
    std::string old_table = bare_table_name(saved.name), new_table = bare_table_name(edited.name);
    for (size_t i = 0; i < live->remade_with.size(); i++) {
        if (!is_kept_unique_index(engine, *live, (int64_t)i, saved, edited, edited_to_saved, name_case)) continue;
        if (!remade_statement_sql(engine, live->remade_with[i], old_table, new_table, names.renamed_from,
                                  names.renamed_to, names.dropped)
                 .empty())
            continue;
        parts.push_back(base::message(
            "% names a column the change drops, or renames where it can't be told whose: drop or change it first",
            created_object_name(engine, live->remade_with[i])));
    }
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
    return out;
}

namespace {

void release_if_named(constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                      std::string_view name) {
    if (!name.empty()) release_constraint_name(registry, kind, table, name);
}

// The name a foreign key of the live table uses when every column of the edited key maps to a live
// column carrying the same name; else empty.
std::string live_foreign_key_name(const schema_foreign_key_t& key, const schema_table_t& saved,
                                  std::span<const int64_t> edited_to_saved, const table_t& live,
                                  name_case_t name_case) {
    std::string name;
    for (size_t i = 0; i < key.columns.size(); i++) {
        int64_t j = edited_to_saved[(size_t)key.columns[i]];
        const column_t* lc = j >= 0 ? p_find_live_column(live, saved.columns[(size_t)j].name, name_case) : nullptr;
        std::string here = lc ? lc->foreign_key_name : std::string();
        if (here.empty() || (i > 0 && here != name)) return {};
        name = here;
    }
    return name;
}

}  // namespace

void remake_table(std::vector<std::string>& statements, std::vector<std::string>& notes, const schema_t& edited,
                  int64_t edited_table, const schema_table_t& saved, std::span<const int64_t> edited_to_saved,
                  const table_t* live, const table_t& work, constraint_names_t& registry, std::vector<bool>& present,
                  std::vector<std::string>& deferred, std::span<const std::string> taken_names) {
    engine_t engine = registry.engine;
    if ((size_t)engine > 4) base::fatal(base::message("no engine %", (int64_t)engine));
    const engine_info_t& e = ENGINES[engine];
    const schema_table_t& et = edited.tables[(size_t)edited_table];
    name_case_t nc = edited.name_case;

    // 1. The old table goes with every constraint it has: its names are free again.
    release_if_named(registry, constraint_kind_t::PRIMARY, work.name, work.primary_key_name);
    for (size_t c = 0; c < work.columns.size(); c++) {
        const column_t& column = work.columns[c];
        if (column.unique)
            release_if_named(registry, constraint_kind_t::UNIQUE, work.name, column.unique_constraint_name);
        if (column.foreign_key && p_first_foreign_key_column(work, (int64_t)c))
            release_if_named(registry, constraint_kind_t::FOREIGN, work.name, column.foreign_key_name);
    }
    for (const unique_key_t& key : work.unique_keys)
        release_if_named(registry, constraint_kind_t::UNIQUE, work.name, key.name);
    for (const unique_key_t& index : work.indexes)
        release_if_named(registry, constraint_kind_t::INDEX, work.name, index.name);

    // 2. The stored definition, read as the model reads it.
    parsed_tables_t parsed;
    if (live) parsed = parse_sql_tables(live->definition, engine, nc);
    const table_t* p = parsed.tables.size() == 1 ? &parsed.tables[0] : nullptr;

    // 3. Names the database uses, kept only when its definition was read.
    kept_constraint_names_t kept;
    kept.foreign_key_names.resize(et.foreign_keys.size());
    kept.unique_key_names.resize(et.unique_keys.size());
    kept.index_names.resize(et.indexes.size());
    if (p) {
        kept.primary_key_name = live->primary_key_name;
        for (size_t f = 0; f < et.foreign_keys.size(); f++)
            kept.foreign_key_names[f] = live_foreign_key_name(et.foreign_keys[f], saved, edited_to_saved, *live, nc);
    }

    // 4. Stored statements that run again keep their names.
    remake_names_t names = remake_column_names(saved, et, edited_to_saved);
    std::vector<bool> rerun(live ? live->remade_with.size() : 0, false);
    for (size_t i = 0; i < rerun.size(); i++) {
        rerun[i] = is_kept_unique_index(engine, *live, (int64_t)i, saved, et, edited_to_saved, nc);
        if (rerun[i])
            note_constraint_name(registry, constraint_kind_t::UNIQUE, et.name,
                                 created_object_name(engine, live->remade_with[i]));
    }

    // 5. Unique keys: a stored statement makes some; the others keep their live names.
    std::vector<bool> by_statement(et.unique_keys.size(), false);
    std::vector<int64_t> saved_keys = matched_unique_keys(saved, et, edited_to_saved, false);
    std::vector<int64_t> live_keys = live_unique_keys(saved, live, nc, false);
    for (size_t u = 0; u < et.unique_keys.size(); u++) {
        int64_t s = saved_keys[u];
        int64_t l = s >= 0 ? live_keys[(size_t)s] : -1;
        if (l < 0) continue;
        const unique_key_t& live_key = live->unique_keys[(size_t)l];
        by_statement[u] = unique_key_index(engine, *live, live_key) >= 0;
        if (p && !by_statement[u]) kept.unique_key_names[u] = live_key.name;
    }

    // 6. Indexes keep the work table's names.
    std::vector<int64_t> saved_indexes = matched_unique_keys(saved, et, edited_to_saved, true);
    for (size_t i = 0; i < et.indexes.size(); i++) {
        int64_t s = saved_indexes[i];
        if (s >= 0 && s < (int64_t)work.indexes.size()) kept.index_names[i] = work.indexes[(size_t)s].name;
    }

    // 7. Columns: kept ones restate what the database holds for them and are copied.
    std::vector<std::string> definitions(et.columns.size());
    std::vector<bool> numbered(et.columns.size(), false);
    std::vector<std::string> copied;
    bool copy_counter = false;
    for (size_t k = 0; k < et.columns.size(); k++) {
        const schema_column_t& c = et.columns[k];
        int64_t j = edited_to_saved[k];
        if (j < 0) {
            numbered[k] = c.auto_increment;
            if (p)
                definitions[k] =
                    base::message("%1%2", schema_column_sql(c, et, registry, false), c.unique ? " UNIQUE" : "");
            continue;
        }
        if (c.resolved_type.ends_with("[]") && !e.array_types) continue;
        const schema_column_t& sc = saved.columns[(size_t)j];
        const column_t* lc = live ? p_find_live_column(*live, sc.name, nc) : nullptr;
        const column_t* pc = p ? p_find_live_column(*p, sc.name, nc) : nullptr;
        // A column the key moves onto is numbered as the model says; one that was the key keeps
        // what the database holds.
        bool flag = p ? (pc && pc->auto_increment) || (c.auto_increment && !sc.primary_key) : c.auto_increment;
        if (flag && !(et.primary_key_columns.size() == 1 && et.primary_key_columns[0] == (int64_t)k)) {
            notes.push_back(base::message("% numbers only a table's one-column key: %.% is no longer numbered",
                                          e.display_name, et.name, c.name));
            flag = false;
        }
        numbered[k] = flag;
        std::string_view key_name = flag ? std::string_view(kept.primary_key_name) : std::string_view();
        std::string definition =
            preserve_column_definition(c, lc, registry, flag && key_name.empty(),
                                       same_column_type(engine, sc.resolved_type, c.resolved_type), true);
        if (!key_name.empty())
            definition = base::message("%1 CONSTRAINT %2%3", definition, constraint_sql_name(engine, key_name),
                                       e.auto_increment_clause);
        if (c.unique && p_type_keyable(engine, c.resolved_type, false) &&
            (!live || unique_index(engine, *live, sc.name, nc) < 0)) {
            if (p) {
                if (lc && !lc->unique_constraint_name.empty()) {
                    note_constraint_name(registry, constraint_kind_t::UNIQUE, et.name, lc->unique_constraint_name);
                    definition +=
                        base::message(" CONSTRAINT % UNIQUE", constraint_sql_name(engine, lc->unique_constraint_name));
                } else {
                    definition += " UNIQUE";
                }
            } else {
                std::string column_names[1] = {c.name};
                definition += base::message(
                    " %UNIQUE", constraint_name_sql(registry, constraint_kind_t::UNIQUE, et.name, column_names));
            }
        }
        definitions[k] = std::move(definition);
        if (!lc || lc->generated.empty()) copied.push_back(sql_name(engine, c.name));
        if (p && flag) copy_counter = true;
    }

    // 8. The new table's name while the old one still stands.
    table_name_t split = split_table_name(et.name);
    std::string spare = spare_name(split.ok ? split.table : et.name, taken_names, nc.tables_exact,
                                   engine_name_limit(engine), false, "_new");
    std::string made = split.ok && !split.schema.empty() ? table_name_text(split.schema, spare) : spare;

    // 9-10.
    std::vector<std::string> follow;
    statements.push_back(schema_create_table_sql(edited.tables, edited_table, present, deferred, follow, registry,
                                                 notes, made, definitions, numbered, p ? &kept : nullptr,
                                                 by_statement));
    std::string edited_bare = bare_table_name(et.name);
    if (copy_counter && !e.rebuild_sequence_sql.empty()) {
        std::string from, to;
        append_sql_literal(from, engine, edited_bare, value_kind_t::TEXT);
        append_sql_literal(to, engine, bare_table_name(made), value_kind_t::TEXT);
        statements.push_back(base::message(e.rebuild_sequence_sql, from, to));
    }
    if (!e.rebuild_copy_sql.empty()) {
        // With no column to copy (every kept one generated) the rows still come over, by rowid alone.
        std::string copy = std::string(e.rebuild_copy_sql);
        if (copied.empty())
            for (size_t at; (at = copy.find(", %2")) != std::string::npos;) copy.erase(at, 4);
        std::string list;
        for (const std::string& name : copied) list += (list.empty() ? "" : ", ") + name;
        statements.push_back(
            base::message(copy, catalog_table_name(engine, made), list, catalog_table_name(engine, et.name)));
    }
    statements.push_back(base::message("DROP TABLE %;", catalog_table_name(engine, et.name)));
    if (!e.legacy_alter_on_sql.empty()) statements.push_back(base::message("%;", e.legacy_alter_on_sql));
    statements.push_back(rename_table_sql(engine, made, et.name));
    if (!e.legacy_alter_off_sql.empty()) statements.push_back(base::message("%;", e.legacy_alter_off_sql));
    for (std::string& s : follow) statements.push_back(std::move(s));
    std::string saved_bare = bare_table_name(saved.name);
    for (size_t i = 0; i < rerun.size(); i++)
        if (rerun[i])
            statements.push_back(
                base::message("%;", remade_statement_sql(engine, live->remade_with[i], saved_bare, edited_bare,
                                                         names.renamed_from, names.renamed_to, names.dropped)));
}

}  // namespace zevod
