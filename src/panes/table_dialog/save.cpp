// Saving the table form into the schema tab's model: the checks in their fixed order (the first
// failure leaves its message in the form and the model untouched), the new table built from the
// rows alone, renames carried into other tables' references and recorded, and the change written
// as one history step.
#include <algorithm>

#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "panes/table_dialog/table_dialog.h"
#include "zevod/dialect.h"

namespace vornel {

namespace {

// The foreign-key row and pair a column row belongs to.
struct pair_of_t {
    int64_t column_id = -1;
    int64_t key = -1;
    int64_t pair = -1;
};

const pair_of_t* find_pair(std::span<const pair_of_t> pairs, int64_t column_id) {
    for (const pair_of_t& p : pairs)
        if (p.column_id == column_id) return &p;
    return nullptr;
}

// The shown names of the picks, empty ones left out.
std::vector<std::string> shown_names(std::span<const picked_column_t> picks) {
    std::vector<std::string> names;
    for (const picked_column_t& pick : picks) {
        std::string_view name = combined_column_name(pick);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

bool has_control_byte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20; });
}

void refuse(std::string_view message) {
    table_form.error = message;
}

std::string joined(std::span<const std::string_view> names) {
    std::string out;
    for (size_t i = 0; i < names.size(); i++) {
        if (i > 0) out += ", ";
        out += names[i];
    }
    return out;
}

}  // namespace

std::string typed_table_name(bool schemas, std::string_view text) {
    if (text.empty()) return {};
    const zevod::table_name_t split = zevod::split_table_name(text);
    if (split.ok && (split.schema.empty() || schemas)) return zevod::table_name_text(split.schema, split.table);
    return zevod::name_text(text);
}

std::string renamed_column(std::string_view name, zevod::name_case_t name_case) {
    for (const column_form_t& row : table_form.columns)
        if (!row.original_name.empty() && zevod::p_same_column_name(name_case, row.original_name, name))
            return std::string(trimmed(row.name));
    return std::string(name);
}

std::vector<int64_t> key_columns(std::span<const picked_column_t> picks) {
    std::vector<int64_t> out;
    out.reserve(picks.size());
    for (const picked_column_t& pick : picks) out.push_back(pick.column);
    return out;
}

std::string broken_foreign_key(const zevod::schema_t& schema, int64_t table_index) {
    const zevod::schema_table_t& edited = schema.tables.at(table_index);

    // The form's keys as lists of column-row ids; indexes are no keys.
    std::vector<std::vector<int64_t>> keys;
    const combined_form_t* primary = primary_row();
    if (primary && !primary->columns.empty()) {
        keys.push_back(key_columns(primary->columns));
    } else {
        std::vector<int64_t> ids;
        for (int64_t position : key_alone_columns(-1)) ids.push_back(table_form.columns[position].id);
        keys.push_back(std::move(ids));
    }
    for (const combined_form_t& row : table_form.combined)
        if (row.kind == combined_kind_t::UNIQUE) keys.push_back(key_columns(row.columns));
    for (const column_form_t& row : table_form.columns)
        if (row.unique) keys.push_back({row.id});

    for (size_t t = 0; t < schema.tables.size(); t++) {
        if ((int64_t)t == table_index) continue;
        const zevod::schema_table_t& other = schema.tables[t];
        for (const zevod::schema_foreign_key_t& key : other.foreign_keys) {
            if (key.target_table != table_index || key.target_columns.empty()) continue;
            if (!zevod::p_points_at_key(schema, key)) continue;
            std::vector<int64_t> found;
            for (int64_t target : key.target_columns) {
                const std::string& name = edited.columns.at(target).name;
                for (const column_form_t& row : table_form.columns)
                    if (!row.original_name.empty() &&
                        zevod::p_same_column_name(schema.name_case, row.original_name, name))
                        found.push_back(row.id);
            }
            const bool sound =
                found.size() == key.target_columns.size() &&
                std::any_of(keys.begin(), keys.end(), [&](const std::vector<int64_t>& k) {
                    return k.size() == found.size() && std::all_of(found.begin(), found.end(), [&](int64_t id) {
                               return std::find(k.begin(), k.end(), id) != k.end();
                           });
                });
            if (sound) continue;
            const std::vector<std::string_view> columns = zevod::foreign_key_columns(other, key, false);
            const std::vector<std::string_view> targets = zevod::foreign_key_columns(edited, key, true);
            return base::message("%1's foreign key (%2) points at %3 (%4): keep that key, or change %1 first.",
                                 other.name, joined(columns), edited.name, joined(targets));
        }
    }
    return {};
}

