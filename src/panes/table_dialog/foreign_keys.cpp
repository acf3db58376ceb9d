// Foreign keys over several columns: the keys a row may point at (other tables' primary and unique
// keys over several columns, this table's PRIMARY and UNIQUE Combined rows), setting a target
// (pairs kept or made by name), the pairs and their choices, fitting the paired columns' types,
// and turning a row back into a Combined row. A column is never taken from another foreign key.
#include <algorithm>

#include "base/fatal.h"
#include "base/message.h"
#include "panes/table_dialog/table_dialog.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/dropdown.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/tooltips.h"

namespace vornel {

namespace {

foreign_key_form_t& foreign_key_at(int64_t row) {
    base::fatal_if(row < 0 || row >= (int64_t)table_form.foreign_keys.size(),
                   "A foreign-key row position is out of range");
    return table_form.foreign_keys[row];
}

std::string key_label(const foreign_key_form_t& key) {
    return foreign_key_target_label(key.targets_self, key.target_table, key.target_columns);
}

bool holds(const foreign_key_form_t& key, int64_t column_id) {
    return std::find(key.columns.begin(), key.columns.end(), column_id) != key.columns.end();
}

}  // namespace

// =============================================================================================
// Targets
// =============================================================================================

std::vector<picked_column_t> named(const zevod::schema_table_t& table, std::span<const int64_t> columns) {
    std::vector<picked_column_t> out;
    for (int64_t c : columns) out.push_back({0, -1, table.columns.at(c).name});
    return out;
}

std::vector<foreign_key_target_t> foreign_key_targets(const zevod::schema_t& schema) {
    std::vector<foreign_key_target_t> out;
    auto add = [&](std::string table, bool self, std::vector<picked_column_t> columns) {
        foreign_key_target_t target{std::move(table), self, std::move(columns), {}};
        target.label = foreign_key_target_label(target.targets_self, target.table, target.columns);
        out.push_back(std::move(target));
    };
    for (const zevod::schema_table_t& table : schema.tables) {
        if (!table_form.original_name.empty() &&
            zevod::p_same_table_name(schema.name_case, table_form.original_name, table.name))
            continue;
        if (table.primary_key_columns.size() > 1) add(table.name, false, named(table, table.primary_key_columns));
        for (const zevod::schema_unique_key_t& key : table.unique_keys)
            if (key.columns.size() > 1) add(table.name, false, named(table, key.columns));
    }
    for (const combined_form_t& row : table_form.combined)
        if (row.kind != combined_kind_t::INDEX && row.columns.size() > 1) add({}, true, row.columns);
    return out;
}

std::string foreign_key_target_label(bool targets_self, std::string_view table,
                                     std::span<const picked_column_t> columns) {
    std::string names;
    for (size_t i = 0; i < columns.size(); i++) {
        if (i > 0) names += ", ";
        names += combined_column_name(columns[i]);
    }
    return base::message("% (%)", targets_self ? std::string_view("this table") : table, names);
}

bool same_foreign_key_target(const foreign_key_form_t& key, const foreign_key_target_t& target) {
    if (key.targets_self != target.targets_self || key.target_columns.size() != target.columns.size()) return false;
    if (!key.targets_self && key.target_table != target.table) return false;
    for (size_t i = 0; i < target.columns.size(); i++)
        if (combined_column_name(key.target_columns[i]) != combined_column_name(target.columns[i])) return false;
    return true;
}

void set_foreign_key_target(foreign_key_form_t& key, const foreign_key_target_t& target) {
    const zevod::name_case_t name_case = form_schema().name_case;
    std::vector<std::string> old_names;
    for (const picked_column_t& pick : key.target_columns) old_names.emplace_back(combined_column_name(pick));
    const std::vector<int64_t> old_columns = key.columns;

    key.target_table = target.table;
    key.targets_self = target.targets_self;
    key.target_columns.clear();
    for (const picked_column_t& pick : target.columns) key.target_columns.push_back({0, pick.column, pick.name});
    key.columns.assign(key.target_columns.size(), -1);

    for (size_t k = 0; k < key.target_columns.size(); k++) {
        const std::string_view name = combined_column_name(key.target_columns[k]);
        for (size_t l = 0; l < old_names.size() && l < old_columns.size(); l++)
            if (old_columns[l] != -1 && zevod::p_same_column_name(name_case, old_names[l], name))
                key.columns[k] = old_columns[l];
        if (key.columns[k] != -1) continue;
        for (const column_form_t& row : table_form.columns)
            if (zevod::p_same_column_name(name_case, trimmed(row.name), name) && row.referenced_table.empty() &&
                !row.references_self && !holds(key, row.id) && pointing_elsewhere(key, row.id).empty()) {
                key.columns[k] = row.id;
                break;
            }
    }
}

// =============================================================================================
// Pairs
// =============================================================================================

void fit_foreign_key_types(foreign_key_form_t& key) {
    const zevod::schema_t& schema = form_schema();
    for (size_t j = 0; j < key.columns.size() && j < key.target_columns.size(); j++) {
        column_form_t* row = key.columns[j] < 0 ? nullptr : find_column_form(key.columns[j]);
        if (!row || row->computed) continue;
        std::string key_type = pair_type(key, (int64_t)j, schema, 0).type;
        std::string current(trimmed(row->type));
        if (current.empty()) current = default_form_type(*row, table_form.columns, schema, 0);
        if (!key_type.empty() && key_type != current) row->type = std::move(key_type);
    }
}

std::vector<pair_choice_t> pair_column_choices(const foreign_key_form_t& key) {
    std::vector<pair_choice_t> out;
    for (size_t i = 0; i < table_form.columns.size(); i++)
        if (!trimmed(table_form.columns[i].name).empty())
            out.push_back({(int64_t)i, pointing_elsewhere(key, table_form.columns[i].id)});
    return out;
}

std::string pointing_elsewhere(const foreign_key_form_t& key, int64_t column_id) {
    for (const foreign_key_form_t& other : table_form.foreign_keys)
        if (&other != &key && holds(other, column_id)) return key_label(other);
    return {};
}

void pick_pair(foreign_key_form_t& key, int64_t pair, int64_t column_row) {
    base::fatal_if(pair < 0 || pair >= (int64_t)key.columns.size(), "A pair position is out of range");
    base::fatal_if(column_row < 0 || column_row >= (int64_t)table_form.columns.size(),
                   "A column row position is out of range");
    column_form_t& row = table_form.columns[column_row];
    for (int64_t& entry : key.columns)
        if (entry == row.id) entry = -1;
    key.columns[pair] = row.id;
    take_reference(row);
}

foreign_key_pair_t foreign_key_pair(int64_t column_id) {
    for (const foreign_key_form_t& key : table_form.foreign_keys)
        for (size_t j = 0; j < key.columns.size() && j < key.target_columns.size(); j++)
            if (key.columns[j] == column_id)
                return {key.targets_self, key.target_table, std::string(combined_column_name(key.target_columns[j])),
                        true};
    return {};
}

std::string foreign_key_pair_note(const tab_t& tab, int64_t row, int64_t pair, const zevod::schema_t& schema) {
    const foreign_key_form_t& key = foreign_key_at(row);
    base::fatal_if(pair < 0 || pair >= (int64_t)key.target_columns.size(), "A pair position is out of range");
    if (key.columns.at(pair) == -1)
        return base::message("Pick a column for %", combined_column_name(key.target_columns[pair]));
    const column_form_t* column = find_column_form(key.columns[pair]);
    return column ? fitted_type_note(tab, *column, schema) : std::string();
}

// =============================================================================================
// Picks
// =============================================================================================

void pick_foreign_key_target(int64_t row, int64_t item) {
    foreign_key_form_t& key = foreign_key_at(row);
    const std::vector<foreign_key_target_t> targets = foreign_key_targets(form_schema());
    if (item < 0 || item >= (int64_t)targets.size()) return;
    set_foreign_key_target(key, targets[item]);
    fit_foreign_key_types(key);
}

void pick_foreign_key_column(int64_t row, int64_t pair, int64_t item) {
    foreign_key_form_t& key = foreign_key_at(row);
    const std::vector<pair_choice_t> choices = pair_column_choices(key);
    if (pair < 0 || pair >= (int64_t)key.columns.size() || item < 0 || item >= (int64_t)choices.size()) return;
    if (!choices[item].elsewhere.empty()) return;
    pick_pair(key, pair, choices[item].column_row);
    fit_foreign_key_types(key);
}

void pick_foreign_key_kind(int64_t row, int64_t kind) {
    foreign_key_at(row);
    if (kind < 0 || kind > 2) return;
    if (kind == (int64_t)combined_kind_t::PRIMARY &&
        std::any_of(table_form.combined.begin(), table_form.combined.end(),
                    [](const combined_form_t& c) { return c.kind == combined_kind_t::PRIMARY; }))
        return;
    std::vector<int64_t> positions;
    for (int64_t id : table_form.foreign_keys[row].columns) {
        const int64_t position = id < 0 ? -1 : column_form_position(id);
        if (position >= 0) positions.push_back(position);
    }
    remove_foreign_key(row);
    const int64_t added = add_combined_row(combined_kind_t::INDEX);
    add_combined_columns(table_form.combined[added], positions);
    pick_combined_kind(added, kind);
}

void remove_foreign_key(int64_t row) {
    foreign_key_at(row);
    table_form.foreign_keys.erase(table_form.foreign_keys.begin() + (ptrdiff_t)row);
}

// =============================================================================================
// Widgets
// =============================================================================================

void build_foreign_key_form(vuzar::ui_t& ui, const tab_t& tab, const foreign_key_form_t& key, int64_t row,
                            std::span<const foreign_key_target_t> targets, const zevod::schema_t& schema,
                            vuzar::font_t* font, bool editable) {
    namespace part = table_dialog_part;
    const float s = vuzar::ui_scale();
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();

    table_dialog_row_begin(ui, key.id);
    build_kind_list(ui, table_dialog_row_id(key.id, part::KIND), 3, false, font, editable,
                    base::message("foreign_key/%/kind", row));
    build_arrow(ui, table_dialog_row_id(key.id, part::ARROW), font);
    std::vector<vuzar::menu_item_t> items(targets.size());
    int64_t chosen = -1;
    for (size_t i = 0; i < targets.size(); i++) {
        items[i].label = targets[i].label;
        if (same_foreign_key_target(key, targets[i])) chosen = (int64_t)i;
    }
    const std::string own_label = key_label(key);
    const std::string target_name = base::message("foreign_key/%/target", row);
    vuzar::dropdown_decl_t target;
    target.enabled = editable && !targets.empty();
    target.placeholder = key.target_columns.empty() ? std::string_view("Points at…") : std::string_view(own_label);
    target.font = font;
    target.width = vuzar::boxel_fixed(260 * s);
    target.height = 30;
    target.name = target_name;
    const vuzar::id_t target_id = table_dialog_row_id(key.id, part::TARGET);
    vuzar::dropdown_items(ui, target_id, items, chosen, target);
    if (targets.empty()) vuzar::tooltip(ui, target_id, "No table has a key over several columns to point at", 320);
    vuzar::spacer(ui, table_dialog_row_id(key.id, part::SPACER));
    table_dialog_remove_button(ui, key.id, base::message("foreign_key/%/remove", row), font, editable);
    vuzar::box_end(ui);

    const std::vector<pair_choice_t> choices = pair_column_choices(key);
    std::vector<vuzar::menu_item_t> pair_items(choices.size());
    for (size_t i = 0; i < choices.size(); i++) {
        pair_items[i].label = trimmed(table_form.columns[choices[i].column_row].name);
        if (choices[i].elsewhere.empty()) continue;
        pair_items[i].enabled = false;
        pair_items[i].reason = base::message("Points at % already", choices[i].elsewhere);
    }
    for (size_t j = 0; j < key.target_columns.size(); j++) {
        const vuzar::id_t pair = table_dialog_row_id(key.id, part::PAIR + (int64_t)j);
        // A long note goes onto a line of its own rather than past the dialog's edge.
        vuzar::wrap_row_decl_t pair_line;
        pair_line.width = vuzar::boxel_grow();
        pair_line.item_gap = 8;
        pair_line.line_gap = 4;
        pair_line.align_y = vuzar::boxel_align_t::CENTRE;
        vuzar::wrap_row_begin(ui, vuzar::id_mix(pair, 0), pair_line);
        int64_t picked = -1;
        for (size_t i = 0; i < choices.size(); i++)
            if (j < key.columns.size() && table_form.columns[choices[i].column_row].id == key.columns[j])
                picked = (int64_t)i;
        const std::string pair_name = base::message("foreign_key/%/pair/%", row, j);
        vuzar::dropdown_decl_t decl;
        decl.enabled = editable;
        decl.placeholder = "Pick a column";
        decl.font = font;
        decl.width = vuzar::boxel_fixed(160 * s);
        decl.height = 30;
        decl.name = pair_name;
        vuzar::dropdown_items(ui, vuzar::id_mix(pair, 1), pair_items, picked, decl);
        build_arrow(ui, vuzar::id_mix(pair, 2), font);
        vuzar::text_decl_t key_text = vuzar::one_line_text(font);
        key_text.width = vuzar::boxel_fixed(130 * s);
        const std::string key_name = base::message("foreign_key/%/pair/%/key", row, j);
        key_text.script_name = key_name;
        vuzar::text_build(ui, vuzar::id_mix(pair, 3), combined_column_name(key.target_columns[j]), key_text);
        const std::string note = foreign_key_pair_note(tab, row, (int64_t)j, schema);
        if (!note.empty()) {
            vuzar::text_decl_t note_text = vuzar::one_line_text(font);
            note_text.style.color = colors.warning;
            const std::string note_name = base::message("foreign_key/%/pair/%/note", row, j);
            note_text.script_name = note_name;
            vuzar::text_build(ui, vuzar::id_mix(pair, 4), note, note_text);
        }
        vuzar::box_end(ui);
    }
    vuzar::box_end(ui);
}

void build_arrow(vuzar::ui_t& ui, vuzar::id_t id, vuzar::font_t* font) {
    vuzar::box_decl_t decl;
    decl.width = vuzar::boxel_fixed(16 * vuzar::ui_scale());
    decl.height = vuzar::boxel_fixed(30 * vuzar::ui_scale());
    decl.align_x = decl.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, id, decl);
    vuzar::text_decl_t text = vuzar::one_line_text(font);
    text.style.tone = vuzar::text_tone_t::DIM;
    vuzar::text_build(ui, vuzar::id_mix(id, 1), "→", text);
    vuzar::box_end(ui);
}

}  // namespace vornel
