// Scroll areas: the largest offset, clamping and glides of a caller's scroll_t, and the start of
// every frame's input, which brings the last build's areas back in range. See scroll.h.
//
// Largest offset, with a = the rect's start and round(t) = floor(t + 0.5):
//   content - visible <= 0.01         -> 0 (no bar)
//   else max(0, round(a + content) - round(a + visible))
//   rect y 10.3, visible 100, content 150.6  -> 161 - 110 = 51
//   rect y 0.2, visible 100, content 100.2   -> 100 - 100 = 0 (both ends on one pixel)
#include "vuzar/widgets/scroll.h"

#include <algorithm>
#include <cmath>

#include "vuzar/boxel/core.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

constexpr double GLIDE_SECONDS = 0.3;

float start_of(rect_t r, int64_t axis) {
    return axis == 0 ? r.x : r.y;
}
float length_of(rect_t r, int64_t axis) {
    return axis == 0 ? r.w : r.h;
}

float snapped(float t) {
    return std::floor(t + 0.5f);
}

// From the rect's start to the end of its overlap with the clip; the rect's length when they do
// not overlap with a positive area.
float visible_length(rect_t rect, rect_t clip, int64_t axis) {
    float x0 = std::max(rect.x, clip.x);
    float y0 = std::max(rect.y, clip.y);
    float x1 = std::min(rect.x + rect.w, clip.x + clip.w);
    float y1 = std::min(rect.y + rect.h, clip.y + clip.h);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return length_of(rect, axis);
    return (axis == 0 ? x1 : y1) - start_of(rect, axis);
}

}  // namespace

float p_scroll_max_for(rect_t rect, rect_t clip, float content, int64_t axis) {
    float v = visible_length(rect, clip, axis);
    if (!(content - v > 0.01f)) return 0;
    float a = start_of(rect, axis);
    return std::max(0.0f, snapped(a + content) - snapped(a + v));
}

float p_scroll_max(const scroll_t& scroll, int64_t axis) {
    return p_scroll_max_for(scroll.rect, scroll.fixed_clip, scroll.content_size[static_cast<size_t>(axis)], axis);
}

float p_scroll_view_size(const scroll_t& scroll, int64_t axis) {
    return visible_length(scroll.rect, scroll.fixed_clip, axis);
}

float p_scroll_clamp(const scroll_t& scroll, int64_t axis, float value) {
    if (std::isnan(value)) return 0;
    return std::min(0.0f, std::max(-p_scroll_max(scroll, axis), value));
}

bool scroll_clamp(scroll_t& scroll) {
    bool changed = false;
    for (int64_t axis = 0; axis < 2; ++axis) {
        float& p = scroll.position[static_cast<size_t>(axis)];
        float clamped = scroll.axes[static_cast<size_t>(axis)] ? p_scroll_clamp(scroll, axis, p) : 0.0f;
        // A NaN never equals anything: it counts as changed.
        if (!(clamped == p)) changed = true;
        p = clamped;
    }
    return changed;
}

// ---- Glides ----------------------------------------------------------------------------------

void scroll_glide_to(scroll_t& scroll, float target, int64_t axis) {
    size_t a = static_cast<size_t>(axis);
    if (scroll.content_size[a] > 0) target = p_scroll_clamp(scroll, axis, target);
    scroll_glide_t& g = scroll.glide;
    if (g.on && g.axis == axis && g.to == target) return;
    float position = scroll.position[a];
    if (target == position) {
        g = {};
        return;
    }
    g = {true, axis, position, target, position, time_now()};
    request_redraw();
}

void scroll_glide_step(scroll_t& scroll, double now) {
    scroll_glide_t& g = scroll.glide;
    if (!g.on) return;
    float& position = scroll.position[static_cast<size_t>(g.axis)];
    if (position != g.at) {
        g = {};
        return;
    }
    double t = std::min(1.0, std::max(0.0, (now - g.started) / GLIDE_SECONDS));
    if (t > 1 - 1e-9) t = 1;  // the clock's last step may fall a rounding short of the end
    float eased = static_cast<float>(t * t * (3 - 2 * t));
    if (t < 1) {
        position = g.from + (g.to - g.from) * eased;
        g.at = position;
        request_redraw();
    } else {
        position = g.to;  // exactly the target, whatever the rounding of the easing
        g = {};
    }
}

// ---- The areas of a build --------------------------------------------------------------------

void scroll_areas_clamp(ui_t& ui) {
    for (scroll_t* scroll : ui.scroll_areas) scroll_clamp(*scroll);
}

// ---- Bar room --------------------------------------------------------------------------------

float p_bar_width() {
    float width = frame_style().scrollbar_width;
    return (width > 0 ? width : 10.0f) * ui_scale();
}

bar_room_saved_t apply_bar_room(boxel_box_t& box, boxel_box_t* header) {
    const float w = p_bar_width();
    bar_room_saved_t saved{box.config.padding.right, box.least[0], box.size[0]};
    const boxel_sizing_t& sizing = box.config.width;
    auto fit = [&](float v) { return std::min(sizing.max, std::max(sizing.min, v + w)); };
    box.config.padding.right += w;
    box.least[0] = fit(box.least[0]);
    box.size[0] = fit(box.size[0]);
    if (header != nullptr) header->config.padding.right += w;
    return saved;
}

void remove_bar_room(boxel_box_t& box, boxel_box_t* header, const bar_room_saved_t& saved) {
    box.config.padding.right = saved.right_padding;
    box.least[0] = saved.least_width;
    box.size[0] = saved.width;
    if (header != nullptr) header->config.padding.right -= p_bar_width();
}

void scroll_controls_settle(ui_t&) {}

}  // namespace vuzar
