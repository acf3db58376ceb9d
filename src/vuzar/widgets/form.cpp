// Forms; see form.h.
//
// A row, left to right: [mark] label cell, fields (a wrap row, items 8 apart, lines 4 apart) and,
// for a row not available yet, a cell with the "soon" tag. A label cell is at least the label
// plus 12 wide, the least column width, and the column width the last build settled on.
#include "vuzar/widgets/form.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/fatal.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"

namespace vuzar {

void form_begin(ui_t& ui, form_t& form, id_t id, font_t* font, bool override_marks, boxel_sizing_t width,
                boxel_sizing_t height, float least_label_width) {
    const float s = ui_scale();
    form.font = font != nullptr ? font : font_ui(false);
    form.override_marks = override_marks;
    form.row_height = form.font->line_height + 12 * s;
    form.least_label_width = least_label_width * s;
    form.widest_label = 0;
    form.items = 0;
    form.open_row = 0;
    form.open_row_soon = false;

    box_decl_t box;
    box.direction = boxel_direction_t::TOP_TO_BOTTOM;
    box.width = width;
    box.height = height;
    box.gap = 8;
    box_begin(ui, id, box);
}

void form_end(ui_t& ui, form_t& form) {
    base::fatal_if(form.open_row != 0, "form_end with a row open");
    box_end(ui);
    const float widest = form.widest_label > 0 ? form.widest_label + 12 * ui_scale() : 0;
    const float column = std::max(form.least_label_width, widest);
    if (std::fabs(column - form.label_width) > 0.5f) {
        form.label_width = column;
        request_redraw();
    }
}

void form_override_mark(ui_t& ui, id_t id, bool overridden, bool enabled, float size, std::string_view part_base) {
    override_mark_slot(ui, id, boxel_fixed(size), overridden, overridden, 0, part_name(part_base, "override_mark"));
    if (overridden) ui.widgets.controls.back().enabled = enabled;
}

void form_label_cell(ui_t& ui, id_t row, std::string_view label, boxel_sizing_t width, boxel_sizing_t height,
                     font_t* font, color_t ink, text_runs_t runs) {
    box_decl_t cell;
    cell.width = width;
    cell.height = height;
    cell.align_y = boxel_align_t::CENTRE;
    box_begin(ui, p_child_id(row, LABEL_CELL), cell);
    if (!label.empty()) {
        text_decl_t t = one_line_text(font != nullptr ? font : font_ui(false));
        t.style.color = ink;
        t.runs = runs;
        text_build(ui, p_child_id(row, LABEL), label, t);
    }
    box_end(ui);
}

void form_row_begin(ui_t& ui, form_t& form, id_t id, std::string_view label, const form_row_t& row) {
    form_any_row_begin(ui, form, id, label, row, form.row_height);
}

void form_any_row_begin(ui_t& ui, form_t& form, id_t id, std::string_view label, const form_row_t& row, float height) {
    base::fatal_if(form.open_row != 0, "form_row_begin inside a row");
    base::fatal_if(row.no_label && (!label.empty() || row.overridden),
                   "a no_label row has no label cell: no label, no override mark");
    base::fatal_if(row.overridden && !form.override_marks, "an overridden row needs form_begin(override_marks=true)");
    const float s = ui_scale();

    box_decl_t box;
    box.width = boxel_grow();
    box_begin(ui, id, box);
    if (!row.no_label) {
        const bool mark_enabled = row.enabled && !row.coming_soon;
        const id_t mark = p_child_id(id, OVERRIDE_MARK);
        if (form.override_marks && !label.empty()) {
            form_override_mark(ui, mark, row.overridden, mark_enabled, height, row.part_base);
        }
        const float label_width = label.empty() ? 0 : text_measure(form.font, label, row.runs, 0, 0, TEXT_NO_LIMIT);
        const float cell_width = std::max({label_width + 12 * s, form.least_label_width, form.label_width});
        const theme_colors_t& c = frame_colors();
        color_t ink = row.tone == FORM_LABEL_STRONG  ? c.text_strong
                      : row.tone == FORM_LABEL_MUTED ? c.text_muted
                                                     : c.text_dim;
        if (!row.enabled || row.coming_soon) ink = c.text_disabled;
        form_label_cell(ui, id, label, boxel_fixed(cell_width),
                        label.empty() ? boxel_fit() : boxel_fixed(form.row_height), form.font, ink, row.runs);
        form.widest_label = std::max(form.widest_label, label_width);
        if (form.override_marks && label.empty()) {
            form_override_mark(ui, mark, row.overridden, mark_enabled, height, row.part_base);
        }
    }
    wrap_row_decl_t fields;
    fields.width = boxel_grow();
    fields.item_gap = 8;
    fields.line_gap = 4;
    fields.align_y = boxel_align_t::CENTRE;
    fields.least_line_height = height / s;
    wrap_row_begin(ui, p_child_id(id, FIELDS), fields);
    form.open_row = id;
    form.open_row_soon = row.coming_soon;
    ++form.items;
}

void form_row_end(ui_t& ui, form_t& form) {
    base::fatal_if(form.open_row == 0, "form_row_end without a row");
    wrap_row_end(ui);
    if (form.open_row_soon) {
        box_decl_t cell;
        cell.height = boxel_fixed(form.row_height);
        cell.align_y = boxel_align_t::CENTRE;
        box_begin(ui, p_child_id(form.open_row, COMING_SOON_CELL), cell);
        tag(ui, p_child_id(form.open_row, COMING_SOON_TAG), "soon", {}, false);
        box_end(ui);
    }
    box_end(ui);
    form.open_row = 0;
    form.open_row_soon = false;
}

void form_heading(ui_t& ui, form_t& form, id_t id, std::string_view text, bool overridden, bool enabled, font_t* font,
                  const text_style_t& style, std::string_view part_base, text_runs_t runs) {
    base::fatal_if(form.open_row != 0, "form_heading inside a row");
    base::fatal_if(overridden && !form.override_marks, "an overridden heading needs form_begin(override_marks=true)");
    if (font == nullptr) font = font_heading();

    box_decl_t box;
    box.width = boxel_grow();
    box.align_y = boxel_align_t::CENTRE;
    if (form.items > 0) box.padding.top = 8;
    box_begin(ui, id, box);
    if (form.override_marks) {
        form_override_mark(ui, p_child_id(id, OVERRIDE_MARK), overridden, enabled, font->line_height, part_base);
    }
    text_decl_t t = one_line_text(font);
    t.style = style;
    if (style.color.a <= 0 && style.tone == text_tone_t::NORMAL) t.style.tone = text_tone_t::STRONG;
    if (!enabled) t.flags |= label_flags::DISABLED;
    t.runs = runs;
    text_build(ui, p_child_id(id, LABEL), text, t);
    box_end(ui);
    ++form.items;
}

void form_note(ui_t& ui, form_t& form, id_t id, std::string_view text, const text_style_t& style,
               std::string_view script_name, text_runs_t runs) {
    form_any_row_begin(ui, form, id, {}, {}, 0);
    font_t* font = font_smaller(false);
    text_decl_t t = one_line_text(font != nullptr ? font : font_ui(false));
    t.options.wrap = text_wrap_t::ANYWHERE;
    t.style = style;
    if (style.color.a <= 0 && style.tone == text_tone_t::NORMAL) t.style.tone = text_tone_t::HINT;
    t.script_name = script_name;
    t.runs = runs;
    text_build(ui, p_child_id(id, LABEL), text, t);
    form_row_end(ui, form);
}

}  // namespace vuzar
