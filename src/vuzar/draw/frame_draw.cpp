// Frame drawing and the frame key; see frame_draw.h.
//
// The frame's path through frame_draw, by what the target is:
//   real window, or a script run        fill seen, walk, submit                 (every call)
//   offscreen, key equal to the last    fill seen                                (skipped)
//   offscreen, key changed or unusable  fill seen, walk; submit only when the    (compared)
//                                       picture differs from the reference
// A frame becomes the reference only when it was submitted without untracked textures, on a
// target that keeps its picture.
//
// A submitted frame on such a target draws only the part where its picture can differ from the
// reference's: the vertices both lists share from their start and from their end are drawn by
// the same triangles in the same order with the same textures, so only the changed run between
// them (the old one and the new one) can change a pixel. The whole list is drawn again but cut
// to the changed run's bounds, whose pixels come out as the whole frame would have drawn them.
#include "vuzar/draw/frame_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/arena.h"
#include "vuzar/boxel/walk.h"
#include "vuzar/draw/backends/gl.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/input/script_run.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/scroll.h"

namespace vuzar {

namespace {

// The last submitted frame that later frames may be compared with, and the two key arrays,
// swapped rather than copied.
struct frame_reference_t {
    bool valid = false;
    const ui_t* ui = nullptr;
    std::vector<draw_vertex_t> vertices;
    std::vector<draw_command_t> commands;
    int32_t width = 0;
    int32_t height = 0;
    float scale = 0;
    float display_scale = 0;
    color_t window_bg;
    uint64_t texture_generation = 0;
    bool old_key_usable = false;
    key_bytes_t new_key;
    key_bytes_t old_key;
};

frame_reference_t reference;
frame_draw_counts_t counts;

template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool same_color(color_t a, color_t b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Step 6: the freshly walked picture is the reference's. A NaN scale never matches.
bool same_picture(const ui_t& ui) {
    const draw_list_t& list = draw_list();
    const window_state_t& window = platform_window();
    return reference.valid && reference.ui == &ui && !list.untracked && !font_sheet_has_dirty() &&
           window.width == reference.width && window.height == reference.height && window.scale == reference.scale &&
           window.display_scale == reference.display_scale &&
           same_color(frame_colors().window_bg, reference.window_bg) &&
           list.texture_generation == reference.texture_generation && same_bytes(list.vertices, reference.vertices) &&
           same_bytes(list.commands, reference.commands);
}

// Whether vertices [0, prefix) and the last `suffix` of both lists are drawn with the same
// textures: the commands' textures in order are the same, and every command's bounds that fall
// within the shared runs fall at the same places.
bool same_textures(const std::vector<draw_command_t>& old_commands, const std::vector<draw_command_t>& new_commands,
                   int64_t old_count, int64_t new_count, int64_t prefix, int64_t suffix) {
    if (old_commands.size() != new_commands.size()) return false;
    for (size_t i = 0; i < old_commands.size(); ++i) {
        const draw_command_t& a = old_commands[i];
        const draw_command_t& b = new_commands[i];
        if (a.texture != b.texture) return false;
        if (std::min(a.first, prefix) != std::min(b.first, prefix)) return false;
        if (std::min(old_count - a.first, suffix) != std::min(new_count - b.first, suffix)) return false;
    }
    return true;
}

// Grows the bounds (clip space) by the positions of vertices [from, to).
void bound(const std::vector<draw_vertex_t>& vertices, int64_t from, int64_t to, float box[4]) {
    for (int64_t i = from; i < to; ++i) {
        const float* p = vertices[static_cast<size_t>(i)].position;
        box[0] = std::min(box[0], p[0]);
        box[1] = std::min(box[1], p[1]);
        box[2] = std::max(box[2], p[0]);
        box[3] = std::max(box[3], p[1]);
    }
}

// The part of the target the freshly walked picture can differ from the reference's in, when
// the target still holds the reference's picture and the part is worth drawing alone; false:
// draw the whole frame.
bool changed_part(const ui_t& ui, const gl_state_t& state, frame_part_t& part) {
    const draw_list_t& list = draw_list();
    const window_state_t& window = platform_window();
    if (!state.keeps_picture || !state.holds_picture || platform_pump_state().exposed) return false;
    if (!reference.valid || reference.ui != &ui || list.untracked || window.width != reference.width ||
        window.height != reference.height || window.scale != reference.scale ||
        window.display_scale != reference.display_scale || !same_color(frame_colors().window_bg, reference.window_bg) ||
        list.texture_generation != reference.texture_generation || state.picture_width != state.width ||
        state.picture_height != state.height)
        return false;
    const std::vector<draw_vertex_t>& was = reference.vertices;
    const std::vector<draw_vertex_t>& now = list.vertices;
    const int64_t old_count = static_cast<int64_t>(was.size());
    const int64_t new_count = static_cast<int64_t>(now.size());
    const int64_t shorter = std::min(old_count, new_count);
    auto same = [](const draw_vertex_t& a, const draw_vertex_t& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    int64_t prefix = 0;
    while (prefix < shorter && same(was[static_cast<size_t>(prefix)], now[static_cast<size_t>(prefix)])) ++prefix;
    int64_t suffix = 0;
    while (suffix < shorter - prefix &&
           same(was[static_cast<size_t>(old_count - 1 - suffix)], now[static_cast<size_t>(new_count - 1 - suffix)]))
        ++suffix;
    // Whole triangles only: a triangle with one changed corner is a changed triangle.
    prefix -= prefix % 3;
    suffix -= suffix % 3;
    if (!same_textures(reference.commands, list.commands, old_count, new_count, prefix, suffix)) return false;
    float box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    bound(was, prefix, old_count - suffix, box);
    bound(now, prefix, new_count - suffix, box);
    part = {};
    if (!(box[0] <= box[2] && box[1] <= box[3])) return true;  // the same triangles: nothing to draw
    // Clip space to pixels as GL maps them, widened by a pixel for the rounding of the edges.
    const float w = static_cast<float>(state.width);
    const float h = static_cast<float>(state.height);
    const float x0 = std::clamp(std::floor((box[0] + 1) * 0.5f * w) - 1, 0.0f, w);
    const float y0 = std::clamp(std::floor((box[1] + 1) * 0.5f * h) - 1, 0.0f, h);
    const float x1 = std::clamp(std::ceil((box[2] + 1) * 0.5f * w) + 1, 0.0f, w);
    const float y1 = std::clamp(std::ceil((box[3] + 1) * 0.5f * h) + 1, 0.0f, h);
    part = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
            static_cast<int32_t>(y1 - y0)};
    // A part of most of the target saves little over the whole.
    return static_cast<double>(part.width) * part.height <= 0.5 * static_cast<double>(w) * h;
}

void keep_reference(const ui_t& ui, bool key_usable) {
    const draw_list_t& list = draw_list();
    const window_state_t& window = platform_window();
    reference.valid = true;
    reference.ui = &ui;
    reference.vertices.assign(list.vertices.begin(), list.vertices.end());
    reference.commands.assign(list.commands.begin(), list.commands.end());
    reference.width = window.width;
    reference.height = window.height;
    reference.scale = window.scale;
    reference.display_scale = window.display_scale;
    reference.window_bg = frame_colors().window_bg;
    reference.texture_generation = list.texture_generation;
    std::swap(reference.new_key, reference.old_key);
    reference.old_key_usable = key_usable;
}

}  // namespace

const frame_draw_counts_t& frame_draw_counts() {
    return counts;
}

void frame_reference_reset() {
    reference.valid = false;
    reference.old_key_usable = false;
    reference.width = reference.height = 0;
    reference.scale = reference.display_scale = 0;
}

void frame_reference_forget(const ui_t& ui) {
    if (reference.ui != &ui) return;
    reference = frame_reference_t{};
}

bool frame_key(ui_t& ui, key_bytes_t& key) {
    auto& records = ui.widgets.records;
    key_put(key, static_cast<int64_t>(records.size()));
    for (widget_record_t& record : records) {
        if (!widget_frame_key(ui, key, record)) return false;
    }
    const window_state_t& window = platform_window();
    key_put(key, window.width);
    key_put(key, window.height);
    key_put(key, window.scale);
    key_put(key, window.display_scale);
    key_put(key, frame_colors());
    key_put(key, frame_style());
    key_put(key, font_ui(false));
    key_put(key, font_small(false));
    key_put(key, font_smaller(false));
    key_put(key, font_mono_smallest(false));
    key_put(key, draw_list().texture_generation);
    key_put(key, ui.widgets.culling);

    boxel_t& layout = ui.layout;
    key_put(key, static_cast<int64_t>(layout.boxes.size()));
    for (const boxel_box_t& box : layout.boxes) {
        key_put(key, box.id);
        key_put(key, rect_t{box.position[0], box.position[1], box.final_size[0], box.final_size[1]});
        boxel_clip_axes_t axes = boxel_p_clip_axes(box);
        key_put(key, static_cast<uint8_t>(axes.x), static_cast<uint8_t>(axes.y));
        boxel_float_clip_t owner = boxel_p_float_clip(layout, box);
        key_put(key, owner.clip_box != nullptr);
        if (owner.clip_box != nullptr) key_put(key, owner.rect);
    }
    key_put(key, static_cast<int64_t>(layout.walk.size()));
    for (const boxel_walk_item_t& item : layout.walk) {
        key_put(key, item.box);
        key_put(key, item.end);
    }

    const std::vector<control_t>& controls = ui.input.controls;
    key_put(key, static_cast<int64_t>(controls.size()));
    for (const control_t& control : controls) {
        key_put(key, control.id);
        key_put(key, control.layer);
        key_put(key, control.enabled);
        key_put(key, control.focusable);
        key_put(key, control.hover);
        key_put(key, control.selected);
        key_put(key, p_control_state(ui, control.id));
        key_put(key, control.rect);
    }

    // Scroll areas keep their state in their owners' records, registered again by every build.
    key_put(key, static_cast<int64_t>(ui.scroll_areas.size()));
    for (const scroll_t* area : ui.scroll_areas) scroll_key(*area, key);
    return true;
}

void frame_draw(ui_t& ui) {
    ++counts.frames;
    draw_list_t& list = draw_list();
    script_state_t& script = script_run();

    // 1-2. Seen state; the picture a script wants this frame.
    widgets_fill_seen(ui);
    bool picture = script.running && script_wants_picture();

    // 3. Only an offscreen target outside a script run may skip. Its key is made on every frame,
    //    the first one and those with letters waiting included, so the frame after is compared.
    bool keyed = !script.running && ui_gl_state().framebuffer != 0;
    bool usable = false;
    if (keyed) {
        reference.new_key.clear();
        usable = frame_key(ui, reference.new_key);
        ++counts.keys;
        counts.key_bytes = reference.new_key.size();
    }

    // 4. An equal key: nothing to walk or submit, unless letters wait for the sheet.
    bool skip = keyed && usable && !font_sheet_has_dirty() && reference.valid && reference.ui == &ui &&
                reference.old_key_usable && reference.new_key == reference.old_key;
    if (skip) {
        ++counts.key_skips;
    } else {
        // 5. The walk.
        draw_list_empty();
        clip_stack_empty();
        draw_walk(ui);
        ++counts.walks;
        // 6. A walked picture equal to the reference is not submitted again. A script run looks
        //    at pixels only in the frames it takes a picture of: the others are built and walked
        //    (their controls, texts and checks are noted) but not rasterised.
        skip = keyed && same_picture(ui);
        if (skip) {
            ++counts.same;
        } else if (!script.running || picture) {
            // 7. Submit, only the changed part where the target keeps its picture; only a frame
            //    without untracked textures can be compared with later.
            gl_state_t& state = ui_gl_state();
            frame_part_t part;
            const bool by_part = changed_part(ui, state, part);
            platform_pump_state().exposed = false;
            bool ok = submit(state, list.vertices, list.commands, frame_colors().window_bg,
                             picture ? &script.picture : nullptr, by_part ? &part : nullptr);
            ++counts.submits;
            if (by_part) ++counts.parts;
            if (ok && !list.untracked && state.keeps_picture) {
                keep_reference(ui, usable);
            } else {
                reference.valid = false;
            }
        }
    }
    // 8. A skipped frame's key is the one to compare with next.
    if (skip && usable) {
        std::swap(reference.new_key, reference.old_key);
        reference.old_key_usable = true;
    }

    // 9-12. Untracked flag, cursor and window request, the script's end of frame, released textures.
    list.untracked = false;
    platform_set_cursor(ui.cursor);
    platform_window_request(ui.window_request);
    if (script.running) script_frame_end(ui, picture);
    textures_free();
    // 13. The frame's temporary storage: nothing drawn this frame looks at it again.
    base::arena_reset(base::frame_arena());
}

}  // namespace vuzar
