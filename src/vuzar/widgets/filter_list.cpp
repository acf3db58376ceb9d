// The filter list: the highlight bookkeeping, the shared body (header with hint and field, the
// list), the in-place widget and its keys and clicks, and the popup form. See filter_list.h.
//
// The header's height, top to bottom:
//   in place   pad, field (field_height), pad, then the list        (the top inset)
//   popup      field (field_height), pad; the card adds pad above and below
// so a popup card's height splits as pad, field, pad, list, footer, pad.
#include "vuzar/widgets/filter_list.h"

#include <algorithm>
#include <cmath>

#include "base/arena.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

widget_kind_t filter_list_kind() {
    widget_kind_t k;
    k.name = "filter list";
    k.input_end = filter_list_input_end;
    k.event = filter_list_event;
    return k;
}

filter_list_t& list_of(const widget_record_t& record) {
    return *static_cast<filter_list_t*>(record.config.data);
}

// The header (hint and field) and the list below it; answers the rows to build.
list_range_t body(ui_t& ui, id_t id, filter_list_t& list, scroll_t& scroll, int64_t rows, float row_px,
                  boxel_sizing_t list_height, font_t* font, std::string_view ghost, std::string_view name,
                  bool clear_button, std::string_view hint, bool top_inset) {
    const float s = ui_scale();
    const float pad = list.pad;
    boxel_box_config_t header;
    header.width = boxel_grow();
    header.height = boxel_fixed(list.field_height + pad + (top_inset ? pad : 0));
    header.padding = {pad, pad, top_inset ? pad : 0, pad};
    header.gap = 4 * s;
    header.align_y = boxel_align_t::CENTRE;
    boxel_box_begin(ui.layout, p_part_id(id, FILTER_LIST_HEADER), header);
    if (!hint.empty()) {
        text_decl_t t;
        t.font = font;
        t.style.tone = text_tone_t::HINT;
        t.options.wrap = text_wrap_t::NONE;
        t.width = boxel_fixed(text_measure(font, hint, {}, 0, 0, TEXT_NO_LIMIT));
        t.height = boxel_fixed(list.field_height);
        label(ui, p_part_id(id, FILTER_LIST_HINT), hint, t);
    }
    static const indent_rules_t no_rules;
    text_field_base(ui, TEXT_FIELD_KIND, p_part_id(id, FILTER_LIST_FIELD), list.filter, false, {}, font, {}, true, 0,
                    ghost, boxel_grow(), list.field_height / s, {}, {}, clear_button, -1, false, false, true,
                    color_t{0, 0, 0, -1}, false, {}, false, part_name(name, "filter"), text_field_control(), false,
                    no_rules, {});
    boxel_box_end(ui.layout);
    return list_begin(ui, p_part_id(id, FILTER_LIST_LIST), scroll, rows, row_px / s, boxel_grow(), list_height, {},
                      false, false, name);
}

}  // namespace

const widget_kind_t FILTER_LIST_KIND = filter_list_kind();

// ---- Bookkeeping -----------------------------------------------------------------------------

void filter_list_reset(filter_list_t& list) {
    edit_set_text(list.filter, "");
    list.filter.blink_start = time_now();
    list.highlight = 0;
    list.follow = true;
    list.scroll = scroll_t{};
    request_redraw();
}

void filter_list_settle(filter_list_t& list, int64_t row_count, font_t* font) {
    if (list.filter.changes != list.seen_changes) {
        list.seen_changes = list.filter.changes;
        list.highlight = 0;
        list.follow = true;
    }
    list.highlight = std::clamp<int64_t>(list.highlight, 0, std::max<int64_t>(row_count - 1, 0));
    if (font == nullptr) font = font_ui(false);
    list.pad = 0.3f * font->line_height;
    list.field_height = 2 * list.pad + font->line_height;
}

float p_filter_list_view(const scroll_t& scroll) {
    const rect_t r = scroll.rect;
    const rect_t c = scroll.fixed_clip;
    const bool overlap = r.w > 0 && r.h > 0 && c.w > 0 && c.h > 0 && r.x < c.x + c.w && c.x < r.x + r.w &&
                         r.y < c.y + c.h && c.y < r.y + r.h;
    if (!overlap) return r.h;
    return std::min(r.y + r.h, c.y + c.h) - r.y;
}

