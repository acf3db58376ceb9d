// Column references: the choices of the reference picker (each other table's key and columns, then
// this table's key and named columns), their texts, the item list with key colours, and a pick:
// it sets or clears the row's own reference, fits its type and names a nameless column after its
// target; a pick on a key over several columns makes the row a pair of a foreign-key row.
#include "panes/table_dialog/references.h"

#include "app/settings.h"
#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/search_picker.h"

namespace vornel {

namespace {

std::string joined(const std::vector<std::string_view>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); i++) {
        if (i > 0) out += ", ";
        out += names[i];
    }
    return out;
}

// The edited table's entry in the schema, or -1 (a new table, or one the model lacks).
int64_t edited_table(const zevod::schema_t& schema) {
    if (table_form.original_name.empty()) return -1;
    for (size_t t = 0; t < schema.tables.size(); t++)
        if (zevod::p_same_table_name(schema.name_case, table_form.original_name, schema.tables[t].name))
            return (int64_t)t;
    return -1;
}

float column_hue(std::span<const table_hues_t> hues, int64_t t, int64_t c) {
    if (t < 0 || t >= (int64_t)hues.size() || c < 0 || c >= (int64_t)hues[t].column_hues.size()) return -1.0f;
    return hues[t].column_hues[c];
}

float key_hue(const zevod::schema_t& schema, std::span<const table_hues_t> hues, int64_t t) {
    if (t < 0 || t >= (int64_t)hues.size()) return -1.0f;
    return p_primary_key_hue(schema.tables[t], hues[t]);
}

}  // namespace

// =============================================================================================
// Choices and their texts
// =============================================================================================

std::vector<reference_choice_t> reference_choices(const zevod::schema_t& schema, std::span<const table_hues_t> hues) {
    std::vector<reference_choice_t> out;
    const int64_t edited = edited_table(schema);
    size_t count = 1 + table_form.columns.size();
    for (const zevod::schema_table_t& table : schema.tables) count += 1 + table.columns.size();
    out.reserve(count);
    for (size_t t = 0; t < schema.tables.size(); t++) {
        if ((int64_t)t == edited) continue;
        const zevod::schema_table_t& table = schema.tables[t];
        std::vector<std::string_view> key_names;
        for (int64_t c : table.primary_key_columns) key_names.push_back(table.columns[c].name);
        out.push_back({table.name, {}, joined(key_names), false, key_hue(schema, hues, (int64_t)t)});
        const bool composite = table.primary_key_columns.size() > 1;
        for (size_t c = 0; c < table.columns.size(); c++)
            if (composite || !table.columns[c].primary_key)
                out.push_back({table.name, table.columns[c].name, {}, false, column_hue(hues, (int64_t)t, (int64_t)c)});
    }
    const std::string own_key = own_key_column(table_form.columns);
    out.push_back({{}, {}, own_key, true, key_hue(schema, hues, edited)});
    for (const column_form_t& row : table_form.columns) {
        const std::string_view name = trimmed(row.name);
        if (name.empty() || name == own_key) continue;
        int64_t c = -1;
        if (edited >= 0 && !row.original_name.empty())
            c = zevod::p_find_schema_column(schema.tables[edited], row.original_name, schema.name_case);
        out.push_back({{}, name, {}, true, column_hue(hues, edited, c)});
    }
    return out;
}

std::string reference_choice_text(const reference_choice_t& choice) {
    std::string table;
    if (choice.references_self) {
        table = trimmed(table_form.name);
        if (table.empty()) table = "this table";
    } else {
        table.assign(choice.table);
    }
    return choice.column.empty() ? table : base::message("%.%", table, choice.column);
}

std::string reference_shown_text(std::span<const reference_choice_t> choices, zevod::name_case_t name_case,
                                 bool references_self, std::string_view referenced_table,
                                 std::string_view referenced_column) {
    const reference_choice_t* shown = nullptr;
    for (const reference_choice_t& choice : choices) {
        const bool table = choice.references_self ? references_self
                                                  : !references_self && zevod::p_same_table_name(
                                                                            name_case, referenced_table, choice.table);
        if (table && zevod::p_same_column_name(name_case, referenced_column, choice.column)) shown = &choice;
    }
    return shown ? reference_choice_text(*shown) : std::string();
}

std::vector<vuzar::search_picker_item_t> reference_picker_items(std::span<const reference_choice_t> choices) {
    std::vector<vuzar::search_picker_item_t> items;
    items.emplace_back().text = "No reference";
    for (const reference_choice_t& choice : choices) {
        vuzar::search_picker_item_t& item = items.emplace_back();
        item.text = reference_choice_text(choice);
        item.text_runs = key_runs(item.text, choice.hue, 0);
        if (!choice.column.empty()) continue;
        // A table's key opens the group of that table's columns.
        item.divider = true;
        if (choice.key_names.empty()) {
            item.detail = choice.references_self ? "this table" : "no key";
            continue;
        }
        const std::string_view prefix = choice.references_self ? "this table · " : "";
        item.detail = base::message("%1%2", prefix, choice.key_names);
        item.detail_runs = key_runs(item.detail, choice.hue, (int64_t)prefix.size());
    }
    return items;
}

