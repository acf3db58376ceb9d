// The window's own title bar; see window_title.h.
//
// A press on the bar:          count 2, within the double-click time and distance of the last
//                              press: armed, no request; otherwise: request 1 (move)
// A release:                   armed, not moved, completing a click on the bar: request 2 (toggle)
// A cancelled press:           disarmed
// Distances are |dx| + |dy|; the count is the input layer's (a third quick press counts 3).
#include "vuzar/widgets/window_title.h"

#include <algorithm>
#include <cmath>

#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"

namespace vuzar {

namespace {

widget_kind_t title_kind() {
    widget_kind_t k;
    k.name = "window title";
    k.draw = draw_box_fill;
    k.draw_after = draw_box_border;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    k.mouse = window_title_mouse;
    k.memory_size = sizeof(window_title_state_t);
    k.memory_init = [](void* memory) { new (memory) window_title_state_t{}; };
    return k;
}

}  // namespace

const widget_kind_t WINDOW_TITLE_KIND = title_kind();

boxel_padding_t p_window_title_padding(const boxel_padding_t& padding, const title_bar_metrics_t& caption) {
    const float s = ui_scale();
    return {padding.left * s + caption.leading, padding.right * s + caption.trailing, padding.top * s,
            padding.bottom * s};
}

void window_title_begin(ui_t& ui, id_t id, float height, float gap, const boxel_padding_t& padding,
                        boxel_align_t align_x, boxel_align_t align_y) {
    const title_bar_metrics_t& caption = platform_window().title_bar;
    const bool own_caption = caption.kind != 0;
    box_decl_t d;
    d.width = boxel_grow();
    d.height = boxel_fit(std::max(height * ui_scale(), caption.height));
    d.gap = gap;
    d.align_x = align_x;
    d.align_y = align_y;
    boxel_box_config_t config = box_layout(d);
    config.padding = p_window_title_padding(padding, caption);
    if (own_caption) {
        control_t control;
        control.buttons = BUTTON_LEFT;
        control.hover = true;
        widget_begin(ui, WINDOW_TITLE_KIND, id, config, {}, control);
    } else {
        widget_begin(ui, WINDOW_TITLE_KIND, id, config, {});
    }
    widget_push(ui);
}

void window_title_end(ui_t& ui) {
    widget_pop(ui, WINDOW_TITLE_KIND);
    boxel_box_end(ui.layout);
}

bool window_title_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (control.memory == nullptr) return false;
    auto& state = *static_cast<window_title_state_t*>(control.memory);
    const input_t& input = ui.input;
    if (event.kind == MOUSE_CANCEL) {
        state.armed = false;
        return true;
    }
    if (!p_point_in(p_hit_rect(control), event.x, event.y)) return false;
    switch (event.kind) {
        case MOUSE_PRESS: {
            const double now = input.event_time;
            const float distance =
                std::fabs(event.x - state.last_press_point[0]) + std::fabs(event.y - state.last_press_point[1]);
            const bool second = event.click_count == 2 && state.last_press_time >= 0 &&
                                now - state.last_press_time <= input.double_click_time &&
                                distance <= input.click_distance;
            state.armed = second;
            state.last_press_time = now;
            state.last_press_point[0] = event.x;
            state.last_press_point[1] = event.y;
            if (!second) ui.window_request = WINDOW_REQUEST_MOVE;
            return true;
        }
        case MOUSE_RELEASE:
            if (state.armed && !event.moved && event.clicked) ui.window_request = WINDOW_REQUEST_MAXIMISE;
            state.armed = false;
            return true;
        default:
            return true;
    }
}

}  // namespace vuzar
