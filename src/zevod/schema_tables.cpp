// The work tables of a schema (tables_from_schema) and the rules that decide when a unique
// constraint is made as a unique index.
#include "zevod/schema_tables.h"

#include <algorithm>

#include "zevod/dialect.h"
#include "zevod/dialect_types.h"
#include "zevod/schema_match.h"

namespace zevod {

bool p_is_referenced_key(std::span<const schema_table_t> tables, int64_t table, std::span<const int64_t> columns) {
    for (const schema_table_t& t : tables)
        for (const schema_foreign_key_t& f : t.foreign_keys)
            if (f.target_table == table &&
                std::equal(f.target_columns.begin(), f.target_columns.end(), columns.begin(), columns.end()))
                return true;
    return false;
}

bool unique_is_index(engine_t engine, std::span<const schema_table_t> tables, int64_t table, int64_t column) {
    const schema_column_t& c = tables[table].columns[column];
    int64_t alone[] = {column};
    return ENGINES[engine].unique_keys_are_indexes && c.nullable && c.unique &&
           !p_is_referenced_key(tables, table, alone);
}

bool unique_key_is_index(engine_t engine, std::span<const schema_table_t> tables, int64_t table, int64_t key) {
    const schema_table_t& t = tables[table];
    const std::vector<int64_t>& columns = t.unique_keys[key].columns;
    bool nullable = std::any_of(columns.begin(), columns.end(), [&](int64_t c) { return t.columns[c].nullable; });
    return ENGINES[engine].unique_keys_are_indexes && nullable && !p_is_referenced_key(tables, table, columns);
}

std::vector<table_t> tables_from_schema(const schema_t& schema, engine_t engine, std::span<const table_t> live_tables) {
    const name_case_t name_case = schema.name_case;
    constraint_names_t registry = constraint_names_of_tables(engine, name_case, live_tables);
    name_index_t live_index = live_tables_by_name(live_tables, name_case);
    std::span<const schema_table_t> tables(schema.tables);
    std::vector<table_t> out;
    out.reserve(tables.size());

    for (int64_t t = 0; t < (int64_t)tables.size(); t++) {
        const schema_table_t& st = tables[t];
        const table_t* live = find_live_table(live_index, live_tables, st.name);
        table_t work;
        work.name = st.name;
        if (!st.primary_key_columns.empty())
            work.primary_key_name =
                live && !live->primary_key_name.empty()
                    ? live->primary_key_name
                    : take_constraint_name(registry, constraint_kind_t::PRIMARY, st.name, {}, false);

        std::vector<std::string> key_names(st.foreign_keys.size());  // decided at each key's first column
        std::vector<bool> key_named(st.foreign_keys.size(), false);
        for (int64_t k = 0; k < (int64_t)st.columns.size(); k++) {
            const schema_column_t& sc = st.columns[k];
            const column_t* live_column = live ? p_find_live_column(*live, sc.name, name_case) : nullptr;
            column_t c;
            c.name = sc.name;
            c.type_name = written_type(engine, sc.resolved_type, VERSION_ALWAYS).written;
            c.text_type = sc.resolved_type;
            c.primary_key = sc.primary_key;
            auto place = std::find(st.primary_key_columns.begin(), st.primary_key_columns.end(), k);
            c.key_place = place == st.primary_key_columns.end() ? 0 : (place - st.primary_key_columns.begin()) + 1;
            c.nullable = sc.nullable;
            c.unique = sc.unique;
            c.auto_increment = sc.auto_increment;
            c.on_delete = sc.on_delete;
            c.on_update = sc.on_update;
            if (sc.referenced_table_index >= 0 && sc.referenced_column_index >= 0) {
                const schema_table_t& target = tables[sc.referenced_table_index];
                c.references = reference_text(target.name, target.columns[sc.referenced_column_index].name);
            } else if (!sc.referenced_table.empty()) {
                c.references = sc.referenced_column.empty() ? sc.referenced_table
                                                            : reference_text(sc.referenced_table, sc.referenced_column);
            }
            c.foreign_key = !c.references.empty();

            if (sc.foreign_key >= 0) {
                size_t f = (size_t)sc.foreign_key;
                if (!key_named[f]) {
                    const schema_foreign_key_t& key = st.foreign_keys[f];
                    const column_t* lead =
                        live ? p_find_live_column(*live, st.columns[key.columns[0]].name, name_case) : nullptr;
                    if (lead && !lead->foreign_key_name.empty()) {
                        key_names[f] = lead->foreign_key_name;
                    } else {
                        std::vector<std::string> names;
                        for (int64_t j : key.columns) names.push_back(st.columns[j].name);
                        key_names[f] =
                            take_constraint_name(registry, constraint_kind_t::FOREIGN, st.name, names, false);
                    }
                    key_named[f] = true;
                }
                c.foreign_key_name = key_names[f];
            } else if (c.foreign_key) {
                std::string alone[] = {sc.name};
                c.foreign_key_name =
                    live_column && !live_column->foreign_key_name.empty()
                        ? live_column->foreign_key_name
                        : take_constraint_name(registry, constraint_kind_t::FOREIGN, st.name, alone, false);
            }

            if (sc.unique) {
                std::string alone[] = {sc.name};
                c.unique_constraint_name =
                    live_column && !live_column->unique_constraint_name.empty()
                        ? live_column->unique_constraint_name
                        : take_constraint_name(registry, constraint_kind_t::UNIQUE, st.name, alone, false);
                if (live_column) {
                    c.unique_index = live_column->unique_index;
                    c.unique_plain_index = live_column->unique_plain_index;
                } else {
                    c.unique_index = unique_is_index(engine, tables, t, k);
                }
            }
            work.columns.push_back(std::move(c));
        }

        for (bool indexes : {false, true}) {
            const std::vector<schema_unique_key_t>& keys = indexes ? st.indexes : st.unique_keys;
            std::vector<int64_t> paired = live_unique_keys(st, live, name_case, indexes);
            const constraint_kind_t kind = indexes ? constraint_kind_t::INDEX : constraint_kind_t::UNIQUE;
            for (size_t k = 0; k < keys.size(); k++) {
                unique_key_t key;
                if (keys[k].columns.empty()) {
                    key.columns = keys[k].names;
                } else {
                    for (std::string_view name : unique_key_columns(st, keys[k])) key.columns.emplace_back(name);
                    const unique_key_t* live_key =
                        paired[k] >= 0 ? &(indexes ? live->indexes : live->unique_keys)[paired[k]] : nullptr;
                    key.name = live_key && !live_key->name.empty()
                                   ? live_key->name
                                   : take_constraint_name(registry, kind, st.name, key.columns, false);
                    if (!indexes) {
                        key.index = live_key ? live_key->index : unique_key_is_index(engine, tables, t, (int64_t)k);
                        key.plain_index = live_key && live_key->plain_index;
                    }
                }
                (indexes ? work.indexes : work.unique_keys).push_back(std::move(key));
            }
        }

        if (ENGINES[engine].foreign_keys_make_indexes)
            for (const schema_foreign_key_t& key : st.foreign_keys) {
                if (key.columns.empty()) continue;
                column_t& lead = work.columns[key.columns[0]];
                if (live) {
                    const column_t* live_column = p_find_live_column(*live, lead.name, name_case);
                    lead.foreign_key_index = live_column ? live_column->foreign_key_index : std::string();
                    continue;
                }
                std::vector<std::string> names;
                for (int64_t j : key.columns) names.push_back(st.columns[j].name);
                if (!p_index_begins_with(work, names, name_case)) lead.foreign_key_index = lead.foreign_key_name;
            }
        out.push_back(std::move(work));
    }
    return out;
}

}  // namespace zevod
