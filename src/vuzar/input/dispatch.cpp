// Dispatch: where an event goes that no widget took. A press starts a press session on the
// control under the mouse and moves the focus; a release ends it as a click, a drop or neither;
// navigation keys walk the focus order; the menu key asks a row for its context menu; other keys
// and text go to the focused control's kind. Frame input calls it; hover tests use
// p_mouse_target. UI thread only.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

using namespace key_action;

bool fails_filter(const control_t& control, uint8_t buttons) {
    return buttons != 0 && (control.buttons & buttons) == 0 && control.kind && control.kind->see_through;
}

bool has_outset(const control_t& control) {
    return control.outset_x > 0 || control.outset_y > 0;
}

// The part of a control's rect inside its clip, along one axis.
void visible_span(float start, float length, float clip_start, float clip_length, float& lo, float& hi) {
    lo = std::max(start, clip_start);
    hi = std::max(lo, std::min(start + length, clip_start + clip_length));
}

// Whether the outset candidate q takes the point from control r.
bool outset_wins(const control_t& q, const control_t& r, float x, float y) {
    if (q.z < r.z || has_outset(r)) return false;
    float dx = std::max(q.rect.x - x, x - (q.rect.x + q.rect.w));
    float dy = std::max(q.rect.y - y, y - (q.rect.y + q.rect.h));
    if (std::max(dx, dy) > r.reach) return false;
    rect_t g = p_hit_rect(q);
    float lo = 0, hi = 0;
    if (q.outset_x > 0) {
        visible_span(r.rect.x, r.rect.w, r.clip.x, r.clip.w, lo, hi);
        return !(lo >= g.x && hi <= g.x + g.w);
    }
    if (q.outset_y > 0) {
        visible_span(r.rect.y, r.rect.h, r.clip.y, r.clip.h, lo, hi);
        return !(lo >= g.y && hi <= g.y + g.h);
    }
    return false;
}

bool dispatch_press(ui_t& ui, uint8_t b, double time) {
    input_t& input = ui.input;
    input.keyboard_focus = false;
    if (input.grab_buttons != 0) {
        if (input.press_buttons & b) press_mouse(ui, MOUSE_CANCEL, b, -1, false);
        input.press_buttons |= b;
        press_mouse(ui, MOUSE_PRESS, b, time, false);
        return true;
    }
    if (b == BUTTON_LEFT) press_cancel(ui, BUTTON_LEFT);
    id_t target_id = p_mouse_target(input, false, b);
    const control_t* target = p_control(input, target_id);
    if (target && !target->enabled) return true;
    bool grabs = target && target->kind && target->kind->grabs;
    bool taken_anyway = b != BUTTON_MIDDLE || grabs;
    if (input.press_buttons != 0) return taken_anyway;
    if (b == BUTTON_RIGHT && target) {
        report_t record;
        record.id = target->id;
        record.code = report_code::RIGHT_PRESSED;
        report(input, record, input.modifiers, true);
    }
    if (target ? (target->buttons & b) == 0 : b != BUTTON_LEFT) return taken_anyway;
    if (b == BUTTON_LEFT || grabs) {
        input.press_id = target_id;
        input.grab_press_new = true;
        input.grab_buttons = grabs ? b : 0;
        input.press_buttons = b;
        input.press_x = input.mouse_x;
        input.press_y = input.mouse_y;
        input.press_modifiers = input.modifiers;
        input.moved = false;
        input.left_source = false;
        input.drag_id = 0;
        input.keep_press_modifiers = target && target->press_report_modifiers;
        if (target && target->focusable) {
            if (target->focus_on_press) focus(ui, target_id, false);
        } else if (id_t inside = target ? p_focus_inside_of(input, *target) : 0; inside != 0) {
            focus(ui, inside, false);
        } else if (!target && input.layers.empty()) {
            focus(ui, 0, false);
        }
        if (target_id != 0 && target_id == input.focus_id) input.focus_shown = 0;
        press_mouse(ui, MOUSE_PRESS, b, time, false);
        return true;
    }
    // A right or middle press on a control that takes it but does not grab: one press event.
    if (target->kind && target->kind->mouse) {
        target->kind->mouse(ui, *target, p_mouse_event(input, target_id, MOUSE_PRESS, b, b, 1, false, false));
    }
    return true;
}

