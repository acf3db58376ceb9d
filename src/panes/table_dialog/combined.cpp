// Combined rows: the keys and indexes of the table dialog that are not a flag on one column.
// Their short texts, the columns still to add, the primary key's columns, the note on an index
// that adds nothing, the key colour runs, and the edits: adding and taking out columns and
// changing the kind (a change to PK takes in the columns that made the key by themselves; FK
// turns the row into an empty foreign key).
#include <algorithm>

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "panes/shared/theme.h"
#include "panes/table_dialog/table_dialog.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/dropdown.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/tooltips.h"

namespace vornel {

combined_form_t* primary_row() {
    for (combined_form_t& row : table_form.combined)
        if (row.kind == combined_kind_t::PRIMARY) return &row;
    return nullptr;
}

namespace {

constexpr std::string_view KIND_WORDS[] = {"pk", "unique", "index"};

combined_form_t& combined_at(int64_t position) {
    base::fatal_if(position < 0 || position >= (int64_t)table_form.combined.size(),
                   "A Combined row position is out of range");
    return table_form.combined[position];
}

bool picks_column(const combined_form_t& row, int64_t column_id) {
    return std::any_of(row.columns.begin(), row.columns.end(),
                       [&](const picked_column_t& p) { return p.column == column_id; });
}

}  // namespace

// =============================================================================================
// Queries
// =============================================================================================

std::string combined_row_text(const combined_form_t& row) {
    std::string names;
    for (size_t i = 0; i < row.columns.size(); i++) {
        if (i > 0) names += ", ";
        names += combined_column_name(row.columns[i]);
    }
    return base::message("% (%)", KIND_WORDS[(size_t)row.kind], names);
}

std::vector<int64_t> combined_column_choices(const combined_form_t& row) {
    std::vector<int64_t> choices;
    for (size_t i = 0; i < table_form.columns.size(); i++) {
        const column_form_t& c = table_form.columns[i];
        if (!trimmed(c.name).empty() && !picks_column(row, c.id)) choices.push_back((int64_t)i);
    }
    return choices;
}

bool in_combined_key(int64_t column_id) {
    const combined_form_t* primary = primary_row();
    return primary && picks_column(*primary, column_id);
}

std::vector<int64_t> key_alone_columns(int64_t excepted_id) {
    std::vector<int64_t> out;
    const std::vector<column_form_t>& rows = table_form.columns;
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].id != excepted_id && rows[i].primary_key && !trimmed(rows[i].name).empty())
            out.push_back((int64_t)i);
    if (!out.empty()) return out;
    const combined_form_t* primary = primary_row();
    if (primary && !primary->columns.empty()) return out;
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].id != excepted_id && keyed_by_name(rows[i], false)) out.push_back((int64_t)i);
    return out;
}

std::string index_already(const combined_form_t& row) {
    if (row.columns.empty()) return {};
    // A pick held by name only never matches another row's.
    const bool all_rows =
        std::all_of(row.columns.begin(), row.columns.end(), [](const picked_column_t& p) { return p.column >= 0; });
    bool above = true;
    for (const combined_form_t& other : table_form.combined) {
        if (&other == &row) {
            above = false;
            continue;
        }
        if (!all_rows || other.columns.size() != row.columns.size()) continue;
        bool same = true;
        for (size_t i = 0; i < row.columns.size() && same; i++) same = row.columns[i].column == other.columns[i].column;
        if (!same) continue;
        switch (other.kind) {
            case combined_kind_t::PRIMARY:
                return "the primary key";
            case combined_kind_t::UNIQUE:
                return combined_row_text(other);
            case combined_kind_t::INDEX:
                if (above) return "the index above";
                break;
        }
    }
    if (row.columns.size() != 1) return {};
    const column_form_t* column = row.columns[0].column >= 0 ? find_column_form(row.columns[0].column) : nullptr;
    if (!column) return {};
    if (column->primary_key || keyed_by_name(*column, writes_key())) return "the primary key";
    if (column->unique) return "a unique column";
    return {};
}

std::string combined_row_note(const combined_form_t& row) {
    if (row.kind != combined_kind_t::INDEX) return {};
    std::string already = index_already(row);
    if (already.empty()) return {};
    return base::message("Indexed already, as %: this index adds nothing", already);
}

