// Scrollbars; see scrollbars.h.
//
// Thumb along a track of length L, with view v, content c and largest offset m:
//   length = min(L, max(least, v x L / max(1, c)))       L 200, v 100, c 1000 -> 20
//   start  = track start + (L - length) x clamp(-position / max(1, m), 0, 1)
#include "vuzar/widgets/scrollbars.h"

#include <algorithm>

#include "vuzar/boxel/floating.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/splitters.h"

namespace vuzar {

namespace {

// The hover radius of a bar: how far an outset neighbour may take the pointer from it.
constexpr float BAR_REACH = 2.5f;
constexpr float LIST_BAR_REACH = 1.5f;

float least_thumb(const scroll_t& scroll) {
    return (scroll.list_scrollbar ? LIST_BAR_LEAST_THUMB : SCROLLBAR_LEAST_THUMB) * ui_scale();
}

}  // namespace

// ---- Building --------------------------------------------------------------------------------

void scrollbar(ui_t& ui, scroll_t& scroll, scrollbar_part_t part, float inset, float length) {
    float s = ui_scale();
    int64_t axis = part == scrollbar_part_t::VERTICAL ? 1 : 0;
    float thickness = scroll.list_scrollbar ? p_bar_width() : SCROLLBAR_THICKNESS * s;
    boxel_box_config_t box;
    box.direction = boxel_direction_t::LEFT_TO_RIGHT;
    box.gap = 8 * s;
    boxel_sizing(box, 1 - static_cast<int>(axis)) = boxel_fixed(thickness);
    boxel_sizing(box, static_cast<int>(axis)) = length > 0 ? boxel_fixed(length) : boxel_grow();
    widget_config_t config;
    config.data = &scroll;
    config.part = axis;

    float largest = p_scroll_max(scroll, axis);
    control_t control;
    control.buttons = largest > 0 ? BUTTON_LEFT : 0;
    control.hover = largest > 0;
    control.focusable = true;
    control.focus_on_press = true;
    control.drag_threshold = 4;
    id_t id = id_mix(scroll.id, static_cast<int64_t>(part));
    auto* memory = static_cast<scrollbar_memory_t*>(widget_begin(ui, SCROLLBAR_KIND, id, box, config, control));
    memory->scroll = &scroll;
    memory->axis = axis;
    memory->key_step = largest / 100;

    boxel_float_config_t f;
    f.attach = scroll.id;
    f.z = boxel_p_open_float_z(ui.layout);
    float along = length > 0 ? inset : 0;
    if (axis == 1) {
        f.parent_point = f.own_point = boxel_attach_point_t::RIGHT_TOP;
        f.offset = {-inset, along};
    } else {
        f.parent_point = f.own_point = boxel_attach_point_t::LEFT_BOTTOM;
        f.offset = {along, -inset};
    }
    boxel_float(ui.layout, f);
    boxel_box_end(ui.layout);
}

void scroll_controls_settle(ui_t& ui) {
    float s = ui_scale();
    for (control_t& c : ui.input.controls) {
        if (c.kind != &SCROLLBAR_KIND) continue;
        const auto& memory = *static_cast<const scrollbar_memory_t*>(c.memory);
        const scroll_t& scroll = *memory.scroll;
        bool shown = p_scrollbar_shown(scroll, memory.axis);
        c.buttons = shown ? BUTTON_LEFT : 0;
        c.hover = shown;
        c.focusable = c.focusable && shown;
        c.clip = rect_overlap(c.clip, scroll.clip);
        if (scroll.list_scrollbar) {
            c.hover_rect = p_list_thumb(scroll, c.rect, LIST_BAR_LEAST_THUMB * s, LIST_BAR_THUMB_INSET * s);
            c.reach = LIST_BAR_REACH * s;
            c.focusable = false;  // a press leaves the focus with the list around it
        } else {
            c.rect = c.hover_rect = p_scrollbar_box(scroll, memory.axis, c.rect, SCROLLBAR_THICKNESS * s);
            c.reach = BAR_REACH * s;
        }
    }
}

// ---- Input -----------------------------------------------------------------------------------

bool scrollbar_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (event.kind != MOUSE_PRESS && event.kind != MOUSE_MOVE) return false;
    auto& memory = *static_cast<scrollbar_memory_t*>(control.memory);
    scroll_t& scroll = *memory.scroll;
    int64_t axis = memory.axis;
    float& position = scroll.position[static_cast<size_t>(axis)];
    float largest = p_scroll_max(scroll, axis);
    float p = axis == 0 ? event.x : event.y;
    rect_t thumb = p_scrollbar_thumb(scroll, axis, control.rect, least_thumb(scroll));
    float bar_start = rect_start(control.rect, axis);
    float free = std::max(1.0f, rect_length(control.rect, axis) - rect_length(thumb, axis));
    input_t& input = ui.input;
    if (event.kind == MOUSE_PRESS) {
        float thumb_start = rect_start(thumb, axis);
        if (p < thumb_start || p > thumb_start + rect_length(thumb, axis)) {
            float g = std::min(1.0f, std::max(0.0f, ((p - bar_start) - rect_length(thumb, axis) / 2) / free));
            position = p_scroll_clamp(scroll, axis, -g * largest);
        }
        memory.press_position = position;
    }
    float press = axis == 0 ? input.press_x : input.press_y;
    bool at_press = event.x == input.press_x && event.y == input.press_y;
    if (at_press && !input.moved) return true;
    // Any movement drags at once: the control's threshold must not hold the thumb back.
    input.moved = true;
    position = p_scroll_clamp(scroll, axis, memory.press_position - (p - press) * largest / free);
    return true;
}