bool dispatch_release(ui_t& ui, uint8_t b, double time) {
    input_t& input = ui.input;
    if (!(input.press_buttons & b)) return b == BUTTON_LEFT || input.grab_buttons != 0;
    const control_t* pressed = p_control(input, input.press_id);
    bool over = pressed && p_can_take_input(input, *pressed) && p_mouse_in(input, *pressed);
    bool clicked = over;
    if (input.drag_id != 0) {
        clicked = over && !input.left_source;
        if (!clicked) {
            input.drop = {input.drag_id,  p_mouse_target(input, false, 0), input.mouse_x, input.mouse_y, time,
                          input.modifiers};
        }
    }
    press_mouse(ui, MOUSE_RELEASE, b, time, clicked);
    input.press_buttons &= static_cast<uint8_t>(~b);
    if (input.press_buttons == 0) press_clear(input);
    return true;
}

// The focus order: focus order, then walk order, then place in the controls.
std::vector<size_t> focus_order(const input_t& input) {
    std::vector<size_t> order(input.controls.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const control_t& x = input.controls[a];
        const control_t& y = input.controls[b];
        if (x.focus_order != y.focus_order) return x.focus_order < y.focus_order;
        return x.walk_order < y.walk_order;
    });
    return order;
}

bool takes_focus(const input_t& input, const control_t& control) {
    return control.focusable && p_can_take_input(input, control);
}

bool dispatch_navigation(ui_t& ui, const control_t* f, bool f_input) {
    input_t& input = ui.input;
    key_action_t kept = f ? (f_input ? f->kept_actions : f->kept_actions & ~(FOCUS_NEXT | FOCUS_PREVIOUS)) : 0;
    auto matched = [&](key_action_t action) {
        return !(kept & action) && p_key_first_of(ui, action, KEY_EXTRAS_NONE) != 0;
    };
    bool next = matched(FOCUS_NEXT), previous = matched(FOCUS_PREVIOUS);
    bool up = matched(MOVE_UP), left = matched(MOVE_LEFT);
    bool arrow = up || left || matched(MOVE_DOWN) || matched(MOVE_RIGHT);
    if (!next && !previous && !arrow) return false;
    if (!f && !next && !previous && p_top_layer(input) == 0) return false;

    bool backwards = (next || previous) ? previous : (left || up);
    std::vector<size_t> order = focus_order(input);
    int64_t n = static_cast<int64_t>(order.size());
    auto position_of = [&](const control_t* control) -> int64_t {
        for (int64_t i = 0; i < n; ++i) {
            if (&input.controls[order[static_cast<size_t>(i)]] == control) return i;
        }
        return -1;
    };
    int64_t start = backwards ? 0 : -1;
    id_t group = 0;
    bool from_f = false;
    if (f && f_input) {
        start = position_of(f);
        from_f = true;
    } else if (f) {
        group = f->focus_group;
    } else if (input.focus_id == input.group_member) {
        group = input.group_focus;
    }
    if (group != 0 && !from_f) {
        for (int64_t i = 0; i < n; ++i) {
            if (input.controls[order[static_cast<size_t>(i)]].focus_group == group) {
                start = i;
                break;
            }
        }
    }
    if (!(f && f_input) && group == 0) {
        for (bool by_selected : {false, true}) {
            for (size_t index : order) {
                const control_t& c = input.controls[index];
                if ((by_selected ? c.selected : c.tab_first) && c.tab_stop && takes_focus(input, c)) {
                    focus(ui, c.id, true);
                    return true;
                }
            }
        }
    }
    if (f && f_input) group = f->focus_group;
    for (int64_t step = 1; step <= n; ++step) {
        int64_t i = ((start + (backwards ? -step : step)) % n + n) % n;
        const control_t& c = input.controls[order[static_cast<size_t>(i)]];
        if (takes_focus(input, c) && (c.focus_group == 0 || (c.tab_stop && c.focus_group != group))) {
            focus(ui, c.id, true);
            return true;
        }
    }
    return true;
}

}  // namespace

