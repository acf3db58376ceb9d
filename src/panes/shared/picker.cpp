// The window's picker. See picker.h.
#include "panes/shared/picker.h"

#include "base/arena.h"
#include "base/ascii.h"
#include "base/message.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/rows.h"

namespace vornel {

picker_state_t picker_state;

namespace {

constexpr float ROW_HEIGHT = 44;

// The items of this moment: the feeder's kept list, else a fresh one held until the next call.
const std::vector<picker_item_t>& current_items() {
    static std::vector<picker_item_t> fresh;
    if (picker_state.picker.kept_items) return picker_state.picker.kept_items();
    fresh = picker_state.picker.items ? picker_state.picker.items() : std::vector<picker_item_t>{};
    return fresh;
}

// One two-line row: the item's text over its detail, named "<script name>/<row>".
void picker_row(vuzar::ui_t& ui, int64_t row, const picker_item_t& item, bool selected) {
    const vuzar::id_t id = vuzar::p_list_row_id(picker_list_id(), row);
    vuzar::row_decl_t d;
    d.selected = selected;
    d.height = vuzar::boxel_fixed(ROW_HEIGHT * vuzar::ui_scale());
    d.width = vuzar::boxel_grow();
    d.padding = {8, 8, 4, 4};
    d.align_y = vuzar::boxel_align_t::CENTRE;
    d.part_name = base::arena_text(base::message("%/%", picker_state.picker.name, row));
    d.value = row;
    vuzar::row_base(ui, id, d);
    vuzar::box_decl_t column;
    column.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    column.width = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_part_id(id, 1), column);
    vuzar::text_decl_t title;
    title.font = vuzar::font_small(false);
    title.width = vuzar::boxel_grow();
    title.height = vuzar::boxel_fixed(title.font->line_height);
    title.options.wrap = vuzar::text_wrap_t::NONE;
    vuzar::text_build(ui, vuzar::p_part_id(id, 2), base::arena_text(item.text), title);
    vuzar::text_decl_t detail = title;
    detail.font = vuzar::font_smaller(false);
    detail.height = vuzar::boxel_fixed(detail.font->line_height);
    detail.style.tone = vuzar::text_tone_t::DIM;
    vuzar::text_build(ui, vuzar::p_part_id(id, 3), base::arena_text(item.detail), detail);
    vuzar::box_end(ui);
    vuzar::row_end(ui);
}

}  // namespace

vuzar::id_t picker_dialog_id() {
    return vuzar::p_id("picker/dialog");
}

vuzar::id_t picker_list_id() {
    return vuzar::p_id("picker/list");
}

void open_picker(vuzar::ui_t& ui, const picker_t& picker) {
    picker_state.picker = picker;
    vuzar::filter_list_reset(picker_state.list);
    vuzar::dialog_open(ui, picker_dialog_id(), picker_state.dialog,
                       vuzar::p_part_id(picker_list_id(), vuzar::FILTER_LIST_FIELD));
}

std::vector<int64_t> picker_rows(const std::vector<picker_item_t>& items, std::string_view filter) {
    std::vector<int64_t> rows;
    for (size_t i = 0; i < items.size() && static_cast<int64_t>(rows.size()) < PICKER_ROWS_MAX; ++i) {
        const picker_item_t& item = items[i];
        if (filter.empty() || base::p_find_ignore_case(item.text, filter) != std::string_view::npos ||
            base::p_find_ignore_case(item.detail, filter) != std::string_view::npos)
            rows.push_back(static_cast<int64_t>(i));
    }
    return rows;
}

void update_picker(vuzar::ui_t& ui) {
    if (!vuzar::p_dialog_open(ui, picker_dialog_id())) return;
    if (const vuzar::report_t* r = vuzar::p_report(ui.input, picker_list_id(), vuzar::report_code::PICKED)) {
        const std::vector<int64_t> rows = picker_rows(current_items(), picker_state.list.filter.bytes);
        if (r->value < 0 || r->value >= static_cast<int64_t>(rows.size())) return;
        const int64_t index = rows[static_cast<size_t>(r->value)];
        // The procedure is taken before closing: the pick may open another picker.
        void (*pick)(int64_t) = picker_state.picker.pick;
        vuzar::dialog_close(ui, picker_state.dialog);
        if (pick) pick(index);
        return;
    }
    if (vuzar::p_report(ui.input, picker_dialog_id(), vuzar::report_code::CLOSED))
        vuzar::dialog_close(ui, picker_state.dialog);
}

void build_picker(vuzar::ui_t& ui) {
    const picker_t& p = picker_state.picker;
    vuzar::dialog_options_t options;
    options.width = 640;
    options.min_height = 520;
    options.max_height = 520;
    options.closable = true;
    options.escape_closes = true;
    options.name = p.name;
    if (!vuzar::dialog_begin(ui, picker_dialog_id(), picker_state.dialog, p.title, options).open) return;

    vuzar::box_decl_t body;
    body.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    body.width = vuzar::boxel_grow();
    body.height = vuzar::boxel_grow();
    body.padding = {20, 20, 20, 20};
    body.gap = 10;
    vuzar::box_begin(ui, vuzar::p_id("picker/body"), body);

    const std::vector<picker_item_t>& items = current_items();
    const std::vector<int64_t> rows = picker_rows(items, picker_state.list.filter.bytes);
    const vuzar::list_range_t range = vuzar::filter_list_begin(
        ui, picker_list_id(), picker_state.list, static_cast<int64_t>(rows.size()), ROW_HEIGHT, p.placeholder,
        vuzar::font_small(false), vuzar::boxel_grow(), vuzar::boxel_grow(), p.name, false);
    for (int64_t r = range.first; r <= range.last; ++r)
        picker_row(ui, r, items[static_cast<size_t>(rows[static_cast<size_t>(r)])], r == picker_state.list.highlight);
    if (rows.empty()) {
        vuzar::text_decl_t t = vuzar::one_line_text(vuzar::font_small(false));
        t.style.tone = vuzar::text_tone_t::DIM;
        t.script_name = base::arena_text(base::message("%/empty", p.name));
        vuzar::text_build(ui, vuzar::p_id("picker/empty"), items.empty() ? "Nothing here yet." : "Nothing matches.", t);
    }
    vuzar::filter_list_end(ui);
    vuzar::box_end(ui);
    vuzar::dialog_end(ui);
}

}  // namespace vornel
