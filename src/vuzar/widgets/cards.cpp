// Floating cards: the anchor lookup, the card look and box, moving a laid-out card, and the
// general card beside an anchor (kind "floating card"); see cards.h.
#include "vuzar/widgets/cards.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <type_traits>

#include "base/fatal.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/plain_dialogs.h"

namespace vuzar {

card_anchor_box_t p_card_anchor_box(ui_t& ui, const card_anchor_t& anchor, bool this_build_only) {
    if (anchor.id == 0) return {anchor.rect, true};
    boxel_id_entry_t* entry = boxel_id_find(ui.layout.ids, anchor.id);
    if (entry == nullptr) return {};
    if (this_build_only && entry->frame != ui.layout.ids.frame) return {};
    return {entry->rect, true};
}

void card_set_look(ui_t& ui) {
    const theme_colors_t& colors = frame_colors();
    const float r = 7 * ui_scale();
    set_look(ui, look_of(colors.card_bg, colors.card_border, {r, r, r, r}, {1, 1, 1, 1}));
}

void* card_open(ui_t& ui, id_t id, boxel_sizing_t width, boxel_sizing_t height, const boxel_float_config_t& floating,
                float padding, float gap, bool look, const widget_kind_t* kind, const widget_config_t& config) {
    box_decl_t d;
    d.direction = boxel_direction_t::TOP_TO_BOTTOM;
    d.width = width;
    d.height = height;
    d.gap = gap;
    d.padding = {padding, padding, padding, padding};
    void* memory = nullptr;
    if (kind != nullptr) {
        memory = widget_begin(ui, *kind, id, box_layout(d), config);
    } else {
        box_begin(ui, id, d);
    }
    if (look) card_set_look(ui);
    ui.layout.boxes[ui.layout.open.back()].clips = true;
    boxel_float(ui.layout, floating);
    return memory;
}

bool move_card_root(const ui_t& ui, std::vector<boxel_box_t>& boxes, id_t id, rect_t rect) {
    boxel_box_t* box = built_box(ui.layout, boxes, id);
    if (box == nullptr) return false;
    float w = rect.w;
    float h = rect.h;
    if (!(w > 0) || !(h > 0)) w = h = FLT_MIN;
    box->float_config.offset = {rect.x, rect.y};
    box->config.width = boxel_fixed(w);
    box->config.height = boxel_fixed(h);
    box->size = {w, h};
    box->least = {w, h};
    box->reported_least = {w, h};
    return true;
}

// ---- Cards beside an anchor ------------------------------------------------------------------

namespace {

static_assert(std::is_trivially_copyable_v<card_state_t>, "card_state_t is copied into widget memory whole");

card_state_t& state_of(void* memory) {
    return *static_cast<card_state_t*>(memory);
}

bool p_card_kind(const widget_kind_t& kind) {
    return kind.place == card_place || kind.layout_end == card_layout_end;
}

rect_t rect_intersect(rect_t a, rect_t b) {
    const float x = std::max(a.x, b.x);
    const float y = std::max(a.y, b.y);
    const float right = std::min(a.x + a.w, b.x + b.w);
    const float bottom = std::min(a.y + a.h, b.y + b.h);
    return {x, y, std::max(0.0f, right - x), std::max(0.0f, bottom - y)};
}

bool p_same_rect(rect_t a, rect_t b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace

card_opened_t card_open_on(ui_t& ui, id_t id, const card_anchor_t& anchor, const card_options_t& options,
                           const widget_kind_t& kind) {
    for (const widget_open_t& open : ui.widgets.open) {
        if (p_card_kind(*ui.widgets.records[open.record].kind)) {
            base::fatal("A floating card is already open: they do not nest");
        }
    }
    if (ui.layer != 0 && ui.layer == p_popup(ui.input)) base::fatal("A floating card cannot be built in a popup");
    const bool vertical = p_card_axis(options.side);
    card_anchor_box_t found = p_card_anchor_box(ui, anchor, true);
    if (!found.found) return {};
    const rect_t a = found.rect;
    const float s = ui_scale();

    card_state_t state;
    state.owner = options.owner;
    state.typing = options.typing;
    state.keys = options.keys;
    state.side = options.side;
    state.align = options.align;
    state.gap = options.gap * s;
    state.margin = 8 * s;
    state.offset = (options.padding + options.align_offset) * s;
    state.bounds = options.bounds;
    state.anchor = anchor;
    state.anchor_box = a;

    float x = a.x;
    float y = a.y;
    if (void* before = p_widget_memory(ui, kind, id); before != nullptr) {
        const card_state_t& last = state_of(before);
        if (last.laid_out > 0) {
            x = last.card_rect.x;
            y = last.card_rect.y;
            // A moving anchor box is followed by the place slot; a fixed rectangle only by a
            // build that sees it.
            if (anchor.id == 0 && !p_same_rect(a, last.anchor_box)) request_redraw();
        }
    }

    card_room_t room;
    if (options.side == card_side_v::INSIDE) {
        room.width = std::max(0.0f, a.w);
        room.height = std::max(0.0f, a.h - state.gap);
    } else {
        room = card_side(ui, a, vertical, state.gap, state.margin, options.bounds);
    }
    if (options.max_height > 0) room.height = std::min(room.height, options.max_height * s);
    const float width = options.width_from_anchor ? a.w : options.width * s;

    boxel_sizing_t w_sizing = boxel_fit(0, FLT_MIN);
    boxel_sizing_t h_sizing = boxel_fit(0, FLT_MIN);
    if (room.width > 0 && room.height > 0) {
        float cap = options.max_width > 0 ? std::min(options.max_width * s, room.width) : room.width;
        w_sizing = width > 0 ? boxel_fixed(std::min(width, cap)) : boxel_fit(0, cap);
        h_sizing = boxel_fit(0, room.height);
    }
    boxel_float_config_t f;
    f.offset = {x, y};
    f.z = p_card_z(ui);
    void* memory = card_open(ui, id, w_sizing, h_sizing, f, options.padding, options.child_gap, true, &kind, {});
    std::memcpy(memory, &state, sizeof state);
    widget_push(ui);

    mouse_box_options_t mouse;
    mouse.buttons = BUTTONS_ALL;
    mouse.script_name = options.name;
    build_control(ui, mouse_box_control(id, ui.layer, mouse));
    gesture_box(ui, id, ui.layer, true, true, options.name);
    return {memory, room.width, room.height};
}

void card_close(ui_t& ui, const widget_kind_t& kind) {
    widget_open_t open = widget_pop(ui, kind);
    const card_state_t& state = state_of(ui.widgets.records[open.record].memory);
    std::vector<control_t>& controls = ui.widgets.controls;
    for (size_t i = static_cast<size_t>(open.controls); i < controls.size(); ++i) {
        if (controls[i].typing && !state.typing) {
            base::fatal(
                "A floating card takes no typing unless card_options_t.typing: no text field or typing box inside it");
        }
        if (!state.typing) controls[i].focusable = false;
    }
    boxel_box_end(ui.layout);
}

bool card_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared) {
    card_state_t& state = state_of(record.memory);
    if (state.anchor.id != 0) {
        card_anchor_box_t found = p_card_anchor_box(ui, state.anchor, true);
        if (found.found) state.anchor_box = found.rect;
    }
    const boxel_box_t& box = ui.layout.boxes[static_cast<size_t>(record.box)];
    const rect_t rect = place_card(state.anchor_box, box.final_size[0], box.final_size[1], state.side, state.gap,
                                   state.margin, state.align, p_card_bounds(ui, state.bounds), state.offset);
    const bool empty = !(rect.w > 0) || !(rect.h > 0);
    const float w = empty ? FLT_MIN : rect.w;
    const float h = empty ? FLT_MIN : rect.h;
    if (box.position[0] == rect.x && box.position[1] == rect.y && box.final_size[0] == w && box.final_size[1] == h) {
        return false;
    }
    return move_card_root(ui, declared, record.id, rect);
}

void card_layout_end(ui_t& ui, widget_record_t& record) {
    card_state_t& state = state_of(record.memory);
    const boxel_box_t& box = ui.layout.boxes[static_cast<size_t>(record.box)];
    state.card_rect = p_box_rect(box);
    state.visible_rect = rect_intersect(state.card_rect, box.clip);
    state.laid_out = box.walk_index > 0 ? static_cast<int64_t>(ui.layout.ids.frame) : 0;
}

bool card_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    const card_state_t& state = state_of(record.memory);
    if (state.keys == 0 || p_is_button(event) || event.kind != platform_event_kind_t::KEYBOARD) return false;
    if (record.layer != p_top_layer(ui.input)) return false;
    if (state.owner != 0 && ui.input.focus_id != state.owner) return false;
    if (p_key_first_of(ui, state.keys, KEY_EXTRAS_ANY) == 0) return false;
    key_take(ui, event, record.id);
    return true;
}

void card_watch(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    if (!p_is_button(event) || !event.key_pressed) return;
    if (record.layer != p_top_layer(ui.input)) return;
    if (p_report(ui.input, record.id, report_code::PRESSED_OUTSIDE) != nullptr) return;
    const card_state_t& state = state_of(record.memory);
    const float x = ui.input.mouse_x;
    const float y = ui.input.mouse_y;
    if (p_point_in(state.card_rect, x, y) && p_point_in(state.visible_rect, x, y)) return;
    report_t r;
    r.id = record.id;
    r.code = report_code::PRESSED_OUTSIDE;
    report(ui, r, true);
}

namespace {

widget_kind_t floating_card_kind() {
    widget_kind_t k = drawing_kind("floating card", draw_box_fill);
    k.draw_after = draw_box_border;
    k.layout_end = card_layout_end;
    k.event = card_event;
    k.watch = card_watch;
    k.place = card_place;
    k.memory_size = sizeof(card_state_t);
    return k;
}

}  // namespace

const widget_kind_t FLOATING_CARD_KIND = floating_card_kind();

}  // namespace vuzar
