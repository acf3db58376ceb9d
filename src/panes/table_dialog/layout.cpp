// The table dialog on screen: the title, the lock line while typed SQL holds the tab, the name
// field, the Columns and Combined tabs with their rows, the hints under the body and the footer.
// Every control only reports under its id; input.cpp answers the reports in the next frame.
#include <string>
#include <vector>

#include "app/key_hues.h"
#include "app/settings.h"
#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/shared/theme.h"
#include "panes/table_dialog/references.h"
#include "panes/table_dialog/table_dialog.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/tabs.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/toggles.h"
#include "vuzar/widgets/tooltips.h"

namespace vornel {

vuzar::id_t table_dialog_fixed_id(std::string_view part) {
    return vuzar::p_id(base::message("tabledialog/%", part));
}

namespace {

namespace part = table_dialog_part;

constexpr float TIP_WIDTH = 320;

// The covered UNIQUE and INDEX toggles show ticked without touching the row; they are disabled,
// so nothing ever flips these.
bool covered_on[2];

// What the Columns tab derives once a frame.
struct columns_frame_t {
    std::vector<table_hues_t> hues;
    std::vector<reference_choice_t> choices;
    float key_hue = -1.0f;
    bool key_written = false;
    bool orders = false;
};

// A Combined row added in the dialog over exactly this one column.
bool single_row_over(int64_t column_id, combined_kind_t kind) {
    for (const combined_form_t& row : table_form.combined)
        if (row.kind == kind && row.added && row.columns.size() == 1 && row.columns[0].column == column_id) return true;
    return false;
}

void add_text(vuzar::ui_t& ui, vuzar::id_t id, std::string_view text, vuzar::font_t* font, vuzar::color_t color,
              std::string_view name) {
    vuzar::text_decl_t decl;
    decl.font = font;
    decl.fit = vuzar::text_fit_t::LAYOUT;
    decl.options.wrap = vuzar::text_wrap_t::WORDS;
    decl.width = vuzar::boxel_grow();
    decl.style.color = color;
    decl.script_name = name;
    vuzar::text_build(ui, id, text, decl);
}

void row_box(vuzar::ui_t& ui, vuzar::id_t id, float gap, vuzar::boxel_padding_t padding) {
    vuzar::box_decl_t box;
    box.width = vuzar::boxel_grow();
    box.gap = gap;
    box.padding = padding;
    box.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, id, box);
}

void add_button(vuzar::ui_t& ui, std::string_view id, std::string_view text, std::string_view name, bool enabled) {
    row_box(ui, table_dialog_fixed_id(base::message("%_row", id)), 0, {});
    vuzar::button_decl_t decl;
    decl.enabled = enabled;
    decl.icon = "add";
    decl.part_name = name;
    decl.control = vuzar::button_control(false);
    vuzar::button_base(ui, table_dialog_fixed_id(id), text, decl);
    vuzar::box_end(ui);
}

// A column row's name field never narrows below this (units): the rest of the line wraps first.
constexpr float COLUMN_NAME_LEAST = 140;

// One group of a column row's line: its controls stay together when the line wraps.
void group_begin(vuzar::ui_t& ui, vuzar::id_t id, vuzar::boxel_sizing_t width) {
    vuzar::box_decl_t box;
    box.width = width;
    box.gap = 8;
    box.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, id, box);
}

void icon_button(vuzar::ui_t& ui, vuzar::id_t id, std::string_view icon, std::string_view fallback, bool enabled,
                 vuzar::font_t* font, std::string_view name) {
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    vuzar::control_t control = vuzar::button_control(false);
    control.enabled = enabled;
    vuzar::icon_button_base(ui, id, icon, fallback, enabled ? colors.text_dim : colors.text_disabled, false, enabled,
                            false, 30, font, name, control);
}

