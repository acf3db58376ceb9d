// Column types in the table dialog: the engine's type choices for the picker, what a pick writes
// into the row (the name with its parameters' defaults), the type a row shows when none is written
// (following references at most TYPE_DEPTH deep), and the note on a saved column whose type will
// change to fit the key it points at.
#include "app/tabs.h"
#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "panes/schema_tab/refresh.h"
#include "panes/table_dialog/table_dialog.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/search_picker.h"
#include "zevod/dialect_types.h"
#include "zevod/engine.h"
#include "zevod/schema_check.h"
#include "zevod/schema_match.h"

namespace vornel {

namespace {

//  kind  parameters          hint shown   written on a pick
//  0     none                -            -
//  1     a length            (n)          (32)
//  2     a precision         (p)          -
//  3     precision, scale    (p,s)        (10,2)
//  4     a list of values    ('a','b')    ('a','b')
constexpr std::string_view KIND_HINTS[] = {"", "(n)", "(p)", "(p,s)", "('a','b')"};
constexpr std::string_view KIND_PARAMETERS[] = {"", "(32)", "", "(10,2)", "('a','b')"};

uint8_t choice_kind(zevod::engine_t engine, std::string_view name) {
    for (const zevod::type_choice_t& c : zevod::ENGINES[engine].type_choices)
        if (c.name == name) return c.arguments;
    return 0;
}

// A reference row pointing at one pair's target column, with nothing else in it.
column_form_t pair_row(const foreign_key_form_t& key, int64_t pair) {
    column_form_t row;
    row.references_self = key.targets_self;
    row.referenced_table = key.target_table;
    row.referenced_column = combined_column_name(key.target_columns.at(pair));
    return row;
}

}  // namespace

// =============================================================================================
// Choices and picks
// =============================================================================================

std::vector<form_type_choice_t> tab_column_type_choices(const tab_t& tab) {
    if (tab_engine_state(&tab) != tab_engine_state_t::KNOWN) return {};
    const zevod::engine_t engine = tab_engine(tab);
    std::vector<form_type_choice_t> out;
    for (zevod::column_type_choice_t& c : zevod::column_type_choices(engine, tab_server_version(tab))) {
        form_type_choice_t choice;
        choice.kind = choice_kind(engine, c.name);
        choice.written = std::move(c.written);
        // The engine writes a bare word of a type with parameters with their defaults
        // (VARCHAR(128)); the list shows the word with the hint of what goes in instead.
        if (choice.kind != 0 && !choice.written.empty() && choice.written.back() == ')') {
            const size_t open = choice.written.find('(');
            if (open != std::string::npos) choice.written.resize(open);
        }
        choice.name = std::move(c.name);
        out.push_back(std::move(choice));
    }
    return out;
}

std::string_view type_kind_hint(uint8_t kind) {
    return kind < 5 ? KIND_HINTS[kind] : std::string_view();
}
std::string_view type_kind_parameters(uint8_t kind) {
    return kind < 5 ? KIND_PARAMETERS[kind] : std::string_view();
}

vuzar::search_picker_item_t type_picker_item(const form_type_choice_t& choice) {
    vuzar::search_picker_item_t item;
    item.text = choice.written.find('(') != std::string::npos
                    ? choice.written
                    : base::message("%1%2", choice.written, type_kind_hint(choice.kind));
    return item;
}

void build_type_picker(vuzar::ui_t& ui, const tab_t& tab, const column_form_t& row, int64_t position,
                       std::string_view shown_default, vuzar::font_t* font, bool enabled) {
    const vuzar::id_t id = table_dialog_row_id(row.id, table_dialog_part::TYPE);
    std::vector<vuzar::search_picker_item_t> items;
    if (vuzar::p_search_picker_open(ui, id))
        for (const form_type_choice_t& choice : tab_column_type_choices(tab)) items.push_back(type_picker_item(choice));
    const float scale = vuzar::ui_scale();
    vuzar::search_picker(ui, id, row.type, items, enabled, shown_default, "Use “%”", true, "No such type", false, font,
                         vuzar::boxel_fixed(130 * scale), 30, base::message("col/%/type", position));
}

void pick_column_type(column_form_t& row, std::span<const form_type_choice_t> choices, int64_t index,
                      std::string_view text) {
    if (index < 0) {
        row.type = text;
        return;
    }
    // The picker reports the item's shown text; its index names the choice, whose word is stored.
    if (index >= (int64_t)choices.size()) return;
    const form_type_choice_t& choice = choices[index];
    row.type = choice.name;
    if (choice.written.find('(') == std::string::npos) row.type += type_kind_parameters(choice.kind);
}

void pick_column_type(column_form_t& row, const tab_t& tab, int64_t index, std::string_view text) {
    pick_column_type(row, tab_column_type_choices(tab), index, text);
}

// =============================================================================================
// Default and fitted types
// =============================================================================================

std::string default_form_type(const column_form_t& row, std::span<const column_form_t> rows,
                              const zevod::schema_t& schema, int64_t depth) {
    if (zevod::p_is_id_column(trimmed(row.name))) return "int";
    if (depth < TYPE_DEPTH)
        for (const foreign_key_form_t& key : table_form.foreign_keys)
            for (size_t j = 0; j < key.columns.size(); j++) {
                if (key.columns[j] != row.id || j >= key.target_columns.size()) continue;
                std::string type = pair_type(key, (int64_t)j, schema, depth + 1).type;
                if (!type.empty()) return type;
            }
    if (!row.referenced_table.empty() || row.references_self) {
        std::string type = depth < TYPE_DEPTH ? reference_type(row, rows, schema, depth).type : std::string();
        return type.empty() ? "int" : type;
    }
    if (!row.implied_type.empty()) return row.implied_type;
    return "vc";
}

reference_type_t reference_type(const column_form_t& row, std::span<const column_form_t> rows,
                                const zevod::schema_t& schema, int64_t depth) {
    if (row.references_self) {
        std::string target = row.referenced_column.empty() ? own_key_column(rows) : row.referenced_column;
        if (target.empty()) return {};
        std::string label(trimmed(table_form.name));
        if (label.empty()) label = "this table";
        for (const column_form_t& r : rows)
            if (trimmed(r.name) == target) {
                std::string type(trimmed(r.type));
                if (type.empty()) type = default_form_type(r, rows, schema, depth + 1);
                return {std::move(type), std::move(label), std::move(target)};
            }
        return {};
    }
    const int64_t t = zevod::p_find_schema_table(schema, row.referenced_table);
    if (t < 0) return {};
    const zevod::schema_table_t& table = schema.tables[t];
    int64_t c = -1;
    if (!row.referenced_column.empty())
        c = zevod::p_find_schema_column(table, row.referenced_column, schema.name_case);
    else if (table.primary_key_columns.size() == 1)
        c = table.primary_key_columns[0];
    if (c < 0) return {};
    return {table.columns[c].resolved_type, table.name, table.columns[c].name};
}

reference_type_t pair_type(const foreign_key_form_t& key, int64_t pair, const zevod::schema_t& schema, int64_t depth) {
    return reference_type(pair_row(key, pair), table_form.columns, schema, depth);
}

std::string own_key_column(std::span<const column_form_t> rows) {
    for (const combined_form_t& row : table_form.combined) {
        if (row.kind != combined_kind_t::PRIMARY) continue;
        if (row.columns.size() == 1) return std::string(combined_column_name(row.columns[0]));
        if (row.columns.size() > 1) return {};
        break;
    }
    const column_form_t* flagged = nullptr;
    int64_t count = 0;
    for (const column_form_t& r : rows)
        if (r.primary_key && !trimmed(r.name).empty()) {
            flagged = &r;
            count++;
        }
    if (count == 1) return std::string(trimmed(flagged->name));
    if (count > 1) return {};
    for (const column_form_t& r : rows)
        if (zevod::p_implicit_key_column(trimmed(r.name), r.nullable, false)) return std::string(trimmed(r.name));
    return {};
}

std::string fitted_type_note(const tab_t& tab, const column_form_t& row, const zevod::schema_t& schema) {
    if (row.original_name.empty() || table_form.original_name.empty()) return {};
    if (tab_engine_state(&tab) != tab_engine_state_t::KNOWN) return {};
    const schema_tab_t* state = find_schema_tab(tab.id);
    if (!state) return {};
    auto [table_name, column_name] =
        p_original_column_name(state->renames, table_form.original_name, row.original_name);
    const zevod::schema_t& saved = state->saved_schema;
    const int64_t t = zevod::p_find_schema_table(saved, table_name);
    if (t < 0) return {};
    const int64_t c = zevod::p_find_schema_column(saved.tables[t], column_name, saved.name_case);
    if (c < 0) return {};
    const std::string& saved_type = saved.tables[t].columns[c].resolved_type;

    reference_type_t target;
    bool found = false;
    for (const foreign_key_form_t& key : table_form.foreign_keys)
        for (size_t j = 0; j < key.columns.size() && j < key.target_columns.size(); j++)
            if (key.columns[j] == row.id) {
                target = pair_type(key, (int64_t)j, schema, 0);
                found = true;
            }
    if (!found && (!row.referenced_table.empty() || row.references_self))
        target = reference_type(row, table_form.columns, schema, 0);

    std::string new_type(trimmed(row.type));
    if (new_type.empty()) new_type = default_form_type(row, table_form.columns, schema, 0);
    const zevod::engine_t engine = tab_engine(tab);
    if (target.type.empty() || zevod::same_column_type(engine, new_type, saved_type) ||
        !zevod::same_column_type(engine, new_type, target.type))
        return {};
    return retype_text(trimmed(row.name), saved_type, new_type, target.table_label, target.column);
}

std::string required_column_note(const tab_t& tab, const column_form_t& row) {
    if (table_form.original_name.empty() || row.nullable || row.computed) return {};
    if (tab_engine_state(&tab) != tab_engine_state_t::KNOWN) return {};
    // MariaDB and MySQL give the rows there the type's implicit value.
    if (zevod::ENGINES[tab_engine(tab)].protocol == zevod::protocol_t::MARIADB) return {};
    const schema_tab_t* state = find_schema_tab(tab.id);
    if (!state) return {};
    std::string_view name = trimmed(row.name);
    auto [table_name, column_name] =
        p_original_column_name(state->renames, table_form.original_name,
                               row.original_name.empty() ? name : std::string_view(row.original_name));
    const zevod::schema_t& saved = state->saved_schema;
    const int64_t t = zevod::p_find_schema_table(saved, table_name);
    if (t < 0 || zevod::p_find_schema_column(saved.tables[t], column_name, saved.name_case) >= 0) return {};
    // An id key numbers the rows itself.
    if (zevod::p_is_id_column(name) && (row.primary_key || own_key_column(table_form.columns) == name)) return {};
    return "Needs a default value, or the table must be empty";
}

std::string column_row_note(const tab_t& tab, const column_form_t& row, const zevod::schema_t& schema) {
    std::string note = fitted_type_note(tab, row, schema);
    return note.empty() ? required_column_note(tab, row) : note;
}

std::string table_dialog_type_note(const tab_t& tab, int64_t position, const zevod::schema_t& schema) {
    base::fatal_if(position < 0 || position >= (int64_t)table_form.columns.size(),
                   "A column row position is out of range");
    return column_row_note(tab, table_form.columns[position], schema);
}

std::string table_dialog_default_type(int64_t position, const zevod::schema_t& schema) {
    base::fatal_if(position < 0 || position >= (int64_t)table_form.columns.size(),
                   "A column row position is out of range");
    return default_form_type(table_form.columns[position], table_form.columns, schema, 0);
}

}  // namespace vornel