int64_t p_filter_list_page(float view, float row_height) {
    if (!(row_height > 0)) return 1;
    const double rows = std::floor(static_cast<double>(view) / row_height + 0.001);
    if (!(rows > 1)) return 1;
    return rows < 1e9 ? static_cast<int64_t>(rows) : 1000000000;
}

// ---- In place --------------------------------------------------------------------------------

list_range_t filter_list_begin(ui_t& ui, id_t id, filter_list_t& list, int64_t row_count, float row_height,
                               std::string_view ghost, font_t* font, boxel_sizing_t width, boxel_sizing_t height,
                               std::string_view name, bool clear_button) {
    if (font == nullptr) font = font_ui(false);
    filter_list_settle(list, row_count, font);
    const float s = ui_scale();
    const float row_px = row_height > 0 ? row_height * s : 12 * s + font->line_height;

    boxel_box_config_t box;
    box.direction = boxel_direction_t::TOP_TO_BOTTOM;
    box.width = width;
    box.height = height;
    widget_config_t config;
    config.data = &list;
    config.part = row_count;
    config.number = row_px;
    config.text = base::arena_text(name);
    widget_begin(ui, FILTER_LIST_KIND, id, box, config);
    widget_push(ui);
    if (list.follow) {
        list_scroll_to_row(list.scroll, list.highlight, row_px / s, p_filter_list_view(list.scroll), 0, {});
        list.follow = false;
    }
    return body(ui, id, list, list.scroll, row_count, row_px, boxel_grow(), font, ghost, name, clear_button, {}, true);
}

void filter_list_end(ui_t& ui) {
    list_end(ui);
    widget_pop(ui, FILTER_LIST_KIND);
    boxel_box_end(ui.layout);
}

bool filter_list_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    if (event.kind != platform_event_kind_t::KEYBOARD || !event.key_pressed || p_is_button(event)) return false;
    input_t& input = ui.input;
    if (record.layer != p_top_layer(input) || !p_focused(input, p_part_id(record.id, FILTER_LIST_FIELD))) return false;
    filter_list_t& list = list_of(record);
    if (p_key(ui, key_action::CANCEL, KEY_EXTRAS_ANY)) {
        // Escape goes on to the field and its dialog, but never brings an earlier filter back.
        edit_escape_take(list.filter);
        return false;
    }
    const int64_t count = record.config.part;
    const int64_t page = p_filter_list_page(p_filter_list_view(list.scroll), record.config.number);
    key_event_t current;
    current.matches = ui.key_match;
    current.repeat = event.repeat;
    // The menu key goes to the highlighted row's own right-click menu, when it has one.
    const list_key_t key = list_highlight_key(ui, list.highlight, list.follow, count, page, current,
                                              p_list_row_id(record.id, list.highlight), key_action::ACTIVATE);
    if (key.moved) request_redraw();
    if (key.activate && count > 0) {
        const int64_t row = p_list_picked_row(input, record.id, list.highlight, count);
        list_pick(input, record.id, row, count, input.modifiers);
    }
    return key.handled;
}

void filter_list_input_end(ui_t& ui, widget_record_t& record) {
    list_pick_clicked(ui.input, record.id, record.config.part);
}

// ---- In a popup ------------------------------------------------------------------------------

void* filter_list_popup_open(ui_t& ui, filter_list_t& list, id_t id, const widget_kind_t* kind) {
    void* memory = popup_enter(ui, p_part_id(id, FILTER_LIST_LAYER), 0, kind);
    filter_list_reset(list);
    focus(ui, p_part_id(id, FILTER_LIST_FIELD), false);
    return memory;
}

list_range_t filter_list_popup_begin(ui_t& ui, filter_list_t& list, id_t id, rect_t card, scroll_t& scroll,
                                     int64_t row_count, font_t* font, std::string_view ghost, std::string_view name,
                                     bool clear_button, std::string_view label) {
    if (font == nullptr) font = font_ui(false);
    const float pad = list.pad;
    const float list_height = std::max(0.0f, card.h - list.field_height - 3 * pad - list.footer_height);
    if (list.follow) {
        list_scroll_to_row(scroll, list.highlight, list.field_height / ui_scale(), list_height, 0, {});
        list.follow = false;
    }
    ui.layout.boxes[ui.layout.open.back()].config.padding = {0, 0, pad, pad};
    return body(ui, id, list, scroll, std::max<int64_t>(row_count, 1), list.field_height, boxel_fixed(list_height),
                font, ghost, name, clear_button, label, false);
}

}  // namespace vuzar
