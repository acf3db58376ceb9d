// The table dialog's input: once a frame, before the build, the reports of the last frame's
// controls become edits of the form, in a fixed order; then the dialog is saved, deleted, kept
// or closed. Rows are found by the ids their controls took from the rows' serials, so a report
// reaches its row even after an earlier step moved or removed rows.
#include "vuzar/input/input.h"

#include <utility>

#include "base/utf8.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/table_dialog/references.h"
#include "panes/table_dialog/table_dialog.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/plain_dialogs.h"

namespace vornel {

namespace {

namespace part = table_dialog_part;

const vuzar::report_t* picked(vuzar::ui_t& ui, vuzar::id_t id) {
    return vuzar::p_report(ui.input, id, vuzar::report_code::PICKED);
}

bool clicked(vuzar::ui_t& ui, int64_t serial, int64_t control) {
    return vuzar::p_clicked(ui.input, table_dialog_row_id(serial, control));
}

// The field's text is the row's name; only a change is copied.
void take_name(std::string& name, const vuzar::edit_t& edit) {
    if (edit.bytes != name) name = edit.bytes;
}

// A column keeps the bytes the server holds: while its field holds the escaped form it shows for
// a name that isn't UTF-8 (form.cpp), the name is still those bytes, never the escape's text.
void take_column_name(column_form_t& row) {
    std::string shown = row.original_name;
    if (base::utf8_escape_invalid(shown) && row.name_edit.bytes == shown) {
        row.name = row.original_name;
        return;
    }
    take_name(row.name, row.name_edit);
}

// What the column rows asked for this frame; the last row in row order wins.
struct column_reports_t {
    bool save = false;
    bool add = false;
    int64_t key_click = -1;
    int64_t move = -1;
    int64_t offset = 0;
    int64_t remove = -1;
};

void read_column_rows(vuzar::ui_t& ui, tab_t& tab, column_reports_t& out) {
    for (int64_t i = 0; i < (int64_t)table_form.columns.size(); i++) {
        const int64_t id = table_form.columns[(size_t)i].id;
        take_column_name(table_form.columns[(size_t)i]);
        if (vuzar::p_submitted(ui.input, table_dialog_row_id(id, part::NAME))) {
            const bool last = i == (int64_t)table_form.columns.size() - 1;
            if (last && !trimmed(table_form.columns[(size_t)i].name).empty())
                out.add = true;
            else
                out.save = true;
        }
        if (const vuzar::report_t* pick = picked(ui, table_dialog_row_id(id, part::TYPE)))
            pick_column_type(table_form.columns[(size_t)i], tab, pick->value, pick->text);
        // A key column is never nullable, whichever way it became one.
        column_form_t& row = table_form.columns[(size_t)i];
        if (row.primary_key || in_combined_key(row.id)) row.nullable = false;
        if (const vuzar::report_t* pick = picked(ui, table_dialog_row_id(id, part::REFERENCE)))
            pick_column_reference(tab, i, pick->value);
        column_form_t& now = table_form.columns[(size_t)i];
        if (clicked(ui, id, part::PK)) out.key_click = i;
        if (clicked(ui, id, part::UNIQUE) && now.unique) now.index = false;
        if (clicked(ui, id, part::UP)) {
            out.move = i;
            out.offset = -1;
        }
        if (clicked(ui, id, part::DOWN)) {
            out.move = i;
            out.offset = 1;
        }
        if (clicked(ui, id, part::REMOVE)) out.remove = i;
    }
}

void read_combined_rows(vuzar::ui_t& ui) {
    int64_t remove = -1;
    int64_t to_foreign_key = -1;
    for (int64_t r = 0; r < (int64_t)table_form.combined.size(); r++) {
        const int64_t id = table_form.combined[(size_t)r].id;
        if (const vuzar::report_t* pick = picked(ui, table_dialog_row_id(id, part::KIND))) {
            if (pick->value == 3)
                to_foreign_key = r;
            else
                pick_combined_kind(r, pick->value);
        }
        if (const vuzar::report_t* pick = picked(ui, table_dialog_row_id(id, part::ADD)))
            pick_combined_column(r, pick->value);
        int64_t taken = -1;
        const std::vector<picked_column_t>& picks = table_form.combined[(size_t)r].columns;
        for (size_t p = 0; p < picks.size(); p++)
            if (vuzar::p_clicked(ui.input, table_dialog_row_id(picks[p].id, part::TAG))) taken = (int64_t)p;
        if (taken >= 0) take_combined_column(r, taken);
        if (clicked(ui, id, part::REMOVE)) remove = r;
    }
    if (remove >= 0)
        table_form.combined.erase(table_form.combined.begin() + (ptrdiff_t)remove);
    else if (to_foreign_key >= 0)
        pick_combined_kind(to_foreign_key, 3);
}

void read_foreign_key_rows(vuzar::ui_t& ui) {
    int64_t remove = -1;
    int64_t rekind = -1;
    int64_t kind = -1;
    for (int64_t f = 0; f < (int64_t)table_form.foreign_keys.size(); f++) {
        const int64_t id = table_form.foreign_keys[(size_t)f].id;
        if (const vuzar::report_t* pick = picked(ui, table_dialog_row_id(id, part::KIND)); pick && pick->value != 3) {
            rekind = f;
            kind = pick->value;
        }
        if (clicked(ui, id, part::REMOVE)) remove = f;
        if (const vuzar::report_t* pick = picked(ui, table_dialog_row_id(id, part::TARGET))) {
            pick_foreign_key_target(f, pick->value);
            continue;
        }
        for (int64_t j = 0; j < (int64_t)table_form.foreign_keys[(size_t)f].columns.size(); j++)
            if (const vuzar::report_t* pick =
                    picked(ui, vuzar::id_mix(table_dialog_row_id(id, part::PAIR + j), FOREIGN_KEY_PAIR_PICKER)))
                pick_foreign_key_column(f, j, pick->value);
    }
    if (remove >= 0)
        remove_foreign_key(remove);
    else if (rekind >= 0)
        pick_foreign_key_kind(rekind, kind);
}

void cancel(vuzar::ui_t& ui) {
    close_table_dialog(ui);
}

// The typed SQL was undone: the form is rebuilt from the restored model, or the dialog closes
// when that model has no such table (a new table never has one).
void undo_typed_sql(vuzar::ui_t& ui, tab_t& tab) {
    const std::string name = table_form.original_name;
    undo_sql_edits(tab);
    const zevod::schema_t& schema = tab_schema(tab.id);
    const int64_t found = name.empty() ? -1 : zevod::p_find_schema_table(schema, name);
    if (found >= 0 && fill_table_form(tab, schema, schema.tables[(size_t)found].name, false, 0, 0))
        vuzar::dialog_open(ui, table_dialog_id(), table_dialog, 0);
    else
        cancel(ui);
}

}  // namespace

void switch_table_dialog_tab(table_dialog_tab_t tab) {
    table_form.tab = tab;
    if (tab == table_dialog_tab_t::COLUMNS) fold_single_rows(true);
}

void update_table_dialog(vuzar::ui_t& ui, tab_t& tab) {
    if (table_form.tab_id != tab.id) return;
    if (!vuzar::p_dialog_open(ui, table_dialog_id())) return;

    if (vuzar::p_clicked(ui.input, sql_edited_part_id(table_dialog_fixed_id("edited"), SQL_EDITED_UNDO))) {
        undo_typed_sql(ui, tab);
        return;
    }

    take_name(table_form.name, table_form.name_edit);
    column_reports_t columns;
    columns.save = vuzar::p_submitted(ui.input, table_name_field_id());

    if (const vuzar::report_t* pick = picked(ui, table_dialog_fixed_id("tabs")))
        if (pick->value == 0 || pick->value == 1) switch_table_dialog_tab((table_dialog_tab_t)pick->value);

    read_column_rows(ui, tab, columns);
    if (columns.key_click >= 0) toggle_column_key(columns.key_click);
    if (vuzar::p_clicked(ui.input, table_dialog_fixed_id("add_column"))) columns.add = true;
    if (columns.move >= 0) {
        const int64_t to = columns.move + columns.offset;
        if (to >= 0 && to < (int64_t)table_form.columns.size())
            std::swap(table_form.columns[(size_t)columns.move], table_form.columns[(size_t)to]);
    }
    if (columns.remove >= 0) remove_column_form(columns.remove);

    read_combined_rows(ui);
    read_foreign_key_rows(ui);

    if (vuzar::p_clicked(ui.input, table_dialog_fixed_id("add_combined"))) {
        const int64_t added = add_combined_row(combined_kind_t::INDEX);
        vuzar::focus(ui, table_dialog_row_id(table_form.combined[(size_t)added].id, part::KIND), false);
    }
    if (columns.add) {
        const column_form_t& added = add_column_form(table_form, "");
        vuzar::focus(ui, table_dialog_row_id(added.id, part::NAME), false);
    }

    bool cancelled = false;
    if (const vuzar::report_t* pick = picked(ui, table_dialog_fixed_id("footer"))) {
        if (pick->value == 0) {
            columns.save = true;
        } else if (pick->value == 2 && !table_form.original_name.empty()) {
            if (table_form.confirm_delete) {
                delete_table(ui, tab);
                return;
            }
            table_form.confirm_delete = true;
        } else if (pick->value == 1) {
            cancelled = true;
        }
    }
    if (!cancelled && vuzar::p_report(ui.input, table_dialog_id(), vuzar::report_code::CLOSED)) cancelled = true;
    if (cancelled) {
        cancel(ui);
        return;
    }
    if (columns.save) save_table_form(ui, tab);
}

// =============================================================================================
// The schema tab's seams
// =============================================================================================

void use_table_dialog() {
    schema_table_dialog_hooks.open = [](vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema,
                                        std::string_view table_name, bool placed, float x,
                                        float y) { open_table_dialog(ui, tab, schema, table_name, placed, x, y); };
    schema_table_dialog_hooks.update = [](vuzar::ui_t& ui, tab_t& tab) { update_table_dialog(ui, tab); };
    schema_table_dialog_hooks.build = [](vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema) {
        build_table_dialog(ui, tab, schema);
    };
}

}  // namespace vornel
