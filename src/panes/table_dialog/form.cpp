// The table form: filling it from a table of the schema tab's model (or with starter rows for a
// new table) when the dialog opens, emptying it when it closes, the row operations the other
// parts share, and folding one-column Combined rows into column flags.
#include <algorithm>

#include "app/queries.h"
#include "base/ascii.h"
#include "base/fatal.h"
#include "base/utf8.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "panes/table_dialog/table_dialog.h"
#include "vuzar/widgets/plain_dialogs.h"

namespace vornel {

table_form_t table_form;
vuzar::dialog_t table_dialog;

vuzar::id_t table_dialog_id() {
    return vuzar::p_id("tabledialog");
}
vuzar::id_t table_name_field_id() {
    return vuzar::p_id("tabledialog/name");
}

// Under a base of their own: under the dialog's id, serial 0 would meet the dialog's own parts.
vuzar::id_t table_dialog_row_id(int64_t serial, int64_t part) {
    return vuzar::id_mix(vuzar::id_mix(vuzar::p_id("tabledialog/rows"), serial), part);
}

std::string_view trimmed(std::string_view text) {
    return base::trim_blanks(text);
}

zevod::schema_t& form_schema() {
    return tab_schema(table_form.tab_id);
}

column_form_t* find_column_form(int64_t id) {
    for (column_form_t& row : table_form.columns)
        if (row.id == id) return &row;
    return nullptr;
}

int64_t column_form_position(int64_t id) {
    for (size_t i = 0; i < table_form.columns.size(); i++)
        if (table_form.columns[i].id == id) return (int64_t)i;
    return -1;
}

// =============================================================================================
// Opening and closing
// =============================================================================================

namespace {

// Step 2 of opening: the tab's tables must be there and settled, and a new table may not be
// made while the ALTER view holds typed SQL (saving it would overwrite the typing).
bool may_open(const tab_t& tab, const schema_tab_t& state, bool new_table) {
    if (!tab.seeded || query_running(tab.id) || state.waiting_for_tables_version >= 0) return false;
    if (new_table && schema_sql_typed(tab, state)) return false;
    return true;
}

void fill_existing(tab_t& tab, const zevod::schema_t& schema, const zevod::schema_table_t& table) {
    table_form_t& form = table_form;
    form.original_name = table.name;
    form.name = table.name;
    const bool known = tab_engine_state(&tab) == tab_engine_state_t::KNOWN;

    std::vector<std::string> key_names = table.primary_key_names;
    if (key_names.empty())
        for (const zevod::schema_column_t& c : table.columns)
            if (c.explicit_primary_key) key_names.push_back(c.name);

    for (const zevod::schema_column_t& c : table.columns) {
        column_form_t& row = add_column_form(form, c.name);
        row.type = c.written_type;
        if (c.written_type.empty()) row.implied_type = c.resolved_type;
        row.nullable = c.nullable;
        row.unique = c.unique;
        if (!c.referenced_table.empty()) {
            row.references_self = zevod::p_same_table_name(schema.name_case, c.referenced_table, table.name);
            if (!row.references_self) row.referenced_table = c.referenced_table;
        }
        row.referenced_column = c.referenced_column;
        row.on_delete = c.on_delete;
        row.on_update = c.on_update;
        row.original_name = c.name;
        if (known)
            if (const zevod::column_t* live = live_column(tab, table, c))
                row.computed = zevod::p_is_computed_column(tab_engine(tab), *live);
    }

    if (!key_names.empty())
        add_combined_form(form, table, schema.name_case, key_names, combined_kind_t::PRIMARY, table.primary_key_line);
    for (const zevod::schema_unique_key_t& key : table.unique_keys)
        add_combined_form(form, table, schema.name_case, key.names, combined_kind_t::UNIQUE, key.line);
    for (const zevod::schema_unique_key_t& key : table.indexes)
        add_combined_form(form, table, schema.name_case, key.names, combined_kind_t::INDEX, key.line);

    // Keys over one column stay on their column rows; the resolver has matched the columns, so
    // the rows of the key's columns are the form's rows at the same positions.
    for (const zevod::schema_foreign_key_t& key : table.foreign_keys) {
        if (key.columns.size() < 2) continue;
        const zevod::schema_table_t& target = schema.tables.at(key.target_table);
        foreign_key_form_t fk;
        fk.id = form.next_id++;
        fk.targets_self = &target == &table;
        if (!fk.targets_self) fk.target_table = target.name;
        for (int64_t t : key.target_columns) {
            picked_column_t pick;
            if (fk.targets_self)
                pick.column = form.columns.at(t).id;
            else
                pick.name = target.columns.at(t).name;
            fk.target_columns.push_back(std::move(pick));
        }
        for (int64_t c : key.columns) {
            fk.columns.push_back(form.columns.at(c).id);
            take_reference(form.columns.at(c));
        }
        fk.on_delete = key.on_delete;
        fk.on_update = key.on_update;
        form.foreign_keys.push_back(std::move(fk));
    }
    fold_single_rows(false);
}

}  // namespace

bool fill_table_form(tab_t& tab, const zevod::schema_t& schema, std::string_view table_name, bool placed, float x,
                     float y) {
    const schema_tab_t& state = schema_tab_state(tab.id);
    const int64_t found = table_name.empty() ? -1 : zevod::p_find_schema_table(schema, table_name);
    if (!may_open(tab, state, table_name.empty())) return false;

    clear_table_form(table_form);
    table_form.tab_id = tab.id;
    table_form.placed = placed;
    table_form.x = x;
    table_form.y = y;
    if (found < 0) {
        add_column_form(table_form, "Id");
        add_column_form(table_form, "");
    } else {
        fill_existing(tab, schema, schema.tables[found]);
    }
    vuzar::edit_set_text(table_form.name_edit, table_form.name);
    return true;
}

void open_table_dialog(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, std::string_view table_name,
                       bool placed, float x, float y) {
    if (!fill_table_form(tab, schema, table_name, placed, x, y)) return;
    const bool new_table = table_form.original_name.empty();
    vuzar::dialog_open(ui, table_dialog_id(), table_dialog, new_table ? table_name_field_id() : 0);
}

void close_table_dialog(vuzar::ui_t& ui) {
    vuzar::plain_dialog_close(ui, table_dialog_id());
    clear_table_form(table_form);
}

void clear_table_form(table_form_t& form) {
    form = table_form_t{};
}

// =============================================================================================
// Rows
// =============================================================================================

column_form_t& add_column_form(table_form_t& form, std::string_view name) {
    column_form_t& row = form.columns.emplace_back();
    row.id = form.next_id++;
    row.name = name;
    // A name that isn't UTF-8 (as the server holds it) is shown escaped; input.cpp keeps its bytes.
    std::string shown(name);
    base::utf8_escape_invalid(shown);
    vuzar::edit_set_text(row.name_edit, shown);
    return row;
}

void add_combined_form(table_form_t& form, const zevod::schema_table_t& table, zevod::name_case_t name_case,
                       std::span<const std::string> names, combined_kind_t kind, int64_t line) {
    combined_form_t row;
    row.id = form.next_id++;
    row.kind = kind;
    row.line = line;
    for (const std::string& name : names) {
        picked_column_t pick;
        pick.id = form.next_id++;
        const int64_t i = zevod::p_find_schema_column(table, name, name_case);
        // The form's column rows are in model order while opening.
        if (i >= 0 && i < (int64_t)form.columns.size())
            pick.column = form.columns[i].id;
        else
            pick.name = name;
        row.columns.push_back(std::move(pick));
    }
    form.combined.push_back(std::move(row));
}

int64_t add_combined_row(combined_kind_t kind) {
    combined_form_t row;
    row.id = table_form.next_id++;
    row.kind = kind;
    row.added = true;
    table_form.combined.push_back(std::move(row));
    return (int64_t)table_form.combined.size() - 1;
}

int64_t add_foreign_key() {
    foreign_key_form_t key;
    key.id = table_form.next_id++;
    table_form.foreign_keys.push_back(std::move(key));
    return (int64_t)table_form.foreign_keys.size() - 1;
}

std::string_view combined_column_name(const picked_column_t& pick) {
    if (pick.column < 0) return pick.name;
    const column_form_t* row = find_column_form(pick.column);
    return row ? trimmed(row->name) : std::string_view();
}

bool writes_key() {
    for (const column_form_t& row : table_form.columns)
        if (row.primary_key && !trimmed(row.name).empty()) return true;
    for (const combined_form_t& row : table_form.combined)
        if (row.kind == combined_kind_t::PRIMARY) return !row.columns.empty();
    return false;
}

bool keyed_by_name(const column_form_t& row, bool key_written) {
    if (zevod::p_implicit_key_column(trimmed(row.name), row.nullable, key_written)) return true;
    return !row.original_name.empty() && zevod::p_implicit_key_column(row.original_name, row.nullable, key_written);
}

void take_reference(column_form_t& row) {
    row.referenced_table.clear();
    row.referenced_column.clear();
    row.references_self = false;
}

const zevod::column_t* live_column(const tab_t& tab, const zevod::schema_table_t& table,
                                   const zevod::schema_column_t& column) {
    const schema_tab_t* state = find_schema_tab(tab.id);
    if (!state) return nullptr;
    auto [table_name, column_name] = p_original_column_name(state->renames, table.name, column.name);
    for (const zevod::table_t& live : live_tables(tab)) {
        if (live.name != table_name) continue;
        for (const zevod::column_t& c : live.columns)
            if (c.name == column_name) return &c;
        return nullptr;
    }
    return nullptr;
}

void fold_single_rows(bool models_only) {
    std::vector<combined_form_t>& rows = table_form.combined;
    for (size_t i = 0; i < rows.size();) {
        const combined_form_t& row = rows[i];
        int64_t named_count = 0;
        int64_t column = -1;
        for (const picked_column_t& pick : row.columns)
            if (!combined_column_name(pick).empty()) {
                named_count++;
                column = pick.column;
            }
        bool folds = !row.columns.empty() && named_count == 1;
        if (models_only && (row.columns.size() != 1 || row.added)) folds = false;
        column_form_t* target = folds && column >= 0 ? find_column_form(column) : nullptr;
        if (!target) {
            i++;
            continue;
        }
        switch (row.kind) {
            case combined_kind_t::PRIMARY:
                target->primary_key = true;
                break;
            case combined_kind_t::UNIQUE:
                target->unique = true;
                break;
            case combined_kind_t::INDEX:
                target->index = true;
                break;
        }
        rows.erase(rows.begin() + (ptrdiff_t)i);
    }
}

}  // namespace vornel
