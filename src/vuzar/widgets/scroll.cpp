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

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/boxel/core.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/scrollbars.h"

namespace vuzar {

namespace {

constexpr double GLIDE_SECONDS = 0.3;

float snapped(float t) {
    return std::floor(t + 0.5f);
}

// From the rect's start to the end of its overlap with the clip; the rect's length when they do
// not overlap with a positive area.
float visible_length(rect_t rect, rect_t clip, int64_t axis) {
    rect_t seen = rect_overlap(rect, clip);
    if (!(seen.w > 0 && seen.h > 0)) return rect_length(rect, axis);
    return rect_start(seen, axis) + rect_length(seen, axis) - rect_start(rect, axis);
}

}  // namespace

float p_scroll_max_for(rect_t rect, rect_t clip, float content, int64_t axis) {
    float v = visible_length(rect, clip, axis);
    if (!(content - v > 0.01f)) return 0;
    float a = rect_start(rect, axis);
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
    g = {true, axis, position, target, position, frame_time()};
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

// ---- Opening and closing an area ------------------------------------------------------------

const widget_kind_t SCROLL_KIND = [] {
    widget_kind_t k;
    k.name = "scroll";
    return k;
}();

void scroll_begin(ui_t& ui, id_t id, scroll_t& scroll, const scroll_decl_t& decl) {
    if (decl.list_scrollbar && (decl.horizontal || !decl.vertical)) {
        base::fatal("a list scrollbar is for vertical lists: list_scrollbar needs vertical and not horizontal");
    }
    base::fatal_if(decl.bar_room_below && !decl.horizontal,
                   "bar_room_below keeps a horizontal bar's room: it needs horizontal");
    float s = ui_scale();
    boxel_box_config_t box;
    box.direction = boxel_direction_t::TOP_TO_BOTTOM;
    box.width = decl.width;
    box.height = decl.height;
    box.gap = decl.gap * s;
    box.padding = {decl.padding.left * s, decl.padding.right * s, decl.padding.top * s,
                   (decl.padding.bottom + (decl.bar_room_below ? SCROLLBAR_THICKNESS : 0)) * s};
    box.align_x = decl.align_x;
    box.align_y = decl.align_y;
    widget_config_t config;
    config.data = &scroll;
    widget_begin(ui, SCROLL_KIND, id, box, config);
    widget_push(ui);
    ui.layout.boxes.back().clips = true;

    if (!decl.list_scrollbar || scroll.id != id) scroll.scrollbar_room = false;
    scroll.keep_scrollbar_room = scroll.list_scrollbar = decl.list_scrollbar;
    if (scroll.header != 0) {
        boxel_id_entry_t* header = boxel_id_find(ui.layout.ids, scroll.header);
        bool built = header != nullptr && header->frame == ui.layout.ids.frame;
        if (!decl.list_scrollbar || !built) scroll.header = 0;
    }
    scroll_attach(ui, scroll, id, decl.horizontal, decl.vertical);
}

void scroll_attach(ui_t& ui, scroll_t& scroll, id_t id, bool horizontal, bool vertical) {
    boxel_t& layout = ui.layout;
    base::fatal_if(layout.boxes.empty() || layout.boxes.back().id != id, "a scroll area is the box just opened");
    boxel_box_t& box = layout.boxes.back();
    box.config.scroll_x = box.scrolled_x = horizontal;
    box.config.scroll_y = box.scrolled_y = vertical;
    scroll.axes = {horizontal, vertical};
    scroll_glide_step(scroll, frame_time());
    for (size_t a = 0; a < 2; ++a) {
        if (!scroll.axes[a]) scroll.position[a] = 0;
        box.scroll_offset[a] = -std::floor(0.5f - scroll.position[a]);
    }
    scroll.layer = ui.layer;
    scroll.id = id;
    ui.scroll_areas.push_back(&scroll);
}

void scroll_end(ui_t& ui) {
    scroll_t& scroll = *static_cast<scroll_t*>(p_widget_top(ui, SCROLL_KIND).config.data);
    widget_pop(ui, SCROLL_KIND);
    if (scroll.axes[1]) scrollbar(ui, scroll, scrollbar_part_t::VERTICAL, 0, 0);
    if (scroll.axes[0]) scrollbar(ui, scroll, scrollbar_part_t::HORIZONTAL, 0, 0);
    boxel_box_end(ui.layout);
    boxel_box_t& box = *boxel_closed_box(ui.layout, scroll.id);
    const boxel_sizing_t& width = box.config.width;
    if (scroll.list_scrollbar && width.kind != boxel_sizing_kind_t::PERCENT) {
        float w = p_bar_width();
        box.least[0] = std::min(width.max, std::max(width.min, box.least[0] + w));
        box.reported_least[0] = std::min(width.max, std::max(width.min, box.reported_least[0] + w));
    }
}

// ---- The areas of a build --------------------------------------------------------------------

void scroll_areas_clamp(ui_t& ui) {
    for (scroll_t* scroll : ui.scroll_areas) scroll_clamp(*scroll);
}

void scroll_key(const scroll_t& scroll, key_bytes_t& key) {
    key_put(key, scroll.position[0]);
    key_put(key, scroll.position[1]);
    key_put(key, scroll.content_size[0]);
    key_put(key, scroll.content_size[1]);
    key_put(key, scroll.rect);
    key_put(key, scroll.clip);
    key_put(key, scroll.fixed_clip);
    key_put(key, static_cast<uint8_t>(scroll.axes[0]), static_cast<uint8_t>(scroll.axes[1]));
    key_put(key, scroll.list_scrollbar);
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

}  // namespace vuzar
