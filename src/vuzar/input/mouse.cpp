// The press session: click counting, mouse events to the pressed control's kind, moves with the
// drag threshold, drags, cancelling with releases owed to grabbing controls, and the grab clock;
// then mouse boxes and click boxes, the hit areas application code makes without a widget. See
// input.h. Frame input and dispatch drive these; panes read mouse boxes. UI thread only.
#include <algorithm>
#include <cmath>

#include "vuzar/ui.h"

namespace vuzar {

namespace {

int32_t button_slot(uint8_t bit) {
    return bit == BUTTON_LEFT ? 0 : bit == BUTTON_RIGHT ? 1 : 2;
}

// The mouse box's one slot: it keeps every event but moves for its owner.
bool mouse_box_mouse(ui_t& ui, const control_t&, const mouse_event_t& event) {
    if (event.kind == MOUSE_MOVE) return false;
    ui.input.mouse_events.push_back(event);
    return true;
}

}  // namespace

const widget_kind_t MOUSE_BOX_KIND{"mouse box", true, false, false, mouse_box_mouse, nullptr, nullptr};

mouse_event_t p_mouse_event(const input_t& input, id_t id, int64_t kind, uint8_t button, uint8_t held,
                            int64_t click_count, bool moved, bool clicked) {
    mouse_event_t event;
    event.id = id;
    event.kind = kind;
    event.button = button;
    event.held = held;
    event.x = input.mouse_x;
    event.y = input.mouse_y;
    const control_t* control = p_control(input, id);
    event.local_x = control ? input.mouse_x - control->rect.x : input.mouse_x;
    event.local_y = control ? input.mouse_y - control->rect.y : input.mouse_y;
    event.click_count = click_count;
    event.moved = moved;
    event.clicked = clicked;
    event.shift = (input.modifiers & MODIFIER_SHIFT) != 0;
    event.ctrl = (input.modifiers & MODIFIER_CTRL) != 0;
    event.alt = (input.modifiers & MODIFIER_ALT) != 0;
    event.cmd = (input.modifiers & MODIFIER_CMD) != 0;
    return event;
}

void press_mouse(ui_t& ui, int64_t kind, uint8_t button, double time, bool clicked) {
    input_t& input = ui.input;
    int64_t count = 0;
    if (kind == MOUSE_PRESS) {
        count = 1;
        if (button == BUTTON_LEFT) {
            bool chained = time >= 0 && input.press_id == input.last_click_id &&
                           time - input.last_click_time < input.double_click_time &&
                           std::fabs(input.mouse_x - input.last_click_x) < input.click_distance &&
                           std::fabs(input.mouse_y - input.last_click_y) < input.click_distance;
            count = chained && input.click_count < 3 ? input.click_count + 1 : 1;
            input.last_click_id = input.press_id;
            input.click_count = count;
            input.last_click_time = time;
            input.last_click_x = input.mouse_x;
            input.last_click_y = input.mouse_y;
        }
    }
    const control_t* control = p_control(input, input.press_id);
    if (!control || !control->kind || !control->kind->mouse) return;
    bool ending = kind == MOUSE_RELEASE || kind == MOUSE_CANCEL;
    uint8_t held = ending ? static_cast<uint8_t>(input.press_buttons & ~button) : input.press_buttons;
    mouse_event_t event =
        p_mouse_event(input, control->id, kind, button, held, count, kind == MOUSE_RELEASE && input.moved, clicked);
    control->kind->mouse(ui, *control, event);
}

void press_cancel(ui_t& ui, uint8_t buttons) {
    input_t& input = ui.input;
    uint8_t cancelled = buttons & input.press_buttons;
    if (cancelled == 0) return;
    if (input.grab_buttons != 0) {
        auto owed = std::find_if(input.owed_releases.begin(), input.owed_releases.end(),
                                 [&](const owed_release_t& entry) { return entry.id == input.press_id; });
        if (owed != input.owed_releases.end()) {
            owed->buttons |= cancelled;
        } else {
            input.owed_releases.push_back({input.press_id, cancelled});
        }
    } else {
        press_mouse(ui, MOUSE_CANCEL, BUTTON_LEFT, -1, false);
    }
    if (cancelled == BUTTON_LEFT) input.last_click_id = 0;
    if (input.drag_id != 0) {
        input.last_click_id = 0;
        request_redraw();
    }
    input.press_buttons &= static_cast<uint8_t>(~cancelled);
    if (input.press_buttons == 0) press_clear(input);
}

void press_clear(input_t& input) {
    input.press_id = 0;
    input.grab_buttons = 0;
    input.press_modifiers = 0;
    input.moved = false;
    input.left_source = false;
    input.drag_id = 0;
    input.keep_press_modifiers = false;
}

void input_mouse_move(ui_t& ui, float x, float y) {
    input_t& input = ui.input;
    if (x != input.mouse_x || y != input.mouse_y) input.keyboard_focus = false;
    input.mouse_x = x;
    input.mouse_y = y;
    if (input.press_buttons == 0) return;
    const control_t* control = p_control(input, input.press_id);
    if (!control || !p_can_take_input(input, *control)) return;
    if (control->drag_threshold < std::fabs(y - input.press_y) + std::fabs(x - input.press_x)) {
        input.moved = true;
        if (control->draggable) input.drag_id = control->id;
    }
    if (control->draggable && !p_mouse_in(input, *control)) input.left_source = true;
    press_mouse(ui, MOUSE_MOVE, BUTTON_LEFT, -1, false);
}

bool p_point_in(rect_t r, float x, float y) {
    return r.w > 0 && r.h > 0 && x >= r.x && y >= r.y && x <= r.x + r.w && y <= r.y + r.h;
}

rect_t p_hit_rect(const control_t& control) {
    rect_t r = control.rect;
    if (r.w > 0 && r.h > 0) {
        r = {r.x - control.outset_x, r.y - control.outset_y, r.w + 2 * control.outset_x, r.h + 2 * control.outset_y};
    }
    return r;
}

bool p_mouse_in(const input_t& input, const control_t& control) {
    return p_point_in(p_hit_rect(control), input.mouse_x, input.mouse_y) &&
           p_point_in(control.clip, input.mouse_x, input.mouse_y);
}

drag_offset_t p_drag_offset(input_t& input, const mouse_event_t& event, int32_t axis) {
    if (event.x != input.press_x || event.y != input.press_y) {
        input.moved = true;
    } else if (!input.moved) {
        return {};
    }
    return {true, axis == 0 ? event.x - input.press_x : event.y - input.press_y};
}

void grab_clock(input_t& input, double now) {
    double time = now;
    bool stopped = false;
    if (input.press_buttons != 0 && (input.press_buttons & ~input.buttons_stale) == 0) {
        stopped = true;
        if (input.grab_clock_stopped) {
            time = input.grab_time;
        } else {
            time = 0;
            for (uint8_t bit : {BUTTON_LEFT, BUTTON_RIGHT, BUTTON_MIDDLE}) {
                if (input.press_buttons & bit) time = std::max(time, input.stale_since[button_slot(bit)]);
            }
        }
    }
    // A press's first frame steps 0: the time before it was not held, and what moves while a
    // button is held (edge scrolling) must not move the view under the press itself.
    const bool held_before = !input.grab_clock_stopped && !input.grab_press_new;
    input.grab_step = held_before ? static_cast<float>(std::min(0.1, std::max(0.0, time - input.grab_time))) : 0.0f;
    input.grab_press_new = false;
    input.grab_time = time;
    input.grab_clock_stopped = stopped;
}

void input_lost_releases(input_t& input) {
    for (const owed_release_t& owed : input.owed_releases) {
        uint8_t held = owed.buttons;
        for (uint8_t bit : {BUTTON_LEFT, BUTTON_RIGHT, BUTTON_MIDDLE}) {
            if (!(owed.buttons & bit)) continue;
            held &= static_cast<uint8_t>(~bit);
            input.mouse_events.push_back(p_mouse_event(input, owed.id, MOUSE_CANCEL, bit, held, 0, false, false));
        }
    }
    input.owed_releases.clear();
}

// ---- Mouse boxes and click boxes -------------------------------------------------------------

control_t mouse_box_control(id_t id, id_t layer, const mouse_box_options_t& options) {
    control_t control;
    control.script_name = std::string(options.script_name);
    control.id = id;
    control.layer = layer;
    control.kind = &MOUSE_BOX_KIND;
    control.enabled = options.enabled;
    control.focusable = options.focusable && options.buttons != 0;
    control.focus_on_press = true;
    control.tab_first = options.tab_first;
    control.tab_stop = true;
    control.reach = NO_REACH;
    control.hover = options.buttons != 0 || options.enabled;
    control.drag_threshold = options.drag_threshold;
    control.typing = options.typing;
    control.kept_actions = options.keeps_tab ? 63 : 60;
    control.buttons = options.buttons;
    return control;
}

control_t click_box_control(id_t id, id_t layer, const widget_kind_t* button_kind, bool enabled, bool focusable,
                            std::string_view script_name) {
    control_t control;
    control.script_name = std::string(script_name);
    control.id = id;
    control.layer = layer;
    control.kind = button_kind;
    control.enabled = enabled;
    control.focusable = focusable;
    control.focus_on_press = true;
    control.tab_stop = true;
    control.hover = true;
    control.buttons = BUTTON_LEFT;
    control.drag_threshold = 4;
    control.reach = NO_REACH;
    return control;
}

mouse_box_state_t p_mouse_box_state(const input_t& input, id_t id) {
    mouse_box_state_t state;
    const control_t* control = p_control(input, id);
    if (!control) return state;
    state.exists = true;
    state.pressed = input.press_buttons != 0 && input.press_id == id;
    if (state.pressed) {
        state.moved = input.moved;
        state.grab_buttons = input.grab_buttons;
        state.press_buttons = input.press_buttons;
    }
    state.rect = control->rect;
    state.x = input.mouse_x;
    state.y = input.mouse_y;
    state.local_x = input.mouse_x - control->rect.x;
    state.local_y = input.mouse_y - control->rect.y;
    state.press_x = input.press_x;
    state.press_y = input.press_y;
    return state;
}

// ---- Hover and control state -----------------------------------------------------------------

namespace {

// The hovered control as hover may show it: hover-sensitive, enabled and on the top layer.
const control_t* hover_control(const input_t& input, id_t hovered) {
    const control_t* control = p_control(input, hovered);
    if (!control || !control->hover || !p_can_take_input(input, *control)) return nullptr;
    return control;
}

}  // namespace

bool p_hovered(const ui_t& ui, id_t id) {
    const input_t& input = ui.input;
    if (input.keyboard_focus || id == 0 || id != ui.hovered) return false;
    if (input.press_buttons != 0 && input.press_id != id) return false;
    return hover_control(input, id) != nullptr;
}

bool p_hovered_in(const ui_t& ui, id_t id, rect_t rect) {
    return p_hovered(ui, id) && p_point_in(rect, ui.input.mouse_x, ui.input.mouse_y);
}

bool p_hovered_within(const ui_t& ui, id_t box) {
    const input_t& input = ui.input;
    if (input.keyboard_focus || box == 0) return false;
    const control_t* hovered = hover_control(input, ui.hovered);
    if (!hovered || p_depth_within(input, hovered->id, box) < 0) return false;
    if (input.press_buttons != 0) {
        return p_control(input, input.press_id) && p_depth_within(input, input.press_id, box) >= 0;
    }
    return true;
}

uint8_t p_control_state(const ui_t& ui, id_t id) {
    const input_t& input = ui.input;
    const control_t* control = p_control(input, id);
    if (!control) return 0;
    uint8_t bits = CONTROL_EXISTS;
    if (p_hovered(ui, id)) bits |= CONTROL_HOVERED;
    if (input.press_id == id) bits |= CONTROL_PRESSED;
    if (input.focus_id == id) bits |= CONTROL_FOCUSED;
    if (control->enabled) bits |= CONTROL_ENABLED;
    if (control->selected) bits |= CONTROL_SELECTED;
    if (control->focusable) bits |= CONTROL_FOCUSABLE;
    if (p_can_take_input(input, *control)) bits |= CONTROL_TAKES_INPUT;
    return bits;
}

// ---- Teardown --------------------------------------------------------------------------------

void input_destroy(input_t& input) {
    input = input_t{};
}

}  // namespace vuzar