bool scrollbar_key(ui_t& ui, const control_t& control, const platform_event_t&) {
    auto& memory = *static_cast<scrollbar_memory_t*>(control.memory);
    scroll_t& scroll = *memory.scroll;
    size_t a = static_cast<size_t>(memory.axis);
    slider_step_t step = p_slider_key(ui, scroll.position[a], memory.key_step, -p_scroll_max(scroll, memory.axis), 0);
    if (!step.matched) return false;
    scroll.position[a] = p_scroll_clamp(scroll, memory.axis, step.value);
    return true;
}

// ---- Drawing ---------------------------------------------------------------------------------

void scrollbar_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    const input_t& input = ui.input;
    bool hovered =
        ui.hovered == record.id && !input.keyboard_focus && (input.press_buttons == 0 || input.press_id == record.id);
    bool held = input.press_buttons != 0 && input.press_id == record.id;
    if (hovered || held) record.seen.seen_flags |= SEEN_SCROLLBAR_HOT;
}

void draw_scrollbar(ui_t&, widget_record_t& record, rect_t rect) {
    const scroll_t& scroll = *static_cast<const scroll_t*>(record.config.data);
    int64_t axis = record.config.part;
    if (!p_scrollbar_shown(scroll, axis)) return;
    float s = ui_scale();
    const theme_colors_t& colors = frame_colors();
    color_t color =
        (record.seen.seen_flags & SEEN_SCROLLBAR_HOT) ? colors.scrollbar_thumb_hover : colors.scrollbar_thumb;
    push_clip(scroll.clip, true);
    if (scroll.list_scrollbar) {
        rect_t thumb = p_list_thumb(scroll, rect, LIST_BAR_LEAST_THUMB * s, LIST_BAR_THUMB_INSET * s);
        if (frame_style().scrollbar_track_shown) draw_rounded_rect(rect, rect.w / 2, colors.scrollbar_track);
        draw_rounded_rect(thumb, thumb.w / 2, color);
    } else {
        rect_t box = p_scrollbar_box(scroll, axis, rect, SCROLLBAR_THICKNESS * s);
        rect_t thumb = p_scrollbar_thumb(scroll, axis, box, SCROLLBAR_LEAST_THUMB * s);
        float t = SCROLLBAR_THUMB_THICKNESS * s;
        if (axis == 1) {
            thumb.x += (thumb.w - t) / 2;
            thumb.w = t;
        } else {
            thumb.y += (thumb.h - t) / 2;
            thumb.h = t;
        }
        draw_rounded_rect(thumb, t / 2, color);
    }
    pop_clip();
}

const widget_kind_t SCROLLBAR_KIND = [] {
    widget_kind_t k = drawing_kind("scrollbar", draw_scrollbar);
    k.fill_seen = scrollbar_fill_seen;
    k.mouse = scrollbar_mouse;
    k.key = scrollbar_key;
    k.memory_size = sizeof(scrollbar_memory_t);
    return k;
}();

// ---- Geometry --------------------------------------------------------------------------------

bool p_scrollbar_shown(const scroll_t& scroll, int64_t axis) {
    return p_scroll_view_size(scroll, axis) > 0 && scroll.axes[static_cast<size_t>(axis)] &&
           p_scroll_max(scroll, axis) > 0;
}

rect_t p_scrollbar_box(const scroll_t& scroll, int64_t axis, rect_t bar, float room) {
    if (!p_scrollbar_shown(scroll, 1 - axis)) return bar;
    float& length = axis == 0 ? bar.w : bar.h;
    length = std::max(0.0f, length - room);
    return bar;
}

rect_t p_scrollbar_thumb(const scroll_t& scroll, int64_t axis, rect_t track, float least_length) {
    size_t a = static_cast<size_t>(axis);
    float track_length = axis == 0 ? track.w : track.h;
    float view = p_scroll_view_size(scroll, axis);
    float content = scroll.content_size[a];
    float largest = p_scroll_max(scroll, axis);
    float length = std::min(track_length, std::max(least_length, view * track_length / std::max(1.0f, content)));
    float share = std::min(1.0f, std::max(0.0f, -scroll.position[a] / std::max(1.0f, largest)));
    float start = (track_length - length) * share;
    if (axis == 0) return {track.x + start, track.y, length, track.h};
    return {track.x, track.y + start, track.w, length};
}

rect_t p_list_thumb(const scroll_t& scroll, rect_t track, float least_length, float inset) {
    rect_t thumb = p_scrollbar_thumb(scroll, 1, track, least_length);
    thumb.x += inset;
    thumb.w = std::max(0.0f, thumb.w - 2 * inset);
    return thumb;
}

}  // namespace vuzar
