// The search picker: the field, the copies, filtering with headings and the typed row, the popup
// card and its rows, keys, hover and picks. See search_picker.h.
//
// Filtering walks the items once with a pending heading and a pending divider:
//   heading                 empty query: a row at once; else pending (a skipped pending heading
//                           with a divider hands the divider on)
//   item matching the query the pending heading's row, then its own; an exact text or detail
//                           hides the typed row
//   item not matching       hands its divider on to the next row shown
// so a heading shows only directly above its first match and no divider sits above the first row.
#include "vuzar/widgets/search_picker.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/arena.h"
#include "base/ascii.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/rows.h"

namespace vuzar {

namespace {

constexpr int64_t MOST_ROWS_SHOWN = 12;
constexpr float LEAST_CARD_WIDTH = 340;
constexpr key_action_t PICKER_KEYS =
    key_action::MOVE_UP | key_action::MOVE_DOWN | key_action::PAGE_UP | key_action::PAGE_DOWN | key_action::ACTIVATE;

// Config flags of the field.
constexpr uint64_t FIELD_PLACEHOLDER = 1;
constexpr uint64_t FIELD_ENABLED = 2;

search_picker_t& picker_of(const widget_record_t& record) {
    return *static_cast<search_picker_t*>(record.memory);
}

widget_stays_t field_stays(const widget_record_t& record) {
    return {true, true, record.config.font != nullptr ? record.config.font->line_height : 0};
}

bool field_frame_key(const widget_record_t& record, key_bytes_t& key) {
    const search_picker_t& p = picker_of(record);
    key_put(key, static_cast<uint8_t>(p.enabled));
    key_put(key, static_cast<uint8_t>(p.open));
    return true;
}

bool row_frame_key(const widget_record_t&, key_bytes_t&) {
    return false;
}

void memory_init(void* memory) {
    new (memory) search_picker_t();
}

void memory_destroy(void* memory) {
    auto* p = static_cast<search_picker_t*>(memory);
    search_picker_leave(*p);
    edit_destroy(p->list.filter);
    p->~search_picker_t();
}

widget_kind_t field_kind() {
    widget_kind_t k;
    k.name = "search picker";
    k.draw = draw_search_picker;
    k.stays_in = field_stays;
    k.frame_key = field_frame_key;
    k.input_begin = search_picker_input_begin;
    k.input_end = search_picker_input_end;
    k.event = search_picker_event;
    k.holds_input = p_search_picker_holds_input;
    k.mouse = button_mouse;
    k.key = button_key;
    k.memory_size = sizeof(search_picker_t);
    k.memory_init = memory_init;
    k.memory_destroy = memory_destroy;
    k.gone = search_picker_gone;
    return k;
}

widget_kind_t list_kind() {
    widget_kind_t k = drawing_kind("search list", draw_box_fill);
    k.draw_after = draw_box_border;
    k.place = search_picker_place;
    return k;
}

widget_kind_t row_kind() {
    widget_kind_t k;
    k.name = "search row";
    k.draw = draw_search_picker_row;
    k.stays_in = stays_in_box;
    k.frame_key = row_frame_key;
    k.mouse = row_mouse;
    k.key = row_key;
    return k;
}

bool p_header_row(const search_picker_t& p, int64_t row) {
    const int64_t item = p.rows[static_cast<size_t>(row)].item;
    return item >= 0 && p.items[static_cast<size_t>(item)].header;
}

id_t layer_of(const search_picker_t& p) {
    return p_part_id(p.id, FILTER_LIST_LAYER);
}

// Open and its popup on top.
bool p_mine(const ui_t& ui, const search_picker_t& p) {
    return p.open && p_popup(ui.input) == layer_of(p);
}

bool p_same_item(const search_picker_item_t& a, const search_picker_item_t& b) {
    return a.text == b.text && a.detail == b.detail && a.font_name == b.font_name && a.header == b.header &&
           a.divider == b.divider && p_text_runs_same(a.text_runs, b.text_runs) &&
           p_text_runs_same(a.detail_runs, b.detail_runs);
}

// The row of this picker under the mouse, or -1.
int64_t p_row_under_mouse(const ui_t& ui, const search_picker_t& p) {
    const control_t* under = p_control(ui.input, p_mouse_target(ui.input, false, 0));
    if (under == nullptr) return -1;
    const int64_t row = under->value;
    if (row < 0 || row >= static_cast<int64_t>(p.rows.size()) || p_list_row_id(p.id, row) != under->id) return -1;
    return row;
}

// The row pressed this frame, the last one; -1 when none.
int64_t p_pressed_row(const ui_t& ui, const search_picker_t& p) {
    return p_list_selected(ui.input, p.id, static_cast<int64_t>(p.rows.size()), true);
}

// Hover: the highlight follows the mouse only once it moves.
void search_picker_mouse(ui_t& ui, search_picker_t& p) {
    const input_t& input = ui.input;
    if (p.mouse[0] == input.mouse_x && p.mouse[1] == input.mouse_y) return;
    p.mouse[0] = input.mouse_x;
    p.mouse[1] = input.mouse_y;
    if (!p_mine(ui, p)) return;
    const int64_t row = p_row_under_mouse(ui, p);
    if (row < 0 || p_header_row(p, row) || row == p.list.highlight) return;
    p.list.highlight = row;
    request_redraw();
}

rect_t card_rect(ui_t& ui, const search_picker_t& p, rect_t field) {
    const float s = ui_scale();
    const int64_t shown = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(p.rows.size()), 1), MOST_ROWS_SHOWN);
    const float w = std::max(field.w, LEAST_CARD_WIDTH * s);
    const float h =
        static_cast<float>(shown) * p.list.field_height + 3 * p.list.pad + p.list.field_height + p.list.footer_height;
    return place_card(field, w, h, card_side_v::BELOW, 1 * s, 8 * s, card_align_v::START, p_card_bounds(ui, {}), 0);
}

