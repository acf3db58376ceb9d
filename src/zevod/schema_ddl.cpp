// Key and reference rules, column and constraint clauses, and CREATE TABLE for a resolved schema.
#include "zevod/schema_ddl.h"

#include <algorithm>

#include "base/message.h"
#include "zevod/catalog.h"
#include "zevod/dialect.h"
#include "zevod/dialect_ddl.h"
#include "zevod/dialect_types.h"
#include "zevod/schema_check.h"
#include "zevod/schema_tables.h"
#include "zevod/schema_text.h"

namespace zevod {

namespace {

bool p_array_type(std::string_view type) {
    return type.ends_with("[]");
}

bool p_flag(const std::vector<bool>& flags, size_t i) {
    return i < flags.size() && flags[i];
}

std::string type_text(const constraint_names_t& target, std::string_view type) {
    return written_type(target.engine, type, target.server_version).written;
}

std::vector<std::string> owned(std::span<const std::string_view> names) {
    return {names.begin(), names.end()};
}

std::string joined(std::span<const std::string> parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The names as SQL, joined by ", ".
std::string column_list_sql(engine_t engine, std::span<const std::string> names) {
    std::string out;
    for (size_t i = 0; i < names.size(); i++) {
        if (i) out += ", ";
        out += sql_name(engine, names[i]);
    }
    return out;
}

std::vector<std::string> column_names(const schema_table_t& table, std::span<const int64_t> columns) {
    std::vector<std::string> names;
    for (int64_t c : columns) names.push_back(table.columns[(size_t)c].name);
    return names;
}

// The naming rule's prefix: a kept name, a fresh one, or none (the server names it).
std::string name_prefix(constraint_names_t& registry, constraint_kind_t kind, const schema_table_t& table,
                        std::span<const std::string> columns, std::string_view kept_name, bool keep_names) {
    if (!kept_name.empty()) {
        note_constraint_name(registry, kind, table.name, kept_name);
        return base::message("CONSTRAINT % ", constraint_sql_name(registry.engine, kept_name));
    }
    if (keep_names) return {};
    return constraint_name_sql(registry, kind, table.name, columns);
}

// A kept name, noted as it is, or a fresh one.
std::string kept_or_taken(constraint_names_t& registry, constraint_kind_t kind, const schema_table_t& table,
                          std::span<const std::string> columns, std::string_view kept_name) {
    if (kept_name.empty()) return take_constraint_name(registry, kind, table.name, columns, false);
    note_constraint_name(registry, kind, table.name, kept_name);
    return std::string(kept_name);
}

std::string_view kept_at(const kept_constraint_names_t* kept,
                         const std::vector<std::string> kept_constraint_names_t::*list, size_t i) {
    if (!kept) return {};
    const std::vector<std::string>& names = kept->*list;
    return i < names.size() ? std::string_view(names[i]) : std::string_view();
}

}  // namespace

// =============================================================================================
// Key and reference rules
// =============================================================================================

bool p_same_action(engine_t engine, reference_action_t a, reference_action_t b) {
    if (ENGINES[engine].restrict_is_no_action) {
        if (a == reference_action_t::RESTRICT) a = reference_action_t::NO_ACTION;
        if (b == reference_action_t::RESTRICT) b = reference_action_t::NO_ACTION;
    }
    return a == b;
}

bool unique_key_is_keyable(std::vector<std::string>& unmade, const constraint_names_t& target,
                           const schema_table_t& table, const schema_unique_key_t& key, bool as_index) {
    const engine_info_t& e = ENGINES[target.engine];
    std::vector<std::string> names = owned(unique_key_columns(table, key));
    std::string key_text = key_line_text(as_index ? "index" : "unique", std::span<const std::string>(names));
    int64_t total = 0;
    std::vector<std::string> types;
    for (int64_t c : key.columns) {
        const schema_column_t& column = table.columns[(size_t)c];
        const std::string& type = column.resolved_type;
        std::string text = type_text(target, type);
        if ((!e.array_types && p_array_type(type)) || !p_type_keyable(target.engine, type, as_index)) {
            unmade.push_back(base::message("% can't make % over %.% (%): %'s % is left out", e.display_name,
                                           as_index ? "an index" : "a unique key", table.name, column.name, text,
                                           table.name, key_text));
            return false;
        }
        total += p_key_bytes(target.engine, type);
        types.push_back(std::move(text));
    }
    if (e.max_key_bytes > 0 && total > e.max_key_bytes) {
        unmade.push_back(
            base::message("% can't make %'s %: % take % bytes together, more than its keys' %, so it is "
                          "left out",
                          e.display_name, table.name, key_text, joined(types, " and "), total, e.max_key_bytes));
        return false;
    }
    return true;
}

bool key_is_keyable(std::vector<std::string>& unmade, const constraint_names_t& target, const schema_table_t& table) {
    const engine_info_t& e = ENGINES[target.engine];
    for (int64_t c : table.primary_key_columns) {
        const schema_column_t& column = table.columns[(size_t)c];
        if (p_type_keyable(target.engine, column.resolved_type, true)) continue;
        unmade.push_back(base::message("% can't make a primary key over %.% (%): %'s key is left out", e.display_name,
                                       table.name, column.name, type_text(target, column.resolved_type), table.name));
        return false;
    }
    return true;
}

bool reference_is_keyable(std::vector<std::string>& unmade, const constraint_names_t& target,
                          std::span<const schema_table_t> tables, const schema_table_t& table,
                          const schema_foreign_key_t& foreign_key) {
    const engine_info_t& e = ENGINES[target.engine];
    const schema_table_t& to = tables[(size_t)foreign_key.target_table];
    int64_t total = 0;
    std::vector<std::string> types;
    for (size_t p = 0; p < foreign_key.columns.size(); p++) {
        const schema_column_t& source = table.columns[(size_t)foreign_key.columns[p]];
        const schema_column_t& aimed = to.columns[(size_t)foreign_key.target_columns[p]];
        if (!e.array_types && (p_array_type(source.resolved_type) || p_array_type(aimed.resolved_type))) return false;
        std::string source_text = type_text(target, source.resolved_type);
        types.push_back(source_text);
        total += p_key_bytes(target.engine, source.resolved_type);
        std::string_view wanting;
        if (!p_type_keyable(target.engine, source.resolved_type, true) ||
            !p_type_keyable(target.engine, aimed.resolved_type, true))
            wanting = "it is left out";
        else if (e.checks_reference_types && !key_types_fit(target.engine, source.resolved_type, aimed.resolved_type))
            wanting = "fit";
        if (wanting.empty()) continue;
        std::string head =
            base::message("% can't make a foreign key over %.% (%) to %.% (%)", e.display_name, table.name, source.name,
                          source_text, to.name, aimed.name, type_text(target, aimed.resolved_type));
        unmade.push_back(wanting == "fit" ? base::message("%: it needs its columns %, so it is left out", head,
                                                          e.type_compatibility_note)
                                          : base::message("%: it is left out", head));
        return false;
    }

    std::vector<std::string> sources = owned(foreign_key_columns(table, foreign_key, false));
    std::vector<std::string> aims = owned(foreign_key_columns(to, foreign_key, true));
    std::string description =
        base::message("%'s foreign key (%) to % (%)", table.name, joined(sources, ", "), to.name, joined(aims, ", "));

    // The key it points at must be makeable itself; that key's own sentence belongs elsewhere.
    std::vector<std::string> scratch;
    bool aimed_key_made = true;
    if (!to.primary_key_columns.empty() && p_same_columns(foreign_key.target_columns, to.primary_key_columns)) {
        aimed_key_made = key_is_keyable(scratch, target, to);
    } else {
        for (const schema_unique_key_t& key : to.unique_keys)
            if (p_same_columns(foreign_key.target_columns, key.columns)) {
                aimed_key_made = unique_key_is_keyable(scratch, target, to, key, false);
                break;
            }
    }
    if (!aimed_key_made) {
        unmade.push_back(base::message("% can't make %: the key it points at is left out, so it is too", e.display_name,
                                       description));
        return false;
    }
    if (!p_points_at_key(tables, foreign_key) && !p_points_at_indexes(target.engine, target.server_version)) {
        unmade.push_back(
            base::message("% can't make %: it points at no key, so it is left out", e.display_name, description));
        return false;
    }
    size_t t = (size_t)(&table - tables.data());
    size_t f = (size_t)(&foreign_key - table.foreign_keys.data());
    if (t < target.refused_cascades.size() && p_flag(target.refused_cascades[t], f)) {
        std::string actions;
        append_reference_actions(actions, foreign_key.on_delete, foreign_key.on_update);
        unmade.push_back(
            base::message("%1 can't make %2%3: a table would be reached a second time by what it sets off, "
                          "so it is left out",
                          e.display_name, description, actions));
        return false;
    }
    if (e.max_key_bytes > 0 && total > e.max_key_bytes) {
        unmade.push_back(
            base::message("% can't make %: % take % bytes together, more than its keys' %, so it is left "
                          "out",
                          e.display_name, description, joined(types, " and "), total, e.max_key_bytes));
        return false;
    }
    return true;
}

// =============================================================================================
// Clauses
// =============================================================================================

std::string schema_column_sql(const schema_column_t& column, const schema_table_t& table, constraint_names_t& registry,
                              bool inline_unique) {
    const engine_info_t& e = ENGINES[registry.engine];
    std::string out = type_text(registry, column.resolved_type);
    out += column.nullable ? " NULL" : " NOT NULL";
    if (column.auto_increment) out += e.auto_increment_clause;
    if (inline_unique && column.unique && p_type_keyable(registry.engine, column.resolved_type, false)) {
        std::string name[1] = {column.name};
        out += base::message(" %UNIQUE", constraint_name_sql(registry, constraint_kind_t::UNIQUE, table.name, name));
    }
    return out;
}

std::string primary_key_sql(const schema_table_t& table, constraint_names_t& registry, std::string_view kept_name,
                            bool keep_names) {
    std::vector<std::string> columns = column_names(table, table.primary_key_columns);
    std::string prefix = name_prefix(registry, constraint_kind_t::PRIMARY, table, {}, kept_name, keep_names);
    return base::message("%PRIMARY KEY (%)", prefix, column_list_sql(registry.engine, columns));
}

std::string unique_key_sql(const schema_table_t& table, const schema_unique_key_t& key, constraint_names_t& registry,
                           std::string_view kept_name, bool keep_names) {
    std::vector<std::string> columns = owned(unique_key_columns(table, key));
    std::string prefix = name_prefix(registry, constraint_kind_t::UNIQUE, table, columns, kept_name, keep_names);
    return base::message("%UNIQUE (%)", prefix, column_list_sql(registry.engine, columns));
}

std::string index_sql(const schema_table_t& table, const schema_unique_key_t& index, constraint_names_t& registry,
                      std::string_view kept_name, bool inline_clause) {
    const engine_info_t& e = ENGINES[registry.engine];
    std::vector<std::string> columns = owned(unique_key_columns(table, index));
    std::string name = constraint_sql_name(
        registry.engine, kept_or_taken(registry, constraint_kind_t::INDEX, table, columns, kept_name));
    std::string list = column_list_sql(registry.engine, columns);
    if (inline_clause) return base::message(e.inline_index_clause, name, list);
    return base::message("CREATE INDEX % ON % (%);", name, catalog_table_name(registry.engine, table.name), list);
}

std::string schema_foreign_key_sql(std::span<const schema_table_t> tables, const schema_table_t& table,
                                   const schema_foreign_key_t& foreign_key, constraint_names_t& registry,
                                   std::string_view kept_name, bool column_form, bool keep_names) {
    const schema_table_t& to = tables[(size_t)foreign_key.target_table];
    std::vector<std::string> sources = owned(foreign_key_columns(table, foreign_key, false));
    std::vector<std::string> aims = owned(foreign_key_columns(to, foreign_key, true));
    std::string out = name_prefix(registry, constraint_kind_t::FOREIGN, table, sources, kept_name, keep_names);
    if (!column_form) out += base::message("FOREIGN KEY (%) ", column_list_sql(registry.engine, sources));
    out += base::message("REFERENCES %(%)%", catalog_table_name(registry.engine, to.name),
                         column_list_sql(registry.engine, aims),
                         reference_actions_sql(registry.engine, foreign_key.on_delete, foreign_key.on_update));
    return out;
}

std::string twin_unique_key_sql(constraint_names_t& registry, const schema_table_t& table,
                                std::span<const std::string> columns) {
    std::string name = take_constraint_name(registry, constraint_kind_t::UNIQUE, table.name, columns, false);
    return base::message(ENGINES[registry.engine].add_unique_key_sql, constraint_sql_name(registry.engine, name),
                         catalog_table_name(registry.engine, table.name), column_list_sql(registry.engine, columns));
}

std::string null_unique_index_sql(constraint_names_t& registry, const schema_table_t& table,
                                  std::span<const std::string> columns, std::string_view kept_name) {
    std::string name = kept_or_taken(registry, constraint_kind_t::UNIQUE, table, columns, kept_name);
    std::vector<std::string> tests;
    for (const std::string& c : columns) tests.push_back(base::message("% IS NOT NULL", sql_name(registry.engine, c)));
    return base::message(ENGINES[registry.engine].filtered_unique_index_sql, constraint_sql_name(registry.engine, name),
                         catalog_table_name(registry.engine, table.name), column_list_sql(registry.engine, columns),
                         joined(tests, " AND "));
}

// =============================================================================================
// CREATE TABLE
// =============================================================================================

bool array_column_unmade(std::vector<std::string>& unmade, const constraint_names_t& target,
                         const schema_table_t& table, const schema_column_t& column) {
    const engine_info_t& e = ENGINES[target.engine];
    if (e.array_types || !p_array_type(column.resolved_type)) return false;
    unmade.push_back(base::message("% has no arrays: %.% (%) is left out", e.display_name, table.name, column.name,
                                   column.resolved_type));
    return true;
}

void column_unmade(std::vector<std::string>& unmade, const constraint_names_t& target, const schema_table_t& table,
                   const schema_column_t& column) {
    std::string stand_in =
        type_stand_in_unmade(target.engine, target.server_version, table.name, column.name, column.resolved_type);
    if (!stand_in.empty()) unmade.push_back(std::move(stand_in));
    if (column.unique && !p_type_keyable(target.engine, column.resolved_type, false))
        unmade.push_back(base::message("% can't make a unique key over %.% (%): it is left out",
                                       ENGINES[target.engine].display_name, table.name, column.name,
                                       type_text(target, column.resolved_type)));
}

std::string schema_create_table_sql(std::span<const schema_table_t> tables, int64_t table_index,
                                    const std::vector<bool>& present_tables, std::vector<std::string>& deferred,
                                    std::vector<std::string>& index_statements, constraint_names_t& registry,
                                    std::vector<std::string>& unmade, std::string_view named_as,
                                    std::span<const std::string> kept_definitions,
                                    const std::vector<bool>& auto_increment_overrides,
                                    const kept_constraint_names_t* kept_names,
                                    const std::vector<bool>& unique_keys_by_index) {
    const engine_info_t& e = ENGINES[registry.engine];
    const schema_table_t& table = tables[(size_t)table_index];
    engine_t engine = registry.engine;

    size_t width = 0;
    for (const schema_column_t& c : table.columns) width = std::max(width, sql_name(engine, c.name).size());

    std::vector<std::string> lines, unique_lines;
    bool numbered = false;
    for (size_t k = 0; k < table.columns.size(); k++) {
        const schema_column_t& source = table.columns[k];
        if (array_column_unmade(unmade, registry, table, source)) continue;
        schema_column_t column = source;
        if (!auto_increment_overrides.empty()) column.auto_increment = p_flag(auto_increment_overrides, k);
        if (column.auto_increment && e.single_key_auto_increment) {
            if (column.primary_key && table.primary_key_columns.size() == 1) {
                numbered = true;
            } else {
                unmade.push_back(base::message("% numbers only a table's one-column key: %.% is not numbered",
                                               e.display_name, table.name, column.name));
                column.auto_increment = false;
            }
        }
        std::string_view kept = k < kept_definitions.size() ? std::string_view(kept_definitions[k]) : "";
        if (kept.empty()) column_unmade(unmade, registry, table, column);
        bool keyable = p_type_keyable(engine, column.resolved_type, false);
        bool unique_elsewhere = false;
        std::string names[1] = {column.name};
        bool whole_key = table.primary_key_columns.size() == 1 && table.primary_key_columns[0] == (int64_t)k;
        if (column.unique && keyable && unique_is_index(engine, tables, table_index, (int64_t)k)) {
            deferred.push_back(null_unique_index_sql(registry, table, names, ""));
            unique_elsewhere = true;
        } else if (column.unique && kept.empty() && keyable && whole_key && e.unique_keys_apart) {
            // The server would fold a UNIQUE over the primary key's one column into the key and
            // make no constraint of the name taken for it.
            deferred.push_back(twin_unique_key_sql(registry, table, names));
            unique_elsewhere = true;
        } else if (column.unique && kept.empty() && e.unique_needs_keyable_type && keyable) {
            unique_lines.push_back(base::message(
                "  %UNIQUE (%)", constraint_name_sql(registry, constraint_kind_t::UNIQUE, table.name, names),
                sql_name(engine, column.name)));
            unique_elsewhere = true;
        }
        std::string definition =
            kept.empty() ? schema_column_sql(column, table, registry, !unique_elsewhere) : std::string(kept);
        std::string name = sql_name(engine, column.name);
        lines.push_back(base::message("  %1%2 %3", name, std::string(width - name.size(), ' '), definition));
    }

    if (!numbered && !table.primary_key_columns.empty() && key_is_keyable(unmade, registry, table))
        lines.push_back(base::message(
            "  %",
            primary_key_sql(table, registry, kept_names ? kept_names->primary_key_name : "", kept_names != nullptr)));
    lines.insert(lines.end(), unique_lines.begin(), unique_lines.end());

    std::vector<const std::vector<int64_t>*> written_keys;
    for (size_t u = 0; u < table.unique_keys.size(); u++) {
        const schema_unique_key_t& key = table.unique_keys[u];
        if (key.columns.empty() || p_flag(unique_keys_by_index, u)) continue;
        if (!unique_key_is_keyable(unmade, registry, table, key, false)) continue;
        bool twin = p_same_columns(key.columns, table.primary_key_columns) ||
                    std::any_of(written_keys.begin(), written_keys.end(),
                                [&](const std::vector<int64_t>* w) { return p_same_columns(key.columns, *w); });
        std::vector<std::string> columns = owned(unique_key_columns(table, key));
        if (unique_key_is_index(engine, tables, table_index, (int64_t)u)) {
            deferred.push_back(null_unique_index_sql(registry, table, columns, ""));
        } else if (twin && e.unique_keys_apart) {
            deferred.push_back(twin_unique_key_sql(registry, table, columns));
        } else {
            std::string_view kept = kept_at(kept_names, &kept_constraint_names_t::unique_key_names, u);
            lines.push_back(base::message("  %", unique_key_sql(table, key, registry, kept, kept_names != nullptr)));
            written_keys.push_back(&key.columns);
        }
    }

    bool inline_indexes = !e.inline_index_clause.empty();
    for (size_t i = 0; i < table.indexes.size(); i++) {
        const schema_unique_key_t& index = table.indexes[i];
        if (index.columns.empty() || !unique_key_is_keyable(unmade, registry, table, index, true)) continue;
        std::string_view kept = kept_at(kept_names, &kept_constraint_names_t::index_names, i);
        if (inline_indexes)
            lines.push_back(base::message("  %", index_sql(table, index, registry, kept, true)));
        else
            index_statements.push_back(index_sql(table, index, registry, kept, false));
    }

    for (size_t f = 0; f < table.foreign_keys.size(); f++) {
        const schema_foreign_key_t& key = table.foreign_keys[f];
        if (!reference_is_keyable(unmade, registry, tables, table, key)) continue;
        std::string_view kept = kept_at(kept_names, &kept_constraint_names_t::foreign_key_names, f);
        std::string clause = schema_foreign_key_sql(tables, table, key, registry, kept, false, kept_names != nullptr);
        if (p_flag(present_tables, (size_t)key.target_table) || e.rebuilds_tables)
            lines.push_back(base::message("  %", clause));
        else
            deferred.push_back(base::message("ALTER TABLE % ADD %;", catalog_table_name(engine, table.name), clause));
    }

    return base::message("CREATE TABLE % (\n%\n);",
                         catalog_table_name(engine, named_as.empty() ? table.name : named_as), joined(lines, ",\n"));
}

}  // namespace zevod
