// Preserved column definitions and the live indexes a schema holds (see schema_remake.h).
#include "zevod/schema_remake.h"

#include "base/ascii.h"
#include "zevod/dialect_types.h"
#include "zevod/schema_ddl.h"
#include "zevod/schema_match.h"

namespace zevod {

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
    if (!live->generated.empty()) return type + collation + " " + live->generated + extra;
    return type + (column.nullable ? " NULL" : " NOT NULL") +
           (add_auto_increment ? std::string(e.auto_increment_clause) : std::string()) + extra + collation;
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
// Table remaking
// =============================================================================================

bool is_table_remade(engine_t engine, const schema_t& saved, const schema_t& edited, const schema_match_t& match,
                     int64_t edited_table, const table_t* live) {
    const schema_table_t& e = edited.tables[(size_t)edited_table];
    int64_t s_index = match.table_in_first[(size_t)edited_table];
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
        const column_t* lc = live ? p_find_live_column(*live, sc.name, edited.name_case) : nullptr;
        if (lc && !lc->generated.empty()) return true;
        // A stored index or trigger that names the column is judged by the remake work, not yet built.
    }
    return false;
}

std::string remake_refusal(engine_t, const schema_table_t&, const schema_table_t&, std::span<const int64_t>,
                           const table_t*, std::span<const table_t>, name_case_t) {
    return {};
}

void remake_table(std::vector<std::string>&, std::vector<std::string>&, const schema_t&, int64_t, const schema_table_t&,
                  std::span<const int64_t>, const table_t*, const table_t&, constraint_names_t&, std::vector<bool>&,
                  std::vector<std::string>&, std::span<const std::string>) {}

}  // namespace zevod