void search_picker_popup(ui_t& ui, search_picker_t& p) {
    const card_anchor_box_t field = p_card_anchor_box(ui, {p.id, {}}, false);
    if (field.found) p.card = card_rect(ui, p, field.rect);
    widget_config_t config;
    config.data = &p;
    popup_card_begin(ui, layer_of(p), p.card, APP_POPUP_Z, 0, &SEARCH_LIST_KIND, config);

    filter_list_t& fl = p.list;
    const float s = ui_scale();
    // A group's heading shows with its first item.
    if (fl.follow && fl.highlight > 0 && p_header_row(p, fl.highlight - 1)) {
        const float view = std::max(0.0f, p.card.h - fl.field_height - 3 * fl.pad - fl.footer_height);
        list_scroll_to_row(fl.scroll, fl.highlight - 1, fl.field_height / s, view, 0, {});
    }
    const int64_t count = static_cast<int64_t>(p.rows.size());
    const list_range_t range = filter_list_popup_begin(ui, fl, p.id, p.card, fl.scroll, count, p.font, "Filter",
                                                       part_name(p.name, "search"), true, {});
    for (int64_t i = range.first; i <= range.last; ++i) {
        const bool plain = i < count && !p_header_row(p, i);
        const id_t id = p_list_row_id(p.id, i);
        boxel_box_config_t box;
        box.width = boxel_grow();
        box.height = boxel_fixed(fl.field_height);
        widget_config_t row_config;
        row_config.data = &p;
        row_config.part = i;
        if (plain) {
            control_t control;
            control.script_name = std::string(part_name(p.name, "row/%", i));
            control.buttons = BUTTON_LEFT | BUTTON_RIGHT;
            control.hover = true;
            control.value = i;
            widget_begin(ui, SEARCH_ROW_KIND, id, box, row_config, control);
        } else {
            widget_begin(ui, SEARCH_ROW_KIND, id, box, row_config);
        }
        boxel_box_end(ui.layout);
    }
    list_end(ui);
    plain_dialog_end(ui);
}

}  // namespace

const widget_kind_t SEARCH_PICKER_KIND = field_kind();
const widget_kind_t SEARCH_LIST_KIND = list_kind();
const widget_kind_t SEARCH_ROW_KIND = row_kind();