void build_column_row(vuzar::ui_t& ui, const tab_t& tab, const zevod::schema_t& schema, int64_t i,
                      const columns_frame_t& frame, vuzar::font_t* font, bool locked) {
    column_form_t& row = table_form.columns[(size_t)i];
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    const bool implicit_key = keyed_by_name(row, frame.key_written);
    const bool in_pk_row = in_combined_key(row.id);
    const bool keyed = row.primary_key || implicit_key;
    const bool unique_over = single_row_over(row.id, combined_kind_t::UNIQUE);
    const bool index_over = single_row_over(row.id, combined_kind_t::INDEX);
    const bool unique_shown = unique_over || row.unique;
    const float hue = keyed || in_pk_row ? frame.key_hue : -1.0f;
    const vuzar::color_t key_ink = hue == -1.0f ? vuzar::color_t{0, 0, 0, -1} : key_color(hue);

    vuzar::box_decl_t outer;
    outer.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    outer.width = vuzar::boxel_grow();
    outer.gap = 4;
    vuzar::box_begin(ui, table_dialog_row_id(row.id, part::BOX), outer);
    // The line wraps in three groups (name and type, the four flags, the reference and the row's
    // buttons) when the dialog is too narrow for one line, so that nothing is cut on the right.
    const vuzar::id_t line = table_dialog_row_id(row.id, part::LINE);
    vuzar::wrap_row_decl_t wrap;
    wrap.width = vuzar::boxel_grow();
    wrap.item_gap = 8;
    wrap.line_gap = 4;
    wrap.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::wrap_row_begin(ui, line, wrap);
    group_begin(ui, vuzar::id_mix(line, 1), vuzar::boxel_grow());

    vuzar::text_field_base(ui, vuzar::TEXT_FIELD_KIND, table_dialog_row_id(row.id, part::NAME), row.name_edit, false,
                           {}, font, {}, !locked, 0, "Column name",
                           vuzar::boxel_grow(COLUMN_NAME_LEAST * vuzar::ui_scale()), 30, {}, {}, false, -1, false,
                           false, true, key_ink, false, {}, false, base::message("col/%/name", i),
                           vuzar::text_field_control(), false, {}, {});

    const std::string default_type = default_form_type(row, table_form.columns, schema, 0);
    build_type_picker(ui, tab, row, i, default_type, font, !locked && !row.computed);
    vuzar::box_end(ui);
    group_begin(ui, vuzar::id_mix(line, 2), vuzar::boxel_fit());

    row.primary_key_shown = in_pk_row || keyed;
    const vuzar::id_t pk = table_dialog_row_id(row.id, part::PK);
    const std::vector<vuzar::text_run_t> pk_runs = key_runs("PK", hue, 0);
    vuzar::toggle(ui, pk, "PK", &row.primary_key_shown, !implicit_key && !locked, font, true,
                  base::message("col/%/pk", i), pk_runs);
    if (in_pk_row && !locked) vuzar::tooltip(ui, pk, "In the PK row on Combined: untick to take it out", TIP_WIDTH);

    vuzar::toggle(ui, table_dialog_row_id(row.id, part::NULLABLE), "NULL", &row.nullable,
                  !in_pk_row && !keyed && !row.computed && !locked, font, true, base::message("col/%/null", i));

    const vuzar::id_t unique = table_dialog_row_id(row.id, part::UNIQUE);
    covered_on[0] = true;
    vuzar::toggle(ui, unique, "UNIQUE", unique_over ? &covered_on[0] : &row.unique, !unique_over && !locked, font, true,
                  base::message("col/%/unique", i));
    if (unique_over) vuzar::tooltip(ui, unique, "A UNIQUE row on Combined is over it: change it there", TIP_WIDTH);

    const vuzar::id_t index = table_dialog_row_id(row.id, part::INDEX);
    covered_on[1] = true;
    vuzar::toggle(ui, index, "INDEX", index_over ? &covered_on[1] : &row.index,
                  !index_over && !locked && !keyed && !unique_shown, font, true, base::message("col/%/index", i));
    if (index_over)
        vuzar::tooltip(ui, index, "An INDEX row on Combined is over it: change it there", TIP_WIDTH);
    else if (keyed || unique_shown)
        vuzar::tooltip(ui, index,
                       base::message("Indexed already, as %", unique_shown ? "a unique column" : "the primary key"),
                       TIP_WIDTH);

    vuzar::box_end(ui);
    group_begin(ui, vuzar::id_mix(line, 3), vuzar::boxel_fit());

    const foreign_key_pair_t pair = foreign_key_pair(row.id);
    if (pair.found) {
        build_reference_picker(ui, row, i, frame.choices, schema.name_case, font, pair.targets_self, pair.target_table,
                               pair.target_column, false);
        vuzar::tooltip(ui, table_dialog_row_id(row.id, part::REFERENCE),
                       "In a foreign key over several columns: change it on Combined", TIP_WIDTH);
    } else {
        build_reference_picker(ui, row, i, frame.choices, schema.name_case, font, row.references_self,
                               row.referenced_table, row.referenced_column, !locked);
    }

    if (frame.orders) {
        const int64_t last = (int64_t)table_form.columns.size() - 1;
        icon_button(ui, table_dialog_row_id(row.id, part::UP), "arrow-up", "↑", !locked && i > 0, font,
                    base::message("col/%/up", i));
        icon_button(ui, table_dialog_row_id(row.id, part::DOWN), "arrow-down", "↓", !locked && i < last, font,
                    base::message("col/%/down", i));
    }
    table_dialog_remove_button(ui, row.id, base::message("col/%/remove", i), font, !locked);
    vuzar::box_end(ui);
    vuzar::wrap_row_end(ui);

    const std::string note = column_row_note(tab, row, schema);
    if (!note.empty())
        add_text(ui, table_dialog_row_id(row.id, part::NOTE), note, font, colors.warning,
                 base::message("col/%/note", i));
    vuzar::box_end(ui);
}

