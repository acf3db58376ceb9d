// Scrolling into view: a range along one axis, a laid-out box, the newly focused control, and
// the edge scrolling that moves an area while the mouse is held near its edge. See scroll.h.
//
// A range against the window, as offsets (N the current one, L the one that puts the range's
// start at the window's start, M the one that puts its end at the window's end):
//   L > N and M > N   -> M   (forward until the end shows; a range longer than the window ends
//                             aligned with the window's end)
//   L < N and M < N   -> L   (back until the start shows)
//   otherwise         -> no move (the range shows, or the window lies inside it)
// A glide in progress is measured from its target, so a second request does not undo the first.
#include <algorithm>
#include <cmath>

#include "vuzar/boxel/floating.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/scrollbars.h"

namespace vuzar {

namespace {

constexpr float FOCUS_MARGIN = 8;  // px
constexpr float EDGE_ZONE = 40;    // px
constexpr float EDGE_SPEED = 360;  // px per second at the edge

float snapped(float t) {
    return std::floor(t + 0.5f);
}

bool has_area(rect_t r) {
    return r.w > 0 && r.h > 0;
}

// The child offset scroll_attach gives a position: the position rounded to whole pixels.
float offset_of(float position) {
    return -std::floor(0.5f - position);
}

// A floating box moves with what it floats over only when it is attached to a box of the
// layout and not held on screen; otherwise showing it is its own business.
bool moves_with_content(const boxel_box_t& box) {
    const boxel_float_config_t& f = box.float_config;
    return !f.keep_on_screen && (f.attach_to_parent || f.attach != 0);
}

scroll_t* area_of_box(ui_t& ui, id_t box_id, id_t layer) {
    for (scroll_t* area : ui.scroll_areas) {
        if (area->id == box_id && area->layer == layer) return area;
    }
    return nullptr;
}

}  // namespace

bool scroll_to_show_range(scroll_t& scroll, float from, float to, int64_t axis, float margin, float view, bool glide) {
    size_t a = static_cast<size_t>(axis);
    float l = rect_start(scroll.rect, axis);
    float window_start = 0;
    float window_length = rect_length(scroll.rect, axis);
    if (view > 0) {
        window_length = view;
    } else {
        rect_t seen = rect_overlap(scroll.rect, scroll.clip);
        if (has_area(seen) && rect_length(seen, axis) >= (to - from) + 2 * margin) {
            window_start = rect_start(seen, axis) - l;
            window_length = rect_length(seen, axis);
        }
    }
    if (!(window_length > 0)) return false;
    float lead = snapped(from - margin + l) - snapped(window_start + l);
    float tail = snapped(to + margin + l) - snapped(window_start + window_length + l);
    bool gliding = scroll.glide.on && scroll.glide.axis == axis;
    float now = std::floor(0.5f - (gliding ? scroll.glide.to : scroll.position[a]));
    float chosen = 0;
    if (lead > now && tail > now) {
        chosen = tail;
    } else if (lead < now && tail < now) {
        chosen = lead;
    } else {
        return false;
    }
    if (view <= 0 && scroll.content_size[a] > 0) chosen = std::min(chosen, p_scroll_max(scroll, axis));
    chosen = std::max(chosen, 0.0f);
    if (chosen == now) return false;
    if (glide) {
        scroll_glide_to(scroll, -chosen, axis);
    } else {
        scroll.position[a] = -chosen;
    }
    return true;
}

bool scroll_to_show_box(scroll_t& scroll, rect_t box, float margin, bool only_if_fits) {
    bool moved = false;
    for (int64_t axis = 0; axis < 2; ++axis) {
        size_t a = static_cast<size_t>(axis);
        if (!scroll.axes[a]) continue;
        float from = rect_start(box, axis) - rect_start(scroll.rect, axis) - scroll.laid_out_offset[a];
        float size = rect_length(box, axis);
        if (only_if_fits && p_scroll_view_size(scroll, axis) < size) continue;
        if (scroll_to_show_range(scroll, from, from + size, axis, margin, 0, false)) moved = true;
    }
    return moved;
}

bool scroll_to_show(ui_t& ui, scroll_t& scroll, id_t id, float margin) {
    const boxel_box_t* box = boxel_p_box(ui.layout, id);
    if (box == nullptr) return false;
    rect_t r{box->position[0], box->position[1], box->final_size[0], box->final_size[1]};
    return scroll_to_show_box(scroll, r, margin, false);
}

void focus_scroll_to_show(ui_t& ui) {
    input_t& input = ui.input;
    if (input.focus_id == 0) {
        input.focus_shown = 0;
        return;
    }
    if (input.focus_id == input.focus_shown || input.press_buttons != 0) return;
    const control_t* control = p_control(input, input.focus_id);
    if (control == nullptr) {
        request_redraw();  // not built yet: the next frame tries again
        return;
    }
    input.focus_shown = input.focus_id;
    bool keyboard = input.keyboard_focus;
    if (!keyboard && input.focus_id == input.last_click_id) return;  // focused by clicking it

    boxel_t& layout = ui.layout;
    const boxel_box_t* own = boxel_p_box(layout, control->id);
    if (own == nullptr) return;
    rect_t r{own->position[0], own->position[1], own->final_size[0], own->final_size[1]};
    int64_t box = own->parent;
    if (control->kind == &SCROLLBAR_KIND) {
        // A bar floats on its own area: that area must not try to show its own bar.
        box = box >= 0 ? layout.boxes[static_cast<size_t>(box)].parent : -1;
    } else if (own->floating && !moves_with_content(*own)) {
        return;
    }
    float margin = FOCUS_MARGIN * ui_scale();
    for (; box >= 0; box = layout.boxes[static_cast<size_t>(box)].parent) {
        const boxel_box_t& ancestor = layout.boxes[static_cast<size_t>(box)];
        scroll_t* area = area_of_box(ui, ancestor.id, control->layer);
        if (area != nullptr) {
            if (scroll_to_show_box(*area, r, margin, !keyboard)) request_redraw();
            // Outer areas then bring into view what of the inner area shows.
            for (size_t a = 0; a < 2; ++a) {
                float shift = offset_of(area->position[a]) - area->laid_out_offset[a];
                (a == 0 ? r.x : r.y) += shift;
            }
            rect_t cut = rect_overlap(r, area->rect);
            r = has_area(cut) ? cut : area->rect;
        }
        if (ancestor.floating && !moves_with_content(ancestor)) break;
    }
}

// ---- Edge scrolling --------------------------------------------------------------------------

bool drag_scroll_step(scroll_t& scroll, float x, float y, float seconds, float px) {
    rect_t seen = rect_overlap(scroll.rect, scroll.clip);
    if (!has_area(seen)) return false;
    bool moved = false;
    for (int64_t axis = 0; axis < 2; ++axis) {
        size_t a = static_cast<size_t>(axis);
        if (!scroll.axes[a] || !(p_scroll_max(scroll, axis) > 0)) continue;
        float across = axis == 0 ? y : x;
        float across_start = rect_start(seen, 1 - axis);
        if (across < across_start || across > across_start + rect_length(seen, 1 - axis)) continue;
        float start = rect_start(seen, axis);
        float end = start + rect_length(seen, axis);
        float zone = std::min(EDGE_ZONE * px, rect_length(seen, axis) / 2);
        if (!(zone > 0)) continue;
        float p = axis == 0 ? x : y;
        float depth = 0;
        if (p < start + zone) {
            depth = -std::min(1.0f, (start + zone - p) / zone);
        } else if (p > end - zone) {
            depth = std::min(1.0f, (p - (end - zone)) / zone);
        }
        if (depth == 0) continue;
        float before = scroll.position[a];
        scroll.position[a] = p_scroll_clamp(scroll, axis, before - depth * EDGE_SPEED * px * seconds);
        if (scroll.position[a] != before) moved = true;
    }
    return moved;
}

bool drag_scroll(ui_t& ui, scroll_t& scroll) {
    const input_t& input = ui.input;
    if (input.press_buttons == 0) return false;
    bool moved = drag_scroll_step(scroll, input.mouse_x, input.mouse_y, input.grab_step, ui_scale());
    if (moved) request_redraw();
    return moved;
}

}  // namespace vuzar