void save_table_form(vuzar::ui_t& ui, tab_t& tab) {
    schema_tab_t& state = schema_tab_state(tab.id);
    if (schema_sql_typed(tab, state)) return;
    table_form_t& form = table_form;
    zevod::schema_t& schema = state.schema;
    const zevod::name_case_t name_case = schema.name_case;
    form.error.clear();

    const bool schemas =
        tab_engine_state(&tab) == tab_engine_state_t::KNOWN && zevod::ENGINES[tab_engine(tab)].has_schemas;
    const std::string name = typed_table_name(schemas, trimmed(form.name));
    if (name.empty()) return refuse("The table needs a name.");
    for (const zevod::schema_table_t& t : schema.tables)
        if (zevod::p_same_table_name(name_case, t.name, name) && t.name != form.original_name)
            return refuse(base::message("There is already a table named %.", t.name));

    fold_single_rows(false);
    const bool key_written = writes_key();
    const int64_t index = form.original_name.empty() ? -1 : zevod::p_find_schema_table(schema, form.original_name);

    // Which foreign-key pair each column row belongs to; a pair without its own column sends the
    // user to the Combined tab, where the empty pair shows.
    std::vector<pair_of_t> pairs;
    for (size_t k = 0; k < form.foreign_keys.size(); k++) {
        const foreign_key_form_t& key = form.foreign_keys[k];
        if (key.target_columns.empty()) continue;
        for (size_t j = 0; j < key.target_columns.size(); j++)
            if (j >= key.columns.size() || key.columns[j] < 0) {
                form.tab = table_dialog_tab_t::COMBINED;
                return;
            }
        for (size_t j = 0; j < key.target_columns.size(); j++) {
            auto it = std::find_if(pairs.begin(), pairs.end(),
                                   [&](const pair_of_t& p) { return p.column_id == key.columns[j]; });
            if (it == pairs.end()) it = pairs.insert(pairs.end(), {key.columns[j], -1, -1});
            it->key = (int64_t)k;
            it->pair = (int64_t)j;
        }
    }

    zevod::schema_table_t table;
    table.name = name;
    bool primary_found = false;
    for (const combined_form_t& row : form.combined) {
        std::vector<std::string> names = shown_names(row.columns);
        if (names.empty()) continue;
        switch (row.kind) {
            case combined_kind_t::PRIMARY:
                table.primary_key_names = std::move(names);
                table.primary_key_line = row.line;
                primary_found = true;
                break;
            case combined_kind_t::UNIQUE:
                table.unique_keys.push_back({std::move(names), row.line, {}});
                break;
            case combined_kind_t::INDEX:
                table.indexes.push_back({std::move(names), row.line, {}});
                break;
        }
    }

    std::vector<std::string_view> kept_names;
    for (const column_form_t& row : form.columns) {
        const std::string_view column_name = trimmed(row.name);
        const std::string_view type = trimmed(row.type);
        const bool own_reference = !row.referenced_table.empty() || row.references_self;
        if (column_name.empty() && type.empty() && !own_reference) continue;
        if (column_name.empty()) return refuse("A column needs a name.");
        for (std::string_view earlier : kept_names)
            if (zevod::p_same_column_name(name_case, earlier, column_name))
                return refuse(base::message("There are two columns named %.", column_name));
        if (type.find('#') != std::string_view::npos || type.find("->") != std::string_view::npos)
            return refuse("A type can't hold # or ->.");
        // A line break (a pasted type) would split the column's line in the schema text.
        if (has_control_byte(type)) return refuse("A type can't hold a line break.");
        kept_names.push_back(column_name);

        const pair_of_t* pair = find_pair(pairs, row.id);
        zevod::schema_column_t column;
        column.name = column_name;
        column.written_type = type;
        // A resolved type is kept once nothing in the text would produce it again; "vc" is the
        // text's own shorthand, which resolving gives back.
        if (type.empty() && !pair && !own_reference && !zevod::p_is_id_column(column_name) &&
            !row.implied_type.empty() && row.implied_type != "vc")
            column.written_type = row.implied_type;
        // A column that was the implicit key under its old name stays the key after a rename.
        if (!primary_found)
            column.explicit_primary_key =
                row.primary_key || (keyed_by_name(row, key_written) &&
                                    !zevod::p_implicit_key_column(column_name, row.nullable, key_written));
        column.nullable = row.nullable;
        column.unique = row.unique;
        if (row.index) table.indexes.push_back({{std::string(column_name)}, 0, {}});

        if (pair) {
            const foreign_key_form_t& key = form.foreign_keys[pair->key];
            column.referenced_column = combined_column_name(key.target_columns[pair->pair]);
            column.referenced_table = key.targets_self ? name : key.target_table;
            column.on_delete = key.on_delete;
            column.on_update = key.on_update;
        } else {
            column.referenced_table = row.references_self ? name : row.referenced_table;
            column.referenced_column =
                row.references_self ? renamed_column(row.referenced_column, name_case) : row.referenced_column;
            if (!column.referenced_table.empty()) {
                column.on_delete = row.on_delete;
                column.on_update = row.on_update;
            }
        }
        table.columns.push_back(std::move(column));
    }
    if (table.columns.empty()) return refuse("A table needs at least one column.");

    if (index >= 0) {
        std::string broken = broken_foreign_key(schema, index);
        if (!broken.empty()) return refuse(broken);
        for (size_t t = 0; t < schema.tables.size(); t++) {
            if ((int64_t)t == index) continue;
            for (zevod::schema_column_t& c : schema.tables[t].columns) {
                if (!zevod::p_same_table_name(name_case, c.referenced_table, form.original_name)) continue;
                c.referenced_column = renamed_column(c.referenced_column, name_case);
                c.referenced_table = name;
            }
        }
        schema.tables[index] = std::move(table);
    } else {
        schema.tables.push_back(std::move(table));
    }

    if (!form.original_name.empty() && form.original_name != name)
        zevod::add_schema_rename(state.renames, "", form.original_name, name);
    for (const column_form_t& row : form.columns) {
        const std::string_view column_name = trimmed(row.name);
        if (!row.original_name.empty() && !column_name.empty() && column_name != row.original_name)
            zevod::add_schema_rename(state.renames, name, row.original_name, column_name);
    }
    record_schema_change(tab, false);
    if (form.placed && schema_diagram_hooks.place_new_table)
        schema_diagram_hooks.place_new_table(tab.id, name, form.x, form.y);
    close_table_dialog(ui);
}

}  // namespace vornel