// ---- Copies ----------------------------------------------------------------------------------

bool search_picker_items(search_picker_t& p, std::span<const search_picker_item_t> items) {
    bool same = p.items.size() == items.size();
    for (size_t i = 0; same && i < items.size(); ++i) same = p_same_item(p.items[i], items[i]);
    if (same) return false;
    p.items.assign(items.begin(), items.end());
    return true;
}

bool search_picker_text(std::string& slot, std::string_view text) {
    if (slot == text) return false;
    slot.assign(text);
    return true;
}

// ---- Filtering -------------------------------------------------------------------------------

bool p_search_picker_unedited(const search_picker_t& p) {
    return p.allow_typed && !p.current.empty() && p.list.filter.bytes == p.current;
}

std::string_view p_search_picker_query(const search_picker_t& p) {
    if (p_search_picker_unedited(p)) return {};
    return base::trim_blanks(p.list.filter.bytes);
}

int64_t p_search_picker_current_row(const search_picker_t& p, std::string_view text) {
    for (size_t r = 0; r < p.rows.size(); ++r) {
        const int64_t item = p.rows[r].item;
        if (item < 0) continue;
        const search_picker_item_t& it = p.items[static_cast<size_t>(item)];
        if (!it.header && base::p_equal_ignore_case(it.text, text)) return static_cast<int64_t>(r);
    }
    return -1;
}

int64_t p_search_picker_settle(const search_picker_t& p, int64_t start, int64_t step) {
    const int64_t n = static_cast<int64_t>(p.rows.size());
    for (const int64_t dir : {step, -step}) {
        int64_t r = start;
        while (r >= 0 && r < n && p_header_row(p, r)) r += dir;
        if (r >= 0 && r < n) return r;
    }
    return std::clamp<int64_t>(start, 0, std::max<int64_t>(n - 1, 0));
}

void search_picker_filter(search_picker_t& p, bool items_changed) {
    filter_list_t& fl = p.list;
    bool changed = false;
    if (fl.filter.changes != fl.seen_changes) {
        fl.seen_changes = fl.filter.changes;
        fl.highlight = 0;
        fl.follow = true;
        changed = true;
    }
    if (!changed && !items_changed) return;

    p.rows.clear();
    const bool unedited = p_search_picker_unedited(p);
    const std::string_view query = p_search_picker_query(p);
    int64_t pending_header = -1;
    bool pending_divider = false;
    bool exact = false;
    auto add = [&](int64_t item) {
        const bool divider = item >= 0 && p.items[static_cast<size_t>(item)].divider;
        p.rows.push_back({item, (divider || pending_divider) && !p.rows.empty()});
        pending_divider = false;
    };
    for (size_t i = 0; i < p.items.size(); ++i) {
        const search_picker_item_t& it = p.items[i];
        const int64_t item = static_cast<int64_t>(i);
        if (it.header) {
            if (query.empty()) {
                add(item);
                continue;
            }
            if (pending_header >= 0 && p.items[static_cast<size_t>(pending_header)].divider) pending_divider = true;
            pending_header = item;
            continue;
        }
        const bool match = query.empty() || base::p_find_ignore_case(it.text, query) != std::string_view::npos ||
                           base::p_find_ignore_case(it.detail, query) != std::string_view::npos;
        if (!match) {
            if (it.divider) pending_divider = true;
            continue;
        }
        if (pending_header >= 0) {
            add(pending_header);
            pending_header = -1;
        }
        add(item);
        if (base::p_equal_ignore_case(it.text, query) || base::p_equal_ignore_case(it.detail, query)) exact = true;
    }
    if (!query.empty() && !p.typed_label.empty() && !exact) p.rows.push_back({-1, !p.rows.empty()});

    const int64_t last = std::max<int64_t>(static_cast<int64_t>(p.rows.size()) - 1, 0);
    if (!unedited) {
        int64_t row = -1;
        if (!query.empty() && changed) row = p_search_picker_current_row(p, query);
        fl.highlight = row >= 0 ? row : p_search_picker_settle(p, std::clamp<int64_t>(fl.highlight, 0, last), 1);
    } else if (!changed && fl.highlight >= 0) {
        fl.highlight = p_search_picker_settle(p, std::clamp<int64_t>(fl.highlight, 0, last), 1);
    } else {
        fl.highlight = p_search_picker_current_row(p, p.current);
    }
    fl.follow = true;
}