void build_columns_tab(vuzar::ui_t& ui, const tab_t& tab, const zevod::schema_t& schema, vuzar::font_t* font,
                       bool locked) {
    columns_frame_t frame;
    frame.hues = key_hues(schema, settings.implicit);
    frame.choices = reference_choices(schema, frame.hues);
    for (const reference_choice_t& choice : frame.choices)
        if (choice.references_self && choice.column.empty()) frame.key_hue = choice.hue;
    frame.key_written = writes_key();
    frame.orders = table_dialog_orders_columns(tab);
    // The row count is read again each time: a row's build changes nothing but its shown key flag.
    for (int64_t i = 0; i < (int64_t)table_form.columns.size(); i++)
        build_column_row(ui, tab, schema, i, frame, font, locked);
    add_button(ui, "add_column", "Add column", "add_column", !locked);
}

void build_combined_tab(vuzar::ui_t& ui, const tab_t& tab, const zevod::schema_t& schema, vuzar::font_t* font,
                        bool locked) {
    for (size_t r = 0; r < table_form.combined.size(); r++)
        build_combined_row(ui, table_form.combined[r], (int64_t)r, font, !locked);
    if (!table_form.foreign_keys.empty()) {
        const std::vector<foreign_key_target_t> targets = foreign_key_targets(schema);
        for (size_t f = 0; f < table_form.foreign_keys.size(); f++)
            build_foreign_key_form(ui, tab, table_form.foreign_keys[f], (int64_t)f, targets, schema, font, !locked);
    }
    add_button(ui, "add_combined", "Add", "add_combined", !locked);
    if (table_form.combined.empty() && table_form.foreign_keys.empty())
        add_text(ui, table_dialog_fixed_id("combined_note"), "Keys, indexes and foreign keys over several columns.",
                 font, vuzar::color_t{}, "combined_note");
}

}  // namespace

std::string table_dialog_key_hint() {
    for (const combined_form_t& row : table_form.combined) {
        if (row.kind != combined_kind_t::PRIMARY) continue;
        if (row.columns.empty()) return {};
        std::string names;
        for (const picked_column_t& pick : row.columns) {
            if (!names.empty()) names += ", ";
            names += combined_column_name(pick);
        }
        return base::message("The primary key is over %: change it on Combined.", names);
    }
    return {};
}

std::string table_dialog_combined_hint() {
    std::string rows;
    for (const combined_form_t& row : table_form.combined) {
        if (row.kind == combined_kind_t::PRIMARY || row.columns.empty()) continue;
        if (!rows.empty()) rows += ", ";
        rows += combined_row_text(row);
    }
    return rows.empty() ? std::string() : base::message("Also on Combined: %.", rows);
}

std::string table_dialog_delete_note(const zevod::schema_t& schema) {
    if (!table_form.confirm_delete) return {};
    const int64_t table = zevod::p_find_schema_table(schema, table_form.original_name);
    return table < 0 ? std::string() : references_into_text(schema, table);
}

bool table_dialog_orders_columns(const tab_t& tab) {
    if (table_form.original_name.empty()) return true;
    if (tab_engine_state(&tab) == tab_engine_state_t::KNOWN && zevod::ENGINES[tab_engine(tab)].reorders_columns)
        return true;
    const schema_tab_t* state = find_schema_tab(tab.id);
    if (state == nullptr) return false;
    const std::string server_name = p_original_table_name(state->renames, table_form.original_name);
    return zevod::p_find_schema_table(state->saved_schema, server_name) < 0;
}