id_t p_mouse_target(const input_t& input, bool hover, uint8_t buttons) {
    float x = input.mouse_x, y = input.mouse_y;
    id_t top = p_top_layer(input);
    const control_t* candidate = nullptr;
    for (auto it = input.controls.rbegin(); it != input.controls.rend(); ++it) {
        const control_t& c = *it;
        if (c.layer == top && c.enabled && c.buttons != 0 && !fails_filter(c, buttons) && (!hover || c.hover) &&
            has_outset(c) && p_point_in(p_hit_rect(c), x, y) && p_point_in(c.clip, x, y)) {
            candidate = &c;
            break;
        }
    }
    bool over_button = false;
    for (auto it = input.controls.rbegin(); it != input.controls.rend(); ++it) {
        const control_t& c = *it;
        if (c.layer != top || !p_point_in(c.clip, x, y)) continue;
        if (!hover && (c.buttons == 0 || fails_filter(c, buttons))) continue;
        if (candidate && candidate != &c && outset_wins(*candidate, c, x, y)) continue;
        rect_t tested = c.rect;
        if (hover) {
            if (c.buttons != 0 && p_point_in(c.rect, x, y)) over_button = true;
            if (!c.hover) continue;
            if (c.hover_rect.w > 0) tested = c.hover_rect;
        }
        if (p_point_in(tested, x, y)) return c.id;
    }
    if (candidate && !(hover && over_button)) return candidate->id;
    return 0;
}

const control_t* p_menu_key_target(const input_t& input, const control_t& f) {
    if (f.kind && f.kind->menu_key) return &f;
    if (!f.focus_inside) return nullptr;
    const control_t* first = nullptr;
    for (const control_t& c : input.controls) {
        if (&c == &f || !c.selected || !c.kind || !c.kind->menu_key || !p_can_take_input(input, c)) continue;
        if (p_depth_within(input, c.id, f.id) <= 0) continue;
        float lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
        visible_span(c.rect.x, c.rect.w, c.clip.x, c.clip.w, lo_x, hi_x);
        visible_span(c.rect.y, c.rect.h, c.clip.y, c.clip.h, lo_y, hi_y);
        if (hi_x > lo_x && hi_y > lo_y) return &c;
        if (!first) first = &c;
    }
    return first;
}

void menu_key_report(ui_t& ui, const control_t& control) {
    float lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
    visible_span(control.rect.x, control.rect.w, control.clip.x, control.clip.w, lo_x, hi_x);
    visible_span(control.rect.y, control.rect.h, control.clip.y, control.clip.h, lo_y, hi_y);
    if (!(hi_x > lo_x && hi_y > lo_y)) {
        lo_x = control.rect.x;
        hi_x = control.rect.x + control.rect.w;
        hi_y = control.rect.y + control.rect.h;
    }
    float inset = std::min(4 * platform_window().display_scale * ui_zoom(), (hi_x - lo_x) / 2);
    report_t record;
    record.id = control.id;
    record.code = report_code::MENU_REQUESTED;
    report(ui, record, false);
    ui.input.reports.back().mouse_x = lo_x + inset;
    ui.input.reports.back().mouse_y = hi_y;
}

bool dispatch(ui_t& ui, const platform_event_t& event, double time) {
    input_t& input = ui.input;
    if (p_is_button(event)) {
        uint8_t b = p_button_bit(event.key);
        return event.key_pressed ? dispatch_press(ui, b, time) : dispatch_release(ui, b, time);
    }
    const control_t* f = p_control(input, input.focus_id);
    bool f_input = f && p_can_take_input(input, *f);
    if (dispatch_navigation(ui, f, f_input)) return true;
    if (!f_input) return false;
    if (p_key(ui, MENU, KEY_EXTRAS_NONE)) {
        if (const control_t* target = p_menu_key_target(input, *f)) {
            if (!event.repeat) menu_key_report(ui, *target);
            return true;
        }
    }
    bool keys = event.kind == platform_event_kind_t::KEYBOARD || event.kind == platform_event_kind_t::TEXT;
    if (keys && f->kind && f->kind->key) return f->kind->key(ui, *f, event);
    return false;
}

}  // namespace vuzar
