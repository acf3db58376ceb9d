// Matching two schemas and pairing their keys and foreign keys; lookups among live tables.
#include "zevod/schema_match.h"

#include "zevod/dialect_types.h"

namespace zevod {

schema_match_t match_schemas(const schema_t& first, const schema_t& second, std::span<const schema_rename_t> renames) {
    schema_match_t m;
    m.table_in_first.assign(second.tables.size(), -1);
    m.table_in_second.assign(first.tables.size(), -1);
    m.columns_in_first.resize(second.tables.size());
    m.columns_in_second.resize(first.tables.size());
    const name_case_t name_case = second.name_case;
    std::span<const schema_table_t> firsts(first.tables), seconds(second.tables);
    name_index_t first_names = index_names(firsts, !name_case.tables_exact);
    name_index_t second_names = index_names(seconds, !name_case.tables_exact);

    auto pair_tables = [&](int64_t i, int64_t j) {
        if (i < 0 || j < 0 || m.table_in_second[i] >= 0 || m.table_in_first[j] >= 0) return;
        m.table_in_second[i] = j;
        m.table_in_first[j] = i;
    };
    for (const schema_rename_t& r : renames)
        if (r.table_name.empty())
            pair_tables(find_name(first_names, firsts, r.old_name), find_name(second_names, seconds, r.new_name));
    for (size_t j = 0; j < seconds.size(); j++)
        if (m.table_in_first[j] < 0) pair_tables(find_name(first_names, firsts, seconds[j].name), (int64_t)j);

    for (size_t j = 0; j < seconds.size(); j++) {
        int64_t i = m.table_in_first[j];
        if (i < 0) continue;
        const schema_table_t &a = firsts[i], &b = seconds[j];
        std::vector<int64_t>& in_first = m.columns_in_first[j];
        std::vector<int64_t>& in_second = m.columns_in_second[i];
        in_first.assign(b.columns.size(), -1);
        in_second.assign(a.columns.size(), -1);
        auto pair_columns = [&](int64_t x, int64_t y) {
            if (x < 0 || y < 0 || in_second[x] >= 0 || in_first[y] >= 0) return;
            in_second[x] = y;
            in_first[y] = x;
        };
        for (const schema_rename_t& r : renames)
            if (!r.table_name.empty() && r.table_name == b.name)
                pair_columns(p_find_schema_column(a, r.old_name, name_case),
                             p_find_schema_column(b, r.new_name, name_case));
        for (size_t y = 0; y < b.columns.size(); y++)
            if (in_first[y] < 0) pair_columns(p_find_schema_column(a, b.columns[y].name, name_case), (int64_t)y);
    }
    return m;
}

std::vector<int64_t> matched_unique_keys(const schema_table_t& a, const schema_table_t& b,
                                         std::span<const int64_t> b_to_a, bool indexes) {
    const std::vector<schema_unique_key_t>& a_keys = indexes ? a.indexes : a.unique_keys;
    const std::vector<schema_unique_key_t>& b_keys = indexes ? b.indexes : b.unique_keys;
    std::vector<int64_t> out(b_keys.size(), -1);
    std::vector<bool> used(a_keys.size(), false);
    for (size_t k = 0; k < b_keys.size(); k++) {
        const std::vector<int64_t>& columns = b_keys[k].columns;
        if (columns.empty()) continue;
        for (size_t x = 0; x < a_keys.size(); x++) {
            if (used[x] || a_keys[x].columns.size() != columns.size()) continue;
            bool same = true;
            for (size_t p = 0; p < columns.size() && same; p++) {
                int64_t c = columns[p];
                same = c >= 0 && c < (int64_t)b_to_a.size() && b_to_a[c] == a_keys[x].columns[p];
            }
            if (!same) continue;
            used[x] = true;
            out[k] = (int64_t)x;
            break;
        }
    }
    return out;
}

// Equal types are equal however the server spells them back: a size that restates the default
// counts as its absence.
bool same_column_type(engine_t engine, std::string_view a, std::string_view b) {
    if (a == b) return true;
    std::string x = p_without_default_size(engine, written_type(engine, a, VERSION_ALWAYS).written);
    std::string y = p_without_default_size(engine, written_type(engine, b, VERSION_ALWAYS).written);
    // PostgreSQL's catalog gives a timestamp's precision where the column names one:
    // timestamptz(0) is a type of its own, which rounds fractions of seconds.
    return p_without_default_fraction(engine, x) == p_without_default_fraction(engine, y);
}

namespace {

int64_t mapped(std::span<const int64_t> map, int64_t position) {
    return position >= 0 && position < (int64_t)map.size() ? map[position] : -1;
}

}  // namespace

bool p_same_reference(engine_t engine, const schema_foreign_key_t& a, const schema_foreign_key_t& b,
                      std::span<const int64_t> a_to_b, std::span<const int64_t> table_in_second,
                      std::span<const std::vector<int64_t>> columns_in_second) {
    if (a.columns.size() != b.columns.size() || a.target_columns.size() != a.columns.size() ||
        b.target_columns.size() != b.columns.size())
        return false;
    if (mapped(table_in_second, a.target_table) != b.target_table || b.target_table < 0) return false;
    bool restrict_is_none = ENGINES[engine].restrict_is_no_action;
    auto action = [&](reference_action_t value) {
        return restrict_is_none && value == reference_action_t::RESTRICT ? reference_action_t::NO_ACTION : value;
    };
    if (action(a.on_delete) != action(b.on_delete) || action(a.on_update) != action(b.on_update)) return false;
    if (a.target_table < 0 || a.target_table >= (int64_t)columns_in_second.size()) return false;
    std::span<const int64_t> target_map(columns_in_second[a.target_table]);
    for (size_t p = 0; p < a.columns.size(); p++) {
        int64_t column = mapped(a_to_b, a.columns[p]);
        int64_t target = mapped(target_map, a.target_columns[p]);
        if (column < 0 || column != b.columns[p] || target < 0 || target != b.target_columns[p]) return false;
    }
    return true;
}

int64_t p_kept_foreign_key(engine_t engine, const schema_t& first, const schema_t& second, const schema_match_t& match,
                           int64_t table, int64_t key) {
    int64_t j = mapped(match.table_in_second, table);
    if (j < 0) return -1;
    const schema_foreign_key_t& a = first.tables[table].foreign_keys[key];
    if (a.columns.empty()) return -1;
    const std::vector<int64_t>& a_to_b = match.columns_in_second[table];
    int64_t column = mapped(a_to_b, a.columns[0]);
    if (column < 0) return -1;
    const schema_table_t& b_table = second.tables[j];
    int64_t b_key = b_table.columns[column].foreign_key;
    if (b_key < 0 || b_key >= (int64_t)b_table.foreign_keys.size()) return -1;
    return p_same_reference(engine, a, b_table.foreign_keys[b_key], a_to_b, match.table_in_second,
                            match.columns_in_second)
               ? b_key
               : -1;
}

name_index_t live_tables_by_name(std::span<const table_t> tables, name_case_t name_case) {
    return index_names(tables, !name_case.tables_exact);
}

const table_t* find_live_table(const name_index_t& index, std::span<const table_t> tables, std::string_view name) {
    int64_t t = find_name(index, tables, name);
    return t >= 0 ? &tables[t] : nullptr;
}

std::vector<int64_t> live_unique_keys(const schema_table_t& table, const table_t* live, name_case_t name_case,
                                      bool indexes) {
    const std::vector<schema_unique_key_t>& keys = indexes ? table.indexes : table.unique_keys;
    std::vector<int64_t> out(keys.size(), -1);
    if (!live) return out;
    const std::vector<unique_key_t>& live_keys = indexes ? live->indexes : live->unique_keys;
    std::vector<bool> used(live_keys.size(), false);
    for (size_t k = 0; k < keys.size(); k++) {
        if (keys[k].columns.empty()) continue;
        std::vector<std::string_view> names = unique_key_columns(table, keys[k]);
        for (size_t x = 0; x < live_keys.size(); x++)
            if (!used[x] && p_same_key_names(name_case, std::span<const std::string_view>(names),
                                             std::span<const std::string>(live_keys[x].columns))) {
                used[x] = true;
                out[k] = (int64_t)x;
                break;
            }
    }
    return out;
}

}  // namespace zevod