std::string search_picker_typed_label(std::string_view label, std::string_view text) {
    const size_t at = label.find('%');
    if (at == std::string_view::npos) return std::string(label);
    std::string out(label.substr(0, at));
    out += text;
    out += label.substr(at + 1);
    return out;
}

// ---- Opening, closing and picking ------------------------------------------------------------

bool p_search_picker_open(ui_t& ui, id_t id) {
    auto* p = static_cast<search_picker_t*>(p_widget_memory(ui, SEARCH_PICKER_KIND, id));
    return p != nullptr && p_mine(ui, *p);
}

void search_picker_open(ui_t& ui, search_picker_t& p) {
    filter_list_popup_open(ui, p.list, p.id, nullptr);
    if (p.allow_typed && !p.current.empty()) {
        edit_t& e = p.list.filter;
        edit_set_text(e, p.current);
        edit_set_caret(e, static_cast<int64_t>(e.bytes.size()), 0);
        e.undo_joins = false;
    }
    p.open = true;
    p.mouse[0] = ui.input.mouse_x;
    p.mouse[1] = ui.input.mouse_y;
    search_picker_filter(p, true);
}

void search_picker_leave(search_picker_t& p) {
    p.open = false;
    p.rows.clear();
    font_forget_previews();
}

void search_picker_close(ui_t& ui, search_picker_t& p) {
    if (!p.open) return;
    if (p_popup(ui.input) == layer_of(p)) layer_close(ui);
    search_picker_leave(p);
}

void search_picker_pick(ui_t& ui, search_picker_t& p, int64_t row) {
    if (row < 0 || row >= static_cast<int64_t>(p.rows.size()) || p_header_row(p, row)) return;
    const int64_t item = p.rows[static_cast<size_t>(row)].item;
    report_t r;
    r.id = p.id;
    r.code = report_code::PICKED;
    r.value = item;
    r.text = item >= 0 ? p.items[static_cast<size_t>(item)].text : std::string(p_search_picker_query(p));
    search_picker_close(ui, p);
    report(ui.input, r, ui.input.modifiers, true);
    request_redraw();
}

// ---- Building --------------------------------------------------------------------------------

void search_picker(ui_t& ui, id_t id, std::string_view chosen, std::span<const search_picker_item_t> items,
                   bool enabled, std::string_view placeholder, std::string_view typed_label, bool allow_typed,
                   std::string_view no_match, bool font_rows, font_t* font, boxel_sizing_t width, float row_height,
                   std::string_view name) {
    if (font == nullptr) font = font_ui(false);
    const float s = ui_scale();
    const float height = row_height > 0 ? row_height * s : 12 * s + font->line_height;

    boxel_box_config_t box;
    box.width = width;
    box.height = boxel_fixed(height);
    widget_config_t config;
    config.font = font;
    config.text = base::arena_text(chosen.empty() ? placeholder : chosen);
    config.flags = (chosen.empty() ? FIELD_PLACEHOLDER : 0) | (enabled ? FIELD_ENABLED : 0);
    const control_t control = click_box_control(id, ui.layer, &SEARCH_PICKER_KIND, enabled, true, name);
    auto& p = *static_cast<search_picker_t*>(widget_begin(ui, SEARCH_PICKER_KIND, id, box, config, control));
    boxel_box_end(ui.layout);

    p.id = id;
    p.enabled = enabled;
    p.font_rows = font_rows;
    p.allow_typed = allow_typed;
    p.font = font;
    p.name.assign(name);
    p.list.pad = 0.3f * font->line_height;
    p.list.field_height = 2 * p.list.pad + font->line_height;

    if (p.open) {
        const input_t& input = ui.input;
        const id_t below = input.layers.size() >= 2 ? input.layers[input.layers.size() - 2].id : 0;
        const bool on_top = p_popup(input) == layer_of(p) && below == ui.layer;
        if (!enabled || !on_top) search_picker_close(ui, p);
    }

    bool changed = search_picker_items(p, items);
    changed = search_picker_text(p.typed_label, typed_label) || changed;
    changed = search_picker_text(p.current, allow_typed ? chosen : std::string_view()) || changed;
    changed = search_picker_text(p.no_match, no_match) || changed;
    if (p.open) {
        search_picker_filter(p, changed);
        search_picker_popup(ui, p);
    }
}

