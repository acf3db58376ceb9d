// Table boxes: rows, key marks, footer keys and sizes, in diagram units.
//
//   measure_diagram_boxes ... the diff for the tab, then measure_boxes_with_diff
//   rows ..................... diagram_row, removed_row, add_row_keys, add_box_row
//   footer keys .............. add_box_keys, add_box_foreign_keys, add_box_indexes, add_footer_line
//   size ..................... finish_box and the wrapping of footer lines
#include "panes/diagram/boxes.h"

#include <algorithm>
#include <cmath>

#include "app/tabs.h"
#include "panes/diagram/column_type.h"
#include "panes/shared/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "zevod/schema_match.h"

namespace vornel {

namespace {

// Box sizes, diagram units.
constexpr float LEAST_WIDTH = 190;
constexpr float DOT_SLOT = 9;      // one composite-key dot beside a row
constexpr float FOOTER_CAP = 380;  // footer lines wrap beyond this (or the box's width)
constexpr float MARK_ROOM = 14;    // the change mark's room in the header and footer
constexpr float MARKED_ROW = 54;   // a row's fixed room with change marks
constexpr float PLAIN_ROW = 40;    // and without

bool composite(const key_hue_t& k) {
    return k.columns.size() > 1;
}

}  // namespace

box_fonts_t diagram_box_fonts() {
    box_fonts_t fonts;
    fonts.header_font = app_font(13.5f, vuzar::FONT_SEMIBOLD);
    fonts.column_font = app_font(13, 0);
    fonts.bold_column_font = app_font(13, vuzar::FONT_SEMIBOLD);
    fonts.flags_font = code_font(10.5f, 0);
    fonts.type_font = code_font(11.5f, 0);
    fonts.scale = vuzar::ui_scale();
    return fonts;
}

float measure(vuzar::font_t* font, std::string_view text, float scale) {
    return vuzar::font_measure(font, text, 0, 0) / scale;
}

std::string diagram_column_flags(const zevod::schema_column_t& column, bool indexed) {
    std::string flags;
    auto add = [&](std::string_view word) {
        if (!flags.empty()) flags += ' ';
        flags += word;
    };
    if (column.nullable) add("null");
    if (column.unique) add("unique");
    if (indexed) add("idx");
    return flags;
}

// ---- Rows ------------------------------------------------------------------------------------

diagram_column_t diagram_row(const zevod::schema_table_t& table, int64_t column, bool indexes) {
    const zevod::schema_column_t& c = table.columns[size_t(column)];
    bool in_primary_key = std::find(table.primary_key_columns.begin(), table.primary_key_columns.end(), column) !=
                          table.primary_key_columns.end();
    bool references = !c.referenced_table.empty();
    diagram_column_t row;
    if (in_primary_key)
        row.key = table.primary_key_columns.size() >= 2 && references ? "FK" : "PK";
    else if (references)
        row.key = "FK";
    row.name = c.name;
    row.bold = in_primary_key;
    row.line = c.line;
    row.broken_reference = references && c.referenced_table_index < 0;
    bool indexed = indexes && std::any_of(table.indexes.begin(), table.indexes.end(), [&](const auto& index) {
                       return index.columns.size() == 1 && index.columns[0] == column;
                   });
    row.flags = diagram_column_flags(c, indexed);
    row.type_name = diagram_column_type(c.resolved_type);
    return row;
}

diagram_column_t removed_row(const zevod::schema_table_t& saved_table, int64_t column, const table_hues_t& saved_hues,
                             bool indexes) {
    diagram_column_t row = diagram_row(saved_table, column, indexes);
    row.target_hue = saved_hues.column_hues[size_t(column)];
    row.change = schema_change_t::REMOVED;
    row.saved_index = column;
    return row;
}

void add_row_keys(diagram_box_t& box, diagram_column_t& row, const table_hues_t& hues, int64_t foreign_key) {
    row.first_key = int64_t(box.row_keys.size());
    int64_t c = 0;
    for (const key_hue_t& k : hues.keys) {
        if (!composite(k)) continue;
        if (std::find(k.columns.begin(), k.columns.end(), row.column_index) != k.columns.end())
            box.row_keys.push_back(c);
        c++;
    }
    row.key_count = int64_t(box.row_keys.size()) - row.first_key;
    box.dot_slots = std::max(box.dot_slots, row.key_count);
    if (foreign_key < 0) return;
    for (size_t i = box.keys.size(); i-- > 0;) {
        if (box.keys[i].kind == key_kind_t::FOREIGN && box.keys[i].foreign_key == foreign_key) {
            row.foreign_line = int64_t(i);
            return;
        }
    }
}

void add_box_row(diagram_box_t& box, float& width, diagram_column_t row, const box_fonts_t& fonts) {
    const float s = fonts.scale;
    float need = measure(row.bold ? fonts.bold_column_font : fonts.column_font, row.name, s) +
                 (box.marked ? MARKED_ROW : PLAIN_ROW) + 16 +
                 (row.old_name.empty() ? 0 : measure(fonts.column_font, row.old_name, s) + 8) +
                 (row.flags.empty() ? 0 : measure(fonts.flags_font, row.flags, s) + 6) +
                 measure(fonts.type_font, row.type_name, s) + 12;
    width = std::max(width, need);
    box.rows.push_back(std::move(row));
}

// ---- Footer keys ------------------------------------------------------------------------------

void add_footer_line(diagram_box_t& box, const zevod::schema_table_t& table, std::span<const int64_t> columns,
                     float hue, key_kind_t kind, schema_change_t change, std::string_view target, int64_t foreign_key) {
    std::string text = "(";
    for (size_t i = 0; i < columns.size(); i++) {
        if (i > 0) text += ", ";
        text += table.columns[size_t(columns[i])].name;
    }
    text += ')';
    if (kind == key_kind_t::FOREIGN) {
        text += " -> ";
        text += target;
    }
    diagram_key_t key;
    key.hue = hue;
    key.kind = kind;
    key.columns = std::move(text);
    key.change = change;
    key.foreign_key = foreign_key;
    box.keys.push_back(std::move(key));
    if (change != schema_change_t::SAME) box.marked = true;
}

void add_box_keys(diagram_box_t& box, const zevod::schema_table_t& table, const table_hues_t& hues,
                  const table_diff_t* diff, const zevod::schema_table_t* saved_table) {
    bool plain =
        !saved_table || !diff || box.change == schema_change_t::ADDED || box.change == schema_change_t::REMOVED;
    if (plain) {
        for (const key_hue_t& k : hues.keys)
            if (composite(k))
                add_footer_line(box, table, k.columns, k.hue, k.unique ? key_kind_t::UNIQUE : key_kind_t::PRIMARY,
                                box.change, {}, -1);
    } else {
        std::vector<int64_t> saved_of(table.columns.size(), -1);
        for (size_t j = 0; j < diff->columns.size() && j < saved_of.size(); j++)
            saved_of[j] = diff->columns[j].saved_index;
        // The saved primary key mapped onto the edited table, column by column.
        const std::vector<int64_t>& saved_pk = saved_table->primary_key_columns;
        bool pk_changed = saved_pk.size() != table.primary_key_columns.size();
        for (size_t i = 0; !pk_changed && i < saved_pk.size(); i++)
            pk_changed = saved_of[size_t(table.primary_key_columns[i])] != saved_pk[i];
        std::vector<int64_t> matched = zevod::matched_unique_keys(*saved_table, table, saved_of, false);
        bool pk_entry = false;
        for (const key_hue_t& k : hues.keys) {
            if (!composite(k)) continue;
            schema_change_t change = schema_change_t::SAME;
            if (k.unique) {
                if (k.unique_key < 0 || size_t(k.unique_key) >= matched.size() || matched[size_t(k.unique_key)] < 0)
                    change = schema_change_t::ADDED;
            } else {
                pk_entry = true;
                if (pk_changed) change = saved_pk.empty() ? schema_change_t::ADDED : schema_change_t::CHANGED;
            }
            add_footer_line(box, table, k.columns, k.hue, k.unique ? key_kind_t::UNIQUE : key_kind_t::PRIMARY, change,
                            {}, -1);
        }
        if (!pk_entry && pk_changed && saved_pk.size() > 1)
            add_footer_line(box, *saved_table, saved_pk, -1.0f, key_kind_t::PRIMARY, schema_change_t::REMOVED, {}, -1);
        for (size_t u = 0; u < saved_table->unique_keys.size(); u++) {
            const zevod::schema_unique_key_t& key = saved_table->unique_keys[u];
            if (key.columns.empty()) continue;
            if (std::find(matched.begin(), matched.end(), int64_t(u)) != matched.end()) continue;
            add_footer_line(box, *saved_table, key.columns, -1.0f, key_kind_t::UNIQUE, schema_change_t::REMOVED, {},
                            -1);
        }
    }
    if (!box.keys.empty()) box.dot_slots = std::max<int64_t>(box.dot_slots, 1);
}

void add_box_foreign_keys(diagram_box_t& box, std::span<const zevod::schema_table_t> tables,
                          const zevod::schema_table_t& table, const table_hues_t& hues, const table_diff_t* diff,
                          std::span<const zevod::schema_table_t> saved_tables,
                          const zevod::schema_table_t* saved_table) {
    auto target_name = [](std::span<const zevod::schema_table_t> list, int64_t index) -> std::string_view {
        return index >= 0 && size_t(index) < list.size() ? std::string_view(list[size_t(index)].name)
                                                         : std::string_view();
    };
    for (size_t i = 0; i < table.foreign_keys.size(); i++) {
        const zevod::schema_foreign_key_t& f = table.foreign_keys[i];
        if (f.columns.size() <= 1) continue;
        schema_change_t change =
            diff && i < diff->foreign_key_changes.size() ? diff->foreign_key_changes[i] : box.change;
        float hue = i < hues.foreign_key_hues.size() ? hues.foreign_key_hues[i] : -1.0f;
        add_footer_line(box, table, f.columns, hue, key_kind_t::FOREIGN, change, target_name(tables, f.target_table),
                        int64_t(i));
    }
    if (!diff || !saved_table) return;
    for (int64_t r : diff->removed_foreign_keys) {
        const zevod::schema_foreign_key_t& f = saved_table->foreign_keys[size_t(r)];
        if (f.columns.size() <= 1) continue;
        add_footer_line(box, *saved_table, f.columns, -1.0f, key_kind_t::FOREIGN, schema_change_t::REMOVED,
                        target_name(saved_tables, f.target_table), -1);
    }
}

void add_box_indexes(diagram_box_t& box, const zevod::schema_table_t& table, const table_diff_t* diff,
                     const zevod::schema_table_t* saved_table) {
    bool plain =
        !saved_table || !diff || box.change == schema_change_t::ADDED || box.change == schema_change_t::REMOVED;
    if (plain) {
        for (const zevod::schema_unique_key_t& index : table.indexes)
            if (index.columns.size() > 1)
                add_footer_line(box, table, index.columns, -1.0f, key_kind_t::INDEX, box.change, {}, -1);
        return;
    }
    std::vector<int64_t> saved_of(table.columns.size(), -1);
    for (size_t j = 0; j < diff->columns.size() && j < saved_of.size(); j++) saved_of[j] = diff->columns[j].saved_index;
    std::vector<int64_t> matched = zevod::matched_unique_keys(*saved_table, table, saved_of, true);
    for (size_t i = 0; i < table.indexes.size(); i++) {
        if (table.indexes[i].columns.size() <= 1) continue;
        schema_change_t change = i < matched.size() && matched[i] >= 0 ? schema_change_t::SAME : schema_change_t::ADDED;
        add_footer_line(box, table, table.indexes[i].columns, -1.0f, key_kind_t::INDEX, change, {}, -1);
    }
    for (size_t i = 0; i < saved_table->indexes.size(); i++) {
        const zevod::schema_unique_key_t& index = saved_table->indexes[i];
        if (index.columns.size() <= 1) continue;
        if (std::find(matched.begin(), matched.end(), int64_t(i)) != matched.end()) continue;
        add_footer_line(box, *saved_table, index.columns, -1.0f, key_kind_t::INDEX, schema_change_t::REMOVED, {}, -1);
    }
}

// ---- Size -------------------------------------------------------------------------------------

std::vector<std::string> wrap_key_text(std::string_view text, float cap, float indent, vuzar::font_t* font,
                                       float scale) {
    constexpr size_t NONE = std::string_view::npos;
    std::vector<std::string> lines;
    size_t start = 0, fit = NONE, from = 0;
    for (;;) {
        size_t sep = text.find(", ", from);
        if (fit != NONE) {
            size_t end = sep != NONE ? sep + 1 : text.size();
            if (measure(font, text.substr(start, end - start), scale) + indent + 12 > cap) {
                lines.emplace_back(text.substr(start, fit - start));
                start = fit + 1;
                fit = NONE;
                continue;  // the same separator is found again
            }
        }
        if (sep == NONE) break;
        fit = sep + 1;
        from = sep + 2;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

void finish_box(diagram_state_t& state, diagram_box_t box, float width, const box_fonts_t& fonts) {
    const float s = fonts.scale;
    const float mark = box.marked ? MARK_ROOM : 0;
    width += float(box.dot_slots) * DOT_SLOT;
    float header = measure(fonts.header_font, box.name, s) +
                   (box.old_name.empty() ? 0 : measure(fonts.column_font, box.old_name, s) + 8) + mark + 24 + 12;
    width = std::max(width, header);
    int64_t total = 0;
    if (!box.keys.empty()) {
        const float cap = std::max(width, FOOTER_CAP);
        float label = 0;
        for (const diagram_key_t& key : box.keys)
            label = std::max(label, measure(fonts.flags_font, std::string(key_kind_label(key.kind)) + " ", s));
        for (diagram_key_t& key : box.keys) {
            float indent =
                (key.kind != key_kind_t::FOREIGN ? float(box.dot_slots) * DOT_SLOT + 28 : 0) + mark + 12 + label;
            key.lines = wrap_key_text(key.columns, cap, indent, fonts.type_font, s);
            key.first_line = total;
            total += int64_t(key.lines.size());
            for (const std::string& line : key.lines)
                width = std::max(width, measure(fonts.type_font, line, s) + indent + 12);
        }
    }
    box.width = std::ceil(width / 10) * 10;
    box.height = BOX_HEADER + BOX_ROWS_END + BOX_ROW * float(std::max<size_t>(box.rows.size(), 1)) +
                 (total > 0 ? BOX_FOOTER_LINE * float(total) + 6 : 0);
    state.boxes.push_back(std::move(box));
}

// ---- Measuring --------------------------------------------------------------------------------

void measure_diagram_boxes(diagram_state_t& state, const tab_t& tab, const zevod::schema_t& schema,
                           const zevod::schema_t& saved, std::span<const zevod::schema_rename_t> renames, bool implicit,
                           bool indexes) {
    box_fonts_t fonts = diagram_box_fonts();
    bool compare = tab_engine_state(&tab) == tab_engine_state_t::KNOWN && !tab.new_database;
    schema_diff_t diff =
        compare ? schema_diff(saved, schema, renames, tab_engine(tab), indexes) : unchanged_schema_diff(schema);
    measure_boxes_with_diff(state, schema, saved, diff, implicit, indexes, fonts);
}

void measure_boxes_with_diff(diagram_state_t& state, const zevod::schema_t& schema, const zevod::schema_t& saved,
                             const schema_diff_t& diff, bool implicit, bool indexes, const box_fonts_t& fonts) {
    clear_diagram_boxes(state);
    std::vector<table_hues_t> hues = key_hues(schema, implicit);
    bool saved_needed =
        !diff.removed_tables.empty() || std::any_of(diff.tables.begin(), diff.tables.end(),
                                                    [](const table_diff_t& d) { return !d.removed_columns.empty(); });
    std::vector<table_hues_t> saved_hues;
    if (saved_needed) saved_hues = key_hues(saved, implicit);

    for (size_t i = 0; i < schema.tables.size(); i++) {
        const zevod::schema_table_t& table = schema.tables[i];
        const table_diff_t& d = diff.tables[i];
        diagram_box_t box;
        box.table_index = int64_t(i);
        box.saved_index = d.saved_index;
        box.old_name = d.old_name;
        box.name = table.name;
        box.change = d.change;
        box.marked = d.change != schema_change_t::SAME || !d.removed_columns.empty() ||
                     std::any_of(d.columns.begin(), d.columns.end(),
                                 [](const column_diff_t& c) { return c.change != schema_change_t::SAME; });
        const zevod::schema_table_t* saved_table = d.saved_index >= 0 ? &saved.tables[size_t(d.saved_index)] : nullptr;
        add_box_keys(box, table, hues[i], &d, saved_table);
        add_box_foreign_keys(box, schema.tables, table, hues[i], &d, saved.tables, saved_table);
        if (indexes) add_box_indexes(box, table, &d, saved_table);
        float width = LEAST_WIDTH;

        size_t removed = 0;  // cursor over d.removed_columns
        auto removed_rows_below = [&](int64_t limit) {
            while (removed < d.removed_columns.size() && d.removed_columns[removed] < limit) {
                int64_t r = d.removed_columns[removed++];
                add_box_row(box, width, removed_row(*saved_table, r, saved_hues[size_t(d.saved_index)], indexes),
                            fonts);
            }
        };
        for (size_t j = 0; j < table.columns.size(); j++) {
            const column_diff_t& c = d.columns[j];
            if (c.saved_index >= 0 && saved_table) removed_rows_below(c.saved_index);
            diagram_column_t row = diagram_row(table, int64_t(j), indexes);
            row.arrow_hue = reference_hue(schema, hues, int64_t(i), int64_t(j), implicit);
            row.target_hue = hues[i].column_hues[j];
            if (row.key == "PK") row.hue = row.target_hue;
            if (row.key == "FK") row.hue = row.arrow_hue;
            row.change = c.change;
            row.old_name = c.old_name;
            row.saved_index = c.saved_index;
            row.type_changed = c.type_changed;
            row.flags_changed = c.flags_changed;
            row.key_changed = c.key_changed;
            row.reference_changed = c.reference_changed;
            row.column_index = int64_t(j);
            add_row_keys(box, row, hues[i], table.columns[j].foreign_key);
            add_box_row(box, width, std::move(row), fonts);
        }
        if (saved_table) removed_rows_below(INT64_MAX);
        finish_box(state, std::move(box), width, fonts);
    }

    for (int64_t r : diff.removed_tables) {
        const zevod::schema_table_t& table = saved.tables[size_t(r)];
        const table_hues_t& h = saved_hues[size_t(r)];
        diagram_box_t box;
        box.table_index = -1;
        box.saved_index = r;
        box.name = table.name;
        box.change = schema_change_t::REMOVED;
        box.marked = true;
        add_box_keys(box, table, h, nullptr, nullptr);
        add_box_foreign_keys(box, saved.tables, table, h, nullptr, saved.tables, nullptr);
        if (indexes) add_box_indexes(box, table, nullptr, nullptr);
        float width = LEAST_WIDTH;
        for (size_t k = 0; k < table.columns.size(); k++) {
            diagram_column_t row = diagram_row(table, int64_t(k), indexes);
            row.target_hue = h.column_hues[k];
            row.change = schema_change_t::REMOVED;
            row.saved_index = int64_t(k);
            row.column_index = int64_t(k);
            add_row_keys(box, row, h, table.columns[k].foreign_key);
            add_box_row(box, width, std::move(row), fonts);
        }
        finish_box(state, std::move(box), width, fonts);
    }
}

}  // namespace vornel