void build_table_dialog(vuzar::ui_t& ui, const tab_t& tab, const zevod::schema_t& schema) {
    if (table_form.tab_id != tab.id) return;
    const std::string title = table_form.original_name.empty()
                                  ? std::string("New table")
                                  : base::message("Edit table %", table_form.original_name);
    vuzar::dialog_options_t options;
    options.width = 1000;
    options.min_height = 560;
    options.max_height = 560;
    options.closable = true;
    options.escape_closes = true;
    options.name = "table_dialog";
    if (!vuzar::dialog_begin(ui, table_dialog_id(), table_dialog, title, options).open) return;

    vuzar::font_t* font = vuzar::font_ui(false);
    const schema_tab_t& state = schema_tab_state(tab.id);
    const bool locked = schema_sql_typed(tab, state);
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();

    if (locked) {
        const vuzar::id_t edited = table_dialog_fixed_id("edited");
        row_box(ui, edited, 8, {20, 20, 14, 0});
        build_sql_edited_parts(ui, tab, state, edited, "table_edited", "table_undo_sql_edits");
        vuzar::box_end(ui);
    }

    row_box(ui, table_dialog_fixed_id("name_row"), 12, {20, 20, 16, 4});
    // A null font is the frame's UI font.
    vuzar::text_decl_t label = vuzar::one_line_text(font);
    vuzar::text_build(ui, table_dialog_fixed_id("name_label"), "Table", label);
    vuzar::text_field_base(ui, vuzar::TEXT_FIELD_KIND, table_name_field_id(), table_form.name_edit, false, {}, font, {},
                           !locked, 0, "TableName", vuzar::boxel_grow(), 0, {}, {}, false, -1, false, false, true,
                           vuzar::color_t{0, 0, 0, -1}, false, {}, false, "table_name", vuzar::text_field_control(),
                           false, {}, {});
    vuzar::box_end(ui);

    vuzar::box_decl_t strip_row;
    strip_row.width = vuzar::boxel_grow();
    strip_row.padding = {20, 20, 8, 0};
    vuzar::box_begin(ui, table_dialog_fixed_id("tabs_row"), strip_row);
    const std::string_view tab_texts[] = {"Columns", "Combined"};
    vuzar::tab_strip(ui, table_dialog_fixed_id("tabs"), tab_texts, (int64_t)table_form.tab, {}, {},
                     vuzar::TAB_STYLE_PLAIN, {}, true, 28, "table_tabs");
    vuzar::box_end(ui);

    vuzar::dialog_body_begin(ui, 8, 20);
    if (table_form.tab == table_dialog_tab_t::COMBINED)
        build_combined_tab(ui, tab, schema, font, locked);
    else
        build_columns_tab(ui, tab, schema, font, locked);
    if (!table_form.error.empty())
        add_text(ui, table_dialog_fixed_id("error"), table_form.error, font, colors.danger, "table_error");
    vuzar::dialog_body_end(ui);

    const bool columns = table_form.tab == table_dialog_tab_t::COLUMNS;
    const std::string key_hint = columns ? table_dialog_key_hint() : std::string();
    const std::string combined_hint = columns ? table_dialog_combined_hint() : std::string();
    const std::string delete_note = table_dialog_delete_note(schema);
    if (!key_hint.empty() || !combined_hint.empty() || !delete_note.empty()) {
        vuzar::box_decl_t hints;
        hints.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
        hints.width = vuzar::boxel_grow();
        hints.gap = 4;
        hints.padding = {20, 20, 10, 12};
        const float s = vuzar::ui_scale();
        vuzar::box_begin(ui, table_dialog_fixed_id("hints"), hints);
        vuzar::set_look(ui, vuzar::look_of({}, colors.divider, {}, {0, 0, s, 0}));
        const vuzar::color_t plain{};
        if (!key_hint.empty()) add_text(ui, table_dialog_fixed_id("key_hint"), key_hint, font, plain, "key_hint");
        if (!combined_hint.empty())
            add_text(ui, table_dialog_fixed_id("combined_hint"), combined_hint, font, plain, "combined_hint");
        if (!delete_note.empty())
            add_text(ui, table_dialog_fixed_id("delete_note"), delete_note, font, colors.warning, "delete_note");
        vuzar::box_end(ui);
    }

    vuzar::dialog_footer_begin(ui);
    const bool existing = !table_form.original_name.empty();
    const std::string_view delete_text = !existing                   ? std::string_view()
                                         : table_form.confirm_delete ? std::string_view("Click again to delete")
                                                                     : std::string_view("Delete table");
    const std::string_view labels[] = {existing ? "Save" : "Create", "Cancel"};
    const bool enabled[] = {!locked, true, !locked};
    const vuzar::id_t footer = table_dialog_fixed_id("footer");
    vuzar::dialog_buttons(ui, footer, labels, delete_text, enabled, "table", {}, table_form.confirm_delete, false);
    if (locked) {
        vuzar::tooltip(ui, vuzar::p_dialog_button_id(footer, 0), SQL_EDITED_REASON, TIP_WIDTH);
        if (existing) vuzar::tooltip(ui, vuzar::p_dialog_button_id(footer, 2), SQL_EDITED_REASON, TIP_WIDTH);
    }
    vuzar::dialog_footer_end(ui);
    vuzar::dialog_end(ui);
}

}  // namespace vornel
