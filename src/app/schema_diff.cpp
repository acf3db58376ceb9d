// The change marks of the diagram: the edited model against the saved schema.
#include "app/schema_diff.h"

#include "zevod/schema_match.h"

namespace vornel {

namespace {

using zevod::schema_column_t;
using zevod::schema_table_t;

// The table has an index whose column list is exactly this one column.
bool has_single_index(const schema_table_t& table, int64_t column) {
    for (const zevod::schema_unique_key_t& index : table.indexes)
        if (index.columns.size() == 1 && index.columns[0] == column) return true;
    return false;
}

bool flags_differ(const schema_table_t& saved_table, int64_t saved_column, const schema_table_t& table, int64_t column,
                  bool indexes_shown) {
    const schema_column_t& a = saved_table.columns[saved_column];
    const schema_column_t& b = table.columns[column];
    if (a.nullable != b.nullable) return true;
    if (a.unique != b.unique) return true;
    return indexes_shown && has_single_index(saved_table, saved_column) != has_single_index(table, column);
}

}  // namespace

schema_diff_t schema_diff(const zevod::schema_t& saved, const zevod::schema_t& model,
                          std::span<const zevod::schema_rename_t> renames, zevod::engine_t engine, bool indexes_shown) {
    schema_diff_t diff;
    zevod::schema_match_t match = zevod::match_schemas(saved, model, renames);
    for (size_t i = 0; i < saved.tables.size(); i++)
        if (match.table_in_second[i] < 0) diff.removed_tables.push_back((int64_t)i);

    diff.tables.resize(model.tables.size());
    for (size_t t = 0; t < model.tables.size(); t++) {
        const schema_table_t& table = model.tables[t];
        table_diff_t& out = diff.tables[t];
        out.columns.resize(table.columns.size());
        out.foreign_key_changes.assign(table.foreign_keys.size(), schema_change_t::ADDED);
        int64_t s = match.table_in_first[t];
        if (s < 0) {
            out.change = schema_change_t::ADDED;
            for (column_diff_t& c : out.columns) c.change = schema_change_t::ADDED;
            continue;
        }
        const schema_table_t& saved_table = saved.tables[s];
        out.saved_index = s;
        if (saved_table.name != table.name) {
            out.change = schema_change_t::RENAMED;
            out.old_name = saved_table.name;
        }

        const std::vector<int64_t>& in_saved = match.columns_in_first[t];
        for (size_t c = 0; c < table.columns.size(); c++) {
            column_diff_t& d = out.columns[c];
            int64_t sc = in_saved[c];
            if (sc < 0) {
                d.change = schema_change_t::ADDED;
                continue;
            }
            const schema_column_t& a = saved_table.columns[sc];
            const schema_column_t& b = table.columns[c];
            d.saved_index = sc;
            d.type_changed = !zevod::same_column_type(engine, a.resolved_type, b.resolved_type);
            d.flags_changed = flags_differ(saved_table, sc, table, (int64_t)c, indexes_shown);
            d.key_changed = a.primary_key != b.primary_key;
            bool a_resolved = a.referenced_table_index >= 0, b_resolved = b.referenced_table_index >= 0;
            if (!a_resolved || !b_resolved) {
                if (a_resolved != b_resolved)
                    d.reference_changed = true;
                else
                    d.reference_changed =
                        a.referenced_table != b.referenced_table || a.referenced_column != b.referenced_column;
            } else {
                // A resolved reference always belongs to a foreign key of its table.
                int64_t kept =
                    a.foreign_key < 0 ? -1 : zevod::p_kept_foreign_key(engine, saved, model, match, s, a.foreign_key);
                d.reference_changed = kept != b.foreign_key;
            }
            if (a.name != b.name) {
                d.change = schema_change_t::RENAMED;
                d.old_name = a.name;
            } else if (d.type_changed || d.flags_changed || d.key_changed || d.reference_changed) {
                d.change = schema_change_t::CHANGED;
            }
        }

        const std::vector<int64_t>& in_model = match.columns_in_second[s];
        for (size_t c = 0; c < in_model.size(); c++)
            if (in_model[c] < 0) out.removed_columns.push_back((int64_t)c);

        for (size_t k = 0; k < saved_table.foreign_keys.size(); k++) {
            int64_t kept = zevod::p_kept_foreign_key(engine, saved, model, match, s, (int64_t)k);
            if (kept >= 0 && kept < (int64_t)out.foreign_key_changes.size())
                out.foreign_key_changes[kept] = schema_change_t::SAME;
            else
                out.removed_foreign_keys.push_back((int64_t)k);
        }
    }
    return diff;
}

schema_diff_t unchanged_schema_diff(const zevod::schema_t& model) {
    schema_diff_t diff;
    diff.tables.resize(model.tables.size());
    for (size_t t = 0; t < model.tables.size(); t++) {
        diff.tables[t].columns.resize(model.tables[t].columns.size());
        diff.tables[t].foreign_key_changes.assign(model.tables[t].foreign_keys.size(), schema_change_t::SAME);
    }
    return diff;
}

}  // namespace vornel