std::vector<vuzar::text_run_t> key_runs(std::string_view text, float hue, int64_t start) {
    if (hue == -1.0f) return {};
    vuzar::text_run_t run;
    run.start = start;
    run.count = (int64_t)text.size() - start;
    run.style.color = key_color(hue);
    return {run};
}

// =============================================================================================
// Edits
// =============================================================================================

void add_combined_columns(combined_form_t& row, std::span<const int64_t> positions) {
    for (int64_t position : positions) {
        base::fatal_if(position < 0 || position >= (int64_t)table_form.columns.size(),
                       "A column row position is out of range");
        const int64_t id = table_form.columns[position].id;
        if (picks_column(row, id)) continue;
        row.columns.push_back({table_form.next_id++, id, {}});
    }
    // Several picks make it a key of the table's own; back at one pick it may fold again.
    if (row.columns.size() > 1) row.added = false;
}

void pick_combined_column(int64_t row_position, int64_t choice) {
    combined_form_t& row = combined_at(row_position);
    const std::vector<int64_t> choices = combined_column_choices(row);
    if (choice < 0 || choice >= (int64_t)choices.size()) return;
    add_combined_columns(row, std::span<const int64_t>(&choices[choice], 1));
}

void take_combined_column(int64_t row_position, int64_t pick_position) {
    combined_form_t& row = combined_at(row_position);
    base::fatal_if(pick_position < 0 || pick_position >= (int64_t)row.columns.size(),
                   "A picked column position is out of range");
    row.columns.erase(row.columns.begin() + (ptrdiff_t)pick_position);
}

void pick_combined_kind(int64_t row_position, int64_t choice) {
    combined_form_t& row = combined_at(row_position);
    if (choice == 3) {
        table_form.combined.erase(table_form.combined.begin() + (ptrdiff_t)row_position);
        add_foreign_key();
        return;
    }
    if (choice < 0 || choice > 3 || choice == (int64_t)row.kind) return;
    if (choice == (int64_t)combined_kind_t::PRIMARY) {
        if (primary_row()) return;
        const std::vector<int64_t> alone = key_alone_columns(-1);
        for (auto it = alone.rbegin(); it != alone.rend(); ++it) {
            column_form_t& column = table_form.columns[*it];
            column.primary_key = false;
            if (!picks_column(row, column.id))
                row.columns.insert(row.columns.begin(), {table_form.next_id++, column.id, {}});
        }
        if (row.columns.size() >= 2) row.added = false;
    }
    row.kind = (combined_kind_t)choice;
}

// =============================================================================================
// Widgets
// =============================================================================================

std::vector<vuzar::menu_item_t> kind_list_items(bool primary_allowed) {
    constexpr std::string_view LABELS[] = {"PK", "UNIQUE", "INDEX", "FK"};
    std::vector<vuzar::menu_item_t> items(4);
    for (size_t i = 0; i < items.size(); i++) items[i].label = LABELS[i];
    if (!primary_allowed && primary_row()) {
        items[0].enabled = false;
        items[0].reason = "The table has a primary key: another row is PK";
    }
    return items;
}

void build_kind_list(vuzar::ui_t& ui, vuzar::id_t id, int64_t chosen, bool primary_allowed, vuzar::font_t* font,
                     bool enabled, std::string_view name) {
    const std::vector<vuzar::menu_item_t> items = kind_list_items(primary_allowed);
    vuzar::dropdown_decl_t decl;
    decl.enabled = enabled;
    decl.placeholder = "—";
    decl.font = font;
    decl.width = vuzar::boxel_fixed(160 * vuzar::ui_scale());
    decl.height = 30;
    decl.name = name;
    vuzar::dropdown_items(ui, id, items, chosen, decl);
}

void table_dialog_row_begin(vuzar::ui_t& ui, int64_t serial) {
    vuzar::box_decl_t box;
    box.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    box.width = vuzar::boxel_grow();
    box.gap = 4;
    vuzar::box_begin(ui, table_dialog_row_id(serial, table_dialog_part::BOX), box);
    vuzar::box_decl_t line;
    line.width = vuzar::boxel_grow();
    line.gap = 8;
    line.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, table_dialog_row_id(serial, table_dialog_part::LINE), line);
}