void build_reference_picker(vuzar::ui_t& ui, const column_form_t& row, int64_t position,
                            std::span<const reference_choice_t> choices, zevod::name_case_t name_case,
                            vuzar::font_t* font, bool references_self, std::string_view referenced_table,
                            std::string_view referenced_column, bool editable) {
    const vuzar::id_t id = table_dialog_row_id(row.id, table_dialog_part::REFERENCE);
    const std::string shown =
        reference_shown_text(choices, name_case, references_self, referenced_table, referenced_column);
    std::vector<vuzar::search_picker_item_t> items;
    if (vuzar::p_search_picker_open(ui, id)) items = reference_picker_items(choices);
    vuzar::search_picker(ui, id, shown, items, editable, "No reference", {}, false, "No such table or column", false,
                         font, vuzar::boxel_fixed(180 * vuzar::ui_scale()), 30,
                         base::message("col/%/reference", position));
}

// =============================================================================================
// Picks
// =============================================================================================

void pick_column_reference(const tab_t& tab, int64_t row, int64_t item) {
    const std::vector<table_hues_t> hues = key_hues(tab_schema(tab.id), settings.implicit);
    pick_column_reference(hues, row, item);
}

void pick_column_reference(std::span<const table_hues_t> hues, int64_t row, int64_t item) {
    base::fatal_if(row < 0 || row >= (int64_t)table_form.columns.size(), "A column row position is out of range");
    const zevod::schema_t& schema = form_schema();
    const std::vector<reference_choice_t> choices = reference_choices(schema, hues);
    if (item < 0 || item > (int64_t)choices.size()) return;
    column_form_t& column = table_form.columns[row];
    if (item == 0) {
        take_reference(column);
        return;
    }
    const reference_choice_t& choice = choices[item - 1];
    foreign_key_target_t target;
    if (key_over_several(schema, choice, target)) {
        point_with_foreign_key(row, target, choice.column);
        return;
    }
    column.references_self = choice.references_self;
    column.referenced_table = choice.references_self ? std::string_view() : choice.table;
    column.referenced_column = choice.column;
    if (!column.computed) {
        std::string type = reference_type(column, table_form.columns, schema, 0).type;
        if (!type.empty()) column.type = std::move(type);
    }
    if (!trimmed(column.name).empty()) return;
    const std::string proposal =
        base::message("%1%2", choice.references_self ? std::string_view("Parent") : choice.table,
                      choice.column.empty() ? std::string_view("Id") : choice.column);
    for (const column_form_t& other : table_form.columns)
        if (base::p_equal_ignore_case(trimmed(other.name), proposal)) return;
    column.name = proposal;
    vuzar::edit_set_text(column.name_edit, proposal);
}

bool key_over_several(const zevod::schema_t& schema, const reference_choice_t& choice, foreign_key_target_t& target) {
    auto among = [&](std::span<const picked_column_t> columns) {
        if (choice.column.empty()) return true;
        for (const picked_column_t& pick : columns)
            if (zevod::p_same_column_name(schema.name_case, combined_column_name(pick), choice.column)) return true;
        return false;
    };
    std::vector<picked_column_t> columns;
    if (choice.references_self) {
        for (const combined_form_t& row : table_form.combined) {
            if (row.kind != combined_kind_t::PRIMARY) continue;
            if (row.columns.size() >= 2 && among(row.columns)) columns = row.columns;
            break;
        }
    } else {
        const int64_t t = zevod::p_find_schema_table(schema, choice.table);
        if (t < 0) return false;
        const zevod::schema_table_t& table = schema.tables[t];
        if (table.primary_key_columns.size() > 1) {
            std::vector<picked_column_t> key = named(table, table.primary_key_columns);
            if (among(key)) columns = std::move(key);
        }
        target.table = table.name;
    }
    if (columns.empty()) return false;
    if (choice.references_self) target.table.clear();
    target.targets_self = choice.references_self;
    target.columns = std::move(columns);
    target.label = foreign_key_target_label(target.targets_self, target.table, target.columns);
    return true;
}

void point_with_foreign_key(int64_t row, const foreign_key_target_t& target, std::string_view key_column) {
    base::fatal_if(row < 0 || row >= (int64_t)table_form.columns.size(), "A column row position is out of range");
    const zevod::schema_t& schema = form_schema();
    int64_t k = -1;
    for (size_t i = 0; i < table_form.foreign_keys.size() && k < 0; i++)
        if (same_foreign_key_target(table_form.foreign_keys[i], target)) k = (int64_t)i;
    if (k < 0) {
        k = add_foreign_key();
        set_foreign_key_target(table_form.foreign_keys[k], target);
    }
    foreign_key_form_t& key = table_form.foreign_keys[k];
    column_form_t& column = table_form.columns[row];
    const std::string name(key_column.empty() ? trimmed(column.name) : key_column);

    int64_t pair = -1;
    for (size_t j = 0; j < key.target_columns.size() && pair < 0; j++)
        if (zevod::p_same_column_name(schema.name_case, combined_column_name(key.target_columns[j]), name))
            pair = (int64_t)j;
    for (size_t j = 0; j < key.columns.size() && pair < 0; j++)
        if (key.columns[j] == -1 || key.columns[j] == column.id) pair = (int64_t)j;
    if (pair < 0) pair = 0;

    pick_pair(key, pair, row);
    if (!column.computed) {
        std::string type = pair_type(key, pair, schema, 0).type;
        if (!type.empty()) column.type = std::move(type);
    }
    fit_foreign_key_types(key);
    table_form.tab = table_dialog_tab_t::COMBINED;
}

}  // namespace vornel
