// Key hues, reference targets and the note on references into a table.
#include "app/key_hues.h"

#include <cmath>

#include "base/message.h"

namespace vornel {

namespace {

using zevod::schema_column_t;
using zevod::schema_t;
using zevod::schema_table_t;

// Hands out hues along the golden angle, skipping the band the eye reads as warning yellow.
struct hue_sequence_t {
    int64_t n = 0;
    float next() {
        for (;; n++) {
            float h = p_hue_candidate(n);
            if (h < 0 || (h > 70 && h < 115)) continue;
            n++;
            return h;
        }
    }
};

float column_hue(std::span<const table_hues_t> hues, int64_t table, int64_t column) {
    if (table < 0 || table >= (int64_t)hues.size()) return -1.0f;
    const std::vector<float>& list = hues[table].column_hues;
    return column >= 0 && column < (int64_t)list.size() ? list[column] : -1.0f;
}

std::string reference_text(const schema_table_t& table, const zevod::schema_foreign_key_t& key) {
    if (key.columns.size() == 1) return base::message("%.%", table.name, table.columns[key.columns[0]].name);
    std::string names;
    for (int64_t c : key.columns) {
        if (!names.empty()) names += ", ";
        names += table.columns[c].name;
    }
    return base::message("% (%)", table.name, names);
}

}  // namespace

float p_hue_candidate(int64_t n) {
    double x = (double)n * 137.508 + 40;
    double r = x - std::floor(x / 360) * 360;
    return (float)std::floor(r + 0.5);
}

reference_target_t diagram_reference_target(const schema_t& schema, const schema_column_t& column, bool implicit) {
    if (column.referenced_table_index >= 0) return {column.referenced_table_index, column.referenced_column_index};
    const std::string& name = column.name;
    if (!implicit || !column.referenced_table.empty() || name.size() < 3 || !name.ends_with("Id")) return {};
    std::string_view table_name = std::string_view(name).substr(0, name.size() - 2);
    for (size_t t = 0; t < schema.tables.size(); t++) {
        if (schema.tables[t].name != table_name) continue;
        const std::vector<schema_column_t>& columns = schema.tables[t].columns;
        for (size_t c = 0; c < columns.size(); c++)
            if (columns[c].name == "Id") return {(int64_t)t, (int64_t)c};
        return {};  // only the first table of that name counts
    }
    return {};
}

std::vector<table_hues_t> key_hues(const schema_t& schema, bool implicit) {
    hue_sequence_t sequence;
    std::vector<table_hues_t> hues(schema.tables.size());
    for (size_t t = 0; t < schema.tables.size(); t++) {
        const schema_table_t& table = schema.tables[t];
        table_hues_t& out = hues[t];
        if (!table.primary_key_columns.empty())
            out.keys.push_back({table.primary_key_columns, sequence.next(), false, -1});
        for (size_t u = 0; u < table.unique_keys.size(); u++)
            if (!table.unique_keys[u].columns.empty())
                out.keys.push_back({table.unique_keys[u].columns, sequence.next(), true, (int64_t)u});
        out.column_hues.assign(table.columns.size(), -1.0f);
        for (const key_hue_t& key : out.keys)
            for (int64_t c : key.columns)
                if (c >= 0 && c < (int64_t)out.column_hues.size() && out.column_hues[c] < 0)
                    out.column_hues[c] = key.hue;
    }

    // Columns pointed at outside any key get a hue of their own, shared by all pointing at them.
    for (const schema_table_t& table : schema.tables)
        for (const schema_column_t& column : table.columns) {
            reference_target_t target = diagram_reference_target(schema, column, implicit);
            if (target.table < 0 || column_hue(hues, target.table, target.column) >= 0) continue;
            if (target.column < 0 || target.column >= (int64_t)hues[target.table].column_hues.size()) continue;
            hues[target.table].column_hues[target.column] = sequence.next();
        }

    for (size_t t = 0; t < schema.tables.size(); t++) {
        const std::vector<zevod::schema_foreign_key_t>& keys = schema.tables[t].foreign_keys;
        hues[t].foreign_key_hues.assign(keys.size(), -1.0f);
        for (size_t k = 0; k < keys.size(); k++) {
            const zevod::schema_foreign_key_t& key = keys[k];
            if (key.target_columns.empty()) continue;
            float hue = column_hue(hues, key.target_table, key.target_columns[0]);
            if (key.target_columns.size() > 1)
                for (const key_hue_t& target_key : hues[key.target_table].keys)
                    if (zevod::p_same_columns(target_key.columns, key.target_columns)) {
                        hue = target_key.hue;
                        break;
                    }
            hues[t].foreign_key_hues[k] = hue;
        }
    }
    return hues;
}

float reference_hue(const schema_t& schema, std::span<const table_hues_t> hues, int64_t table, int64_t column,
                    bool implicit) {
    if (table < 0 || table >= (int64_t)schema.tables.size() || table >= (int64_t)hues.size()) return -1.0f;
    const schema_table_t& t = schema.tables[table];
    if (column < 0 || column >= (int64_t)t.columns.size()) return -1.0f;
    const schema_column_t& c = t.columns[column];
    if (c.foreign_key >= 0) {
        const std::vector<float>& list = hues[table].foreign_key_hues;
        return c.foreign_key < (int64_t)list.size() ? list[c.foreign_key] : -1.0f;
    }
    reference_target_t target = diagram_reference_target(schema, c, implicit);
    return column_hue(hues, target.table, target.column);
}

float p_primary_key_hue(const schema_table_t& table, const table_hues_t& hues) {
    return !table.primary_key_columns.empty() && !hues.keys.empty() ? hues.keys[0].hue : -1.0f;
}

std::string references_into_text(const schema_t& schema, int64_t table) {
    std::vector<std::string> references;
    for (size_t t = 0; t < schema.tables.size(); t++) {
        if ((int64_t)t == table) continue;
        for (const zevod::schema_foreign_key_t& key : schema.tables[t].foreign_keys)
            if (key.target_table == table && !key.columns.empty())
                references.push_back(reference_text(schema.tables[t], key));
    }
    switch (references.size()) {
        case 0:
            return {};
        case 1:
            return base::message("% points here; its foreign key goes too", references[0]);
        case 2:
            return base::message("% and % point here; their foreign keys go too", references[0], references[1]);
        default:
            return base::message("%, % and % more point here; their foreign keys go too", references[0], references[1],
                                 (int64_t)references.size() - 2);
    }
}

}  // namespace vornel
