// Tooltips: registering, choosing the shown one after each input pass, and building its card;
// see tooltips.h.
//
// Card placement, with g = 6 and m = 8 units, w the card's width:
//   beside a rect   right of it when the room right (window − m − rect right − g) is at least w
//                   or at least the room left (rect x − g − m), else left; centred on the box
//   by the box      below when the room below is at least the room above (card_side), else
//                   above; starting at the mouse x where it was shown, within the box's span
// The card floats at z 300 and is kept inside the window with margin m.
#include "vuzar/widgets/tooltips.h"

#include <algorithm>
#include <limits>

#include "base/arena.h"
#include "base/fatal.h"
#include "vuzar/text/shorten.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/labels.h"

namespace vuzar {

namespace {

constexpr double TOOLTIP_DELAY = 0.5;
constexpr float TOOLTIP_WIDTH = 320;
constexpr int16_t TOOLTIP_Z = 300;

tooltip_t* find(std::vector<tooltip_t>& list, id_t id) {
    for (tooltip_t& t : list) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

tooltip_t in_frame_storage(const tooltip_t& record) {
    tooltip_t copy = record;
    copy.text = base::arena_text(record.text);
    copy.runs = base::arena_array(record.runs);
    return copy;
}

}  // namespace

// ---- Registering -----------------------------------------------------------------------------

void tooltip_add(ui_t& ui, const tooltip_t& record) {
    std::vector<tooltip_t>& list = ui.widgets.texts.tooltips;
    tooltip_t* existing = find(list, record.id);
    if (existing != nullptr) {
        if (!existing->whole_text) base::fatal("Duplicate tooltip");
        *existing = in_frame_storage(record);
        return;
    }
    list.push_back(in_frame_storage(record));
}

void tooltip(ui_t& ui, id_t id, std::string_view text, float max_width, text_runs_t runs) {
    tooltip_t t;
    t.id = id;
    t.layer = ui.layer;
    t.text = text;
    t.runs = runs;
    t.max_width = max_width;
    t.delay = TOOLTIP_DELAY;
    tooltip_add(ui, t);
}

void tooltip_beside(ui_t& ui, id_t id, std::string_view text, rect_t beside) {
    tooltip_t t;
    t.id = id;
    t.layer = ui.layer;
    t.text = text;
    t.max_width = TOOLTIP_WIDTH;
    t.delay = TOOLTIP_DELAY;
    t.beside = beside;
    tooltip_add(ui, t);
}

void label_whole_text(ui_t& ui, id_t id, std::string_view text, font_t* font, text_fit_t fit, float letter_spacing,
                      text_runs_t runs) {
    if (text.empty()) return;
    // As laid out last frame: the layout's table keeps each id's last rect.
    boxel_id_entry_t* entry = boxel_id_find(ui.layout.ids, id);
    if (entry == nullptr) return;
    rect_t r = entry->rect;
    if (!(r.w > 0) || !(r.h > 0) || !p_point_in(r, ui.input.mouse_x, ui.input.mouse_y)) return;
    std::vector<tooltip_t>& list = ui.widgets.texts.tooltips;
    if (find(list, id) != nullptr) return;
    text_shown_t shown = text_shown(font, text, r.w, static_cast<text_overflow_t>(fit), letter_spacing, runs);
    if (!shown.cut) return;
    tooltip_t t;
    t.id = id;
    t.layer = ui.layer;
    t.text = text;
    t.runs = runs;
    t.max_width = TOOLTIP_WIDTH;
    t.delay = TOOLTIP_DELAY;
    t.whole_text = true;
    list.push_back(in_frame_storage(t));
}

tooltip_pick_t p_whole_text_at_mouse(const ui_t& ui) {
    const input_t& input = ui.input;
    const id_t top = p_top_layer(input);
    const id_t target = ui.hovered != 0 ? ui.hovered : p_mouse_target(input, false, 0);
    for (const tooltip_t& t : ui.widgets.texts.tooltips) {
        if (!t.whole_text || t.layer != top) continue;
        const control_t* c = p_control(input, t.id);
        if (c == nullptr || !p_point_in(c->rect, input.mouse_x, input.mouse_y) ||
            !p_point_in(c->clip, input.mouse_x, input.mouse_y)) {
            continue;
        }
        // Labels take no hover: the hover must be the label's own place, not a box over it.
        bool here = target == 0 || target == t.id || p_depth_within(input, target, t.id) >= 0 ||
                    p_depth_within(input, t.id, target) >= 0;
        if (here) return {t.id, t.delay};
    }
    return {};
}

// ---- Choosing --------------------------------------------------------------------------------

void tooltip_input_end(ui_t& ui, double now) {
    tooltip_state_t& st = ui.widgets.texts.tooltip;
    const input_t& input = ui.input;
    if (input.mouse_x != st.last_mouse_x || input.mouse_y != st.last_mouse_y) {
        st.moved_at = now;
        st.last_mouse_x = input.mouse_x;
        st.last_mouse_y = input.mouse_y;
    }
    if (input.buttons_held != 0) {
        st.pressed_at = now;
        st.shown = 0;
        st.candidate = 0;
        return;
    }
    tooltip_pick_t pick;
    const id_t top = p_top_layer(input);
    if (ui.hovered != 0) {
        for (const tooltip_t& t : ui.widgets.texts.tooltips) {
            if (t.id == ui.hovered && t.layer == top) {
                pick = {t.id, t.delay};
                break;
            }
        }
    }
    if (pick.id == 0) pick = p_whole_text_at_mouse(ui);
    if (pick.id != st.candidate) {
        st.candidate = pick.id;
        st.candidate_delay = pick.delay;
        st.candidate_at = now;
    }
    if (pick.id == 0) {
        st.shown = 0;
        return;
    }
    if (st.shown == pick.id) return;
    double since = std::max({st.moved_at, st.candidate_at, st.pressed_at});
    if (now - since >= pick.delay) {
        st.shown = pick.id;
        st.shown_mouse_x = input.mouse_x;
        request_redraw();
    } else {
        st.shown = 0;
        request_frame_at(since + pick.delay);
    }
}

void tooltip_input_end(ui_t& ui) {
    tooltip_input_end(ui, time_now());
}

// ---- The card --------------------------------------------------------------------------------

void tooltip_build(ui_t& ui) {
    tooltip_state_t& st = ui.widgets.texts.tooltip;
    if (st.shown == 0) return;
    const id_t top = p_top_layer(ui.input);
    const tooltip_t* rec = nullptr;
    for (const tooltip_t& t : ui.widgets.texts.tooltips) {
        if (t.id == st.shown && t.layer == top) {
            rec = &t;
            break;
        }
    }
    if (rec == nullptr) return;
    card_anchor_box_t anchor = p_card_anchor_box(ui, {rec->id, {}}, true);
    if (!anchor.found) base::fatal("Tooltip requires a box built this frame");
    const rect_t a = anchor.rect;
    const rect_t window = ui.layout.window;

    const float s = ui_scale();
    const float g = 6 * s;
    const float m = 8 * s;
    const float most = rec->max_width * s;
    font_t* font = font_ui(false);
    const float natural = text_measure(font, rec->text, rec->runs, 0, 0, TEXT_NO_LIMIT);
    const float w = std::min(most, natural + 2 * m + 2);

    boxel_float_config_t f;
    f.z = TOOLTIP_Z;
    f.keep_on_screen = true;
    f.margin = m;
    float room_w = 0;
    float room_h = 0;
    if (rec->beside.w > 0) {
        const float bx = rec->beside.x;
        const float bw = rec->beside.w;
        const float right = window.w - m - (bx + bw) - g;
        const float left = bx - g - m;
        const float y = a.y + a.h / 2;
        if (right >= w || right >= left) {
            f.own_point = boxel_attach_point_t::LEFT_CENTRE;
            f.offset = {bx + bw + g, y};
            room_w = std::max(0.0f, right);
        } else {
            f.own_point = boxel_attach_point_t::RIGHT_CENTRE;
            f.offset = {bx - g, y};
            room_w = std::max(0.0f, left);
        }
        room_h = std::max(0.0f, window.h - 2 * m);
    } else {
        card_room_t room = card_side(ui, a, true, g, m, {});
        const float x = std::min(std::max(0.0f, a.w - w), std::max(0.0f, st.shown_mouse_x - a.x));
        f.attach = rec->id;
        if (room.side == card_side_v::BELOW) {
            f.parent_point = boxel_attach_point_t::LEFT_BOTTOM;
            f.own_point = boxel_attach_point_t::LEFT_TOP;
            f.offset = {x, g};
        } else {
            f.parent_point = boxel_attach_point_t::LEFT_TOP;
            f.own_point = boxel_attach_point_t::LEFT_BOTTOM;
            f.offset = {x, -g};
        }
        room_w = room.width;
        room_h = room.height;
    }
    boxel_sizing_t width = boxel_fit(0, most > 0 ? std::min(most, room_w) : room_w);
    boxel_sizing_t height = boxel_fit(0, room_h);
    if (!(room_w > 0) || !(room_h > 0)) {
        // No room: the card collapses.
        width = boxel_fit(0, std::numeric_limits<float>::min());
        height = width;
    }
    card_open(ui, p_part_id(rec->id, 12), width, height, f, 8, 0, true);
    text_decl_t d;
    d.font = font;
    d.fit = text_fit_t::LAYOUT;
    d.options.wrap = text_wrap_t::ANYWHERE;
    d.width = boxel_fit();
    d.height = boxel_grow();
    d.runs = rec->runs;
    label(ui, p_part_id(rec->id, 13), rec->text, d);
    box_end(ui);
}

void tooltip_controls(ui_t& ui) {
    std::vector<control_t>& controls = ui.widgets.controls;
    for (const tooltip_t& t : ui.widgets.texts.tooltips) {
        auto it = std::find_if(controls.begin(), controls.end(), [&](const control_t& c) { return c.id == t.id; });
        if (it != controls.end()) {
            if (!t.whole_text) it->hover = true;
            continue;
        }
        control_t c;
        c.id = t.id;
        c.layer = t.layer;
        c.hover = !t.whole_text;
        if (t.whole_text && p_control(ui.input, t.id) == nullptr) request_redraw();
        controls.push_back(c);
    }
}

}  // namespace vuzar