// ---- Slots -----------------------------------------------------------------------------------

void draw_search_picker(ui_t& ui, widget_record_t& record, rect_t rect) {
    const search_picker_t& p = picker_of(record);
    const bool placeholder = (record.config.flags & FIELD_PLACEHOLDER) != 0;
    draw_field_box(ui, record, rect, record.config.text, {}, placeholder, p.enabled, p.open, true, record.config.font);
}

bool search_picker_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared) {
    search_picker_t& p = *static_cast<search_picker_t*>(record.config.data);
    const card_anchor_box_t field = p_card_anchor_box(ui, {p.id, {}}, true);
    if (!field.found) return false;
    const rect_t rect = card_rect(ui, p, field.rect);
    const boxel_box_t& box = ui.layout.boxes[static_cast<size_t>(record.box)];
    if (box.position[0] == rect.x && box.position[1] == rect.y && box.final_size[0] == rect.w &&
        box.final_size[1] == rect.h) {
        return false;
    }
    p.card = rect;
    const float list_height = std::max(0.0f, rect.h - p.list.field_height - 3 * p.list.pad - p.list.footer_height);
    return move_popup_root(ui, declared, layer_of(p), p_part_id(p.id, FILTER_LIST_LIST), rect, list_height);
}

void search_picker_input_begin(ui_t& ui, widget_record_t& record) {
    search_picker_t& p = picker_of(record);
    if (p.open && !p_mine(ui, p)) {
        search_picker_leave(p);
        return;
    }
    search_picker_mouse(ui, p);
}

void search_picker_input_end(ui_t& ui, widget_record_t& record) {
    search_picker_t& p = picker_of(record);
    if (p.open && !p_mine(ui, p)) search_picker_leave(p);
    if (!p.open) {
        if (p_popup_opener_clicked(ui, record, p.enabled)) search_picker_open(ui, p);
        return;
    }
    search_picker_mouse(ui, p);
    search_picker_filter(p, false);
    const int64_t pressed = p_pressed_row(ui, p);
    if (pressed >= 0) search_picker_pick(ui, p, pressed);
}

bool search_picker_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    if (event.kind != platform_event_kind_t::KEYBOARD || !event.key_pressed || p_is_button(event)) return false;
    search_picker_t& p = picker_of(record);
    if (!p_mine(ui, p) || p_key_first_of(ui, PICKER_KEYS, KEY_EXTRAS_ANY) == 0) return false;
    search_picker_filter(p, false);
    filter_list_t& fl = p.list;
    const int64_t count = static_cast<int64_t>(p.rows.size());
    const int64_t before = fl.highlight;
    key_event_t current;
    current.matches = ui.key_match;
    current.repeat = event.repeat;
    const int64_t page = p_filter_list_page(p_filter_list_view(fl.scroll), fl.field_height);
    const list_key_t key = list_highlight_key(ui, fl.highlight, fl.follow, count, page, current, 0, 0);
    if (key.moved) {
        fl.highlight = p_search_picker_settle(p, fl.highlight, fl.highlight < before ? -1 : 1);
        request_redraw();
        return true;
    }
    if (!p_key(ui, key_action::ACTIVATE, KEY_EXTRAS_ANY)) return key.handled;
    if (event.repeat) return true;
    const int64_t pressed = p_pressed_row(ui, p);
    if (pressed < 0 && fl.highlight < 0) {
        search_picker_close(ui, p);
        request_redraw();
        return true;
    }
    const int64_t row = pressed >= 0 ? pressed : std::clamp<int64_t>(fl.highlight, 0, std::max<int64_t>(count - 1, 0));
    search_picker_pick(ui, p, row);
    return true;
}