void table_dialog_remove_button(vuzar::ui_t& ui, int64_t serial, std::string_view name, vuzar::font_t* font,
                                bool editable) {
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    vuzar::control_t control = vuzar::button_control(false);
    control.enabled = editable;
    vuzar::icon_button_base(ui, table_dialog_row_id(serial, table_dialog_part::REMOVE), "close", "×",
                            editable ? colors.text_dim : colors.text_disabled, false, editable, false, 30, font, name,
                            control);
}

void build_combined_row(vuzar::ui_t& ui, const combined_form_t& row, int64_t position, vuzar::font_t* font,
                        bool editable) {
    namespace part = table_dialog_part;
    const float s = vuzar::ui_scale();
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();

    table_dialog_row_begin(ui, row.id);

    build_kind_list(ui, table_dialog_row_id(row.id, part::KIND), (int64_t)row.kind, primary_row() == &row, font,
                    editable, base::message("combined/%/kind", position));

    // The tags and the add dropdown read as one text field.
    vuzar::wrap_row_decl_t tags;
    tags.width = vuzar::boxel_grow();
    tags.item_gap = 6;
    tags.line_gap = 4;
    tags.padding = {6, 6, 3, 3};
    tags.align_y = vuzar::boxel_align_t::CENTRE;
    tags.least_line_height = 24;
    vuzar::wrap_row_begin(ui, table_dialog_row_id(row.id, part::TAGS), tags);
    const float r = 7 * s;
    vuzar::set_look(ui, vuzar::look_of(colors.field_bg, colors.control_border, {r, r, r, r}, {s, s, s, s}));
    // The kit's tags take no script name: scripts reach a tag by its id (the pick's serial).
    for (const picked_column_t& pick : row.columns) {
        const std::string_view name = combined_column_name(pick);
        const vuzar::id_t id = table_dialog_row_id(pick.id, part::TAG);
        const bool missing = pick.column < 0 || name.empty();
        vuzar::tag(ui, id, base::message("% ×", name.empty() ? std::string_view("no name") : name),
                   missing ? colors.danger : vuzar::color_t{}, false, font, true, {},
                   editable ? vuzar::BUTTON_LEFT : 0);
        if (editable)
            vuzar::tooltip(ui, id, base::message("Take % out", name.empty() ? std::string_view("it") : name), 320);
    }
    const std::vector<int64_t> choices = combined_column_choices(row);
    std::vector<vuzar::menu_item_t> items(choices.size());
    for (size_t i = 0; i < choices.size(); i++) items[i].label = trimmed(table_form.columns[choices[i]].name);
    const vuzar::id_t add = table_dialog_row_id(row.id, part::ADD);
    vuzar::dropdown_decl_t decl;
    decl.enabled = editable && !choices.empty();
    decl.placeholder = row.columns.empty() ? "Add columns" : "+";
    decl.font = font;
    decl.width = row.columns.empty() ? vuzar::boxel_grow() : vuzar::boxel_fixed(60 * s);
    decl.height = 24;
    const std::string add_name = base::message("combined/%/add", position);
    decl.name = add_name;
    vuzar::dropdown_items(ui, add, items, -1, decl);
    vuzar::tooltip(ui, add, "Add a column", 320);
    vuzar::wrap_row_end(ui);

    table_dialog_remove_button(ui, row.id, base::message("combined/%/remove", position), font, editable);
    vuzar::box_end(ui);

    const std::string note = combined_row_note(row);
    if (!note.empty()) {
        vuzar::box_decl_t note_line;
        note_line.gap = 8;
        vuzar::box_begin(ui, table_dialog_row_id(row.id, part::NOTE_LINE), note_line);
        vuzar::box_decl_t gap;
        gap.width = vuzar::boxel_fixed(160 * s);
        vuzar::box_begin(ui, table_dialog_row_id(row.id, part::NOTE_GAP), gap);
        vuzar::box_end(ui);
        vuzar::text_decl_t text = vuzar::one_line_text(font);
        text.style.color = colors.warning;
        const std::string note_name = base::message("combined/%/note", position);
        text.script_name = note_name;
        vuzar::text_build(ui, table_dialog_row_id(row.id, part::NOTE), note, text);
        vuzar::box_end(ui);
    }
    vuzar::box_end(ui);
}

}  // namespace vornel