bool p_search_picker_holds_input(ui_t& ui, widget_record_t& record) {
    return p_mine(ui, picker_of(record));
}

void search_picker_gone(ui_t& ui, void* memory) {
    search_picker_close(ui, *static_cast<search_picker_t*>(memory));
}

// ---- Drawing a row ---------------------------------------------------------------------------

void draw_search_picker_row(ui_t&, widget_record_t& record, rect_t rect) {
    const search_picker_t& p = *static_cast<const search_picker_t*>(record.config.data);
    const int64_t row = record.config.part;
    const theme_colors_t& colors = frame_colors();
    const float pad = p.list.pad;
    font_t* font = p.font;
    const rect_t text_area{rect.x + 2 * pad, rect.y, rect.w - 4 * pad, rect.h};
    if (p.rows.empty()) {
        const rect_t at{rect.x + 2 * pad, rect.y + pad, rect.w - 4 * pad, font->line_height};
        draw_text_in_rect(font, p.no_match, at, colors.text_muted, text_overflow_t::ELLIPSIS, text_align_t::LEFT, 0, {},
                          0, {});
        return;
    }
    if (row < 0 || row >= static_cast<int64_t>(p.rows.size())) return;
    const search_picker_row_t& r = p.rows[static_cast<size_t>(row)];
    if (r.divider) {
        const float x0 = std::round(rect.x + 2 * pad);
        const float x1 = std::round(rect.x + rect.w - 2 * pad);
        draw_rect({x0, std::round(rect.y), x1 - x0, 1}, colors.divider);
    }
    if (r.item >= 0 && p.items[static_cast<size_t>(r.item)].header) {
        draw_text_in_rect(font, p.items[static_cast<size_t>(r.item)].text, text_area, colors.text_hint,
                          text_overflow_t::ELLIPSIS, text_align_t::LEFT, 0, {}, 0, {});
        return;
    }
    const bool highlighted = row == p.list.highlight;
    if (highlighted) draw_rounded_rect(rect, 7 * ui_scale(), colors.row_selected);
    color_t ink = highlighted ? colors.row_selected_text : colors.text;
    const std::string_view query = p_search_picker_query(p);
    if (r.item < 0) {
        draw_text_in_rect(font, base::arena_text(search_picker_typed_label(p.typed_label, query)), text_area, ink,
                          text_overflow_t::ELLIPSIS, text_align_t::LEFT, 0, {}, 0, {});
        return;
    }
    const search_picker_item_t& it = p.items[static_cast<size_t>(r.item)];
    font_t* row_font = font;
    bool missing_font = false;
    if (!it.font_name.empty()) {
        font_t* preview = font_preview(it.font_name, static_cast<int64_t>(font->pixel_size));
        if (preview != nullptr) {
            row_font = preview;
        } else {
            missing_font = true;
        }
    }
    rect_t area = text_area;
    if (!it.detail.empty()) {
        const std::vector<text_run_t> detail_runs = text_match_runs(it.detail, query, it.detail_runs);
        const rect_t right{area.x + area.w / 2, area.y, area.w / 2, area.h};
        const float drawn =
            draw_text_in_rect(row_font, it.detail, right, highlighted ? colors.text_dim : colors.text_hint,
                              text_overflow_t::ELLIPSIS, text_align_t::RIGHT, 0, detail_runs, 0, {});
        area.w = std::max(0.0f, area.w - drawn - 2 * pad);
    }
    const std::vector<text_run_t> runs = text_match_runs(it.text, query, it.text_runs);
    if (missing_font && p.font_rows) ink = colors.text_muted;
    draw_text_in_rect(row_font, it.text, area, ink,
                      query.empty() ? text_overflow_t::ELLIPSIS : text_overflow_t::MATCH_ELLIPSIS, text_align_t::LEFT,
                      0, runs, 0, {});
}

}  // namespace vuzar
