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
// A frame whose scrolled area moved by whole pixels (draw_moved_t) moves the reference's pixels
// of the area instead and draws only what the move can't bring (moved_part).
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
    draw_moved_t moved;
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

// Whether the target still holds the reference's picture, drawn for this ui at this size with
// the same textures: only then can a frame be drawn on it by parts.
bool holds_reference(const ui_t& ui, const gl_state_t& state) {
    const draw_list_t& list = draw_list();
    const window_state_t& window = platform_window();
    if (!state.keeps_picture || !state.holds_picture || platform_pump_state().exposed) return false;
    return reference.valid && reference.ui == &ui && !list.untracked && window.width == reference.width &&
           window.height == reference.height && window.scale == reference.scale &&
           window.display_scale == reference.display_scale &&
           same_color(frame_colors().window_bg, reference.window_bg) &&
           list.texture_generation == reference.texture_generation && state.picture_width == state.width &&
           state.picture_height == state.height;
}

// The vertices the reference's list and the frame's share from their start (prefix) and from
// their end (suffix), in whole triangles: a triangle with one changed corner is a changed
// triangle. False when the shared runs are not drawn with the same textures.
bool shared_runs(int64_t& prefix, int64_t& suffix) {
    const std::vector<draw_vertex_t>& was = reference.vertices;
    const std::vector<draw_vertex_t>& now = draw_list().vertices;
    const int64_t old_count = static_cast<int64_t>(was.size());
    const int64_t new_count = static_cast<int64_t>(now.size());
    const int64_t shorter = std::min(old_count, new_count);
    auto same = [](const draw_vertex_t& a, const draw_vertex_t& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    prefix = 0;
    while (prefix < shorter && same(was[static_cast<size_t>(prefix)], now[static_cast<size_t>(prefix)])) ++prefix;
    suffix = 0;
    while (suffix < shorter - prefix &&
           same(was[static_cast<size_t>(old_count - 1 - suffix)], now[static_cast<size_t>(new_count - 1 - suffix)]))
        ++suffix;
    prefix -= prefix % 3;
    suffix -= suffix % 3;
    return same_textures(reference.commands, draw_list().commands, old_count, new_count, prefix, suffix);
}

// The part of the target the freshly walked picture can differ from the reference's in, when
// the target still holds the reference's picture and the part is worth drawing alone; false:
// draw the whole frame.
bool changed_part(const ui_t& ui, const gl_state_t& state, frame_part_t& part) {
    const draw_list_t& list = draw_list();
    if (!holds_reference(ui, state)) return false;
    const std::vector<draw_vertex_t>& was = reference.vertices;
    const std::vector<draw_vertex_t>& now = list.vertices;
    const int64_t old_count = static_cast<int64_t>(was.size());
    const int64_t new_count = static_cast<int64_t>(now.size());
    int64_t prefix = 0, suffix = 0;
    if (!shared_runs(prefix, suffix)) return false;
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

// ---- Moving a scrolled area ------------------------------------------------------------------
//
// A frame whose scrolled area (draw_moved_t) is the reference's moved by whole pixels is drawn
// as: the reference's pixels of the area moved by the scroll, then only these parts cleared and
// drawn from the whole list, each as the whole frame draws it:
//   the strip the scroll brings into the area            (no old pixels for it)
//   every band whose place or hash is not the reference's, where it is now and where it was
//   what others draw over the area, where it is now and where the move took its old pixels
//   the runs of the list outside the area that changed, as by changed_part
// The area's own vertices must lie within its clip, and what lies under it must be the same
// everywhere in it (a solid quad over the whole clip, drawn unchanged before it), so that the
// moved pixels are those the whole frame draws there.

struct box_t {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;  // window pixels
    bool empty() const { return !(x0 < x1 && y0 < y1); }
};

// The window-pixel bounds of vertices [from, to).
box_t pixel_bounds(const std::vector<draw_vertex_t>& vertices, int64_t from, int64_t to, float w, float h) {
    float b[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    bound(vertices, from, to, b);
    if (!(b[0] <= b[2] && b[1] <= b[3])) return {};
    return {(b[0] + 1) * 0.5f * w, (1 - b[3]) * 0.5f * h, (b[2] + 1) * 0.5f * w, (1 - b[1]) * 0.5f * h};
}

box_t cut(box_t a, box_t c) {
    return {std::max(a.x0, c.x0), std::max(a.y0, c.y0), std::min(a.x1, c.x1), std::min(a.y1, c.y1)};
}

// Whether triangles at i and i + 3 are one solid quad whose bounds hold the clip's.
bool covering_quad(const std::vector<draw_vertex_t>& v, int64_t i, box_t clip, float w, float h) {
    if (i + 6 > static_cast<int64_t>(v.size())) return false;
    for (int64_t k = i + 1; k < i + 6; ++k)
        if (std::memcmp(&v[static_cast<size_t>(k)].color, &v[static_cast<size_t>(i)].color, sizeof(color_t)) != 0 ||
            std::memcmp(v[static_cast<size_t>(k)].uv, v[static_cast<size_t>(i)].uv, sizeof v[0].uv) != 0)
            return false;
    const box_t a = pixel_bounds(v, i, i + 3, w, h), b = pixel_bounds(v, i + 3, i + 6, w, h);
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.x0 <= clip.x0 && a.y0 <= clip.y0 &&
           a.x1 >= clip.x1 && a.y1 >= clip.y1;
}

// Adds the bounds, moved by (dx, dy), of every triangle of the list outside the area [first,
// end) that touches the clip, except solid quads over all of it within the unchanged prefix.
void others_over(const std::vector<draw_vertex_t>& v, int64_t first, int64_t end, int64_t prefix, box_t clip, float dx,
                 float dy, float w, float h, std::vector<box_t>& out) {
    const int64_t count = static_cast<int64_t>(v.size());
    for (int64_t i = 0; i + 3 <= count;) {
        if (i >= first && i < end) {
            i = end;
            continue;
        }
        box_t b = pixel_bounds(v, i, i + 3, w, h);
        b = {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy};
        if (cut(b, clip).empty()) {
            i += 3;
        } else if (i + 6 <= std::min(prefix, first) && covering_quad(v, i, clip, w, h)) {
            i += 6;
        } else {
            out.push_back(cut(b, clip));
            i += 3;
        }
    }
}

// The moved frame, when the frame's scrolled area is the reference's moved by whole pixels and
// the parts to draw are worth it; false: changed_part decides.
bool moved_part(const ui_t& ui, const gl_state_t& state, frame_move_t& move) {
    const draw_list_t& list = draw_list();
    const draw_moved_t& now = list.moved;
    const draw_moved_t& was = reference.moved;
    if (now.id == 0 || now.end < 0 || was.id != now.id || was.end < 0) return false;
    if (std::memcmp(&now.clip, &was.clip, sizeof now.clip) != 0) return false;
    if (!holds_reference(ui, state)) return false;
    const float dx = now.origin[0] - was.origin[0], dy = now.origin[1] - was.origin[1];
    const rect_t& c = now.clip;
    if ((dx == 0 && dy == 0) || dx != std::floor(dx) || dy != std::floor(dy) || c.x != std::floor(c.x) ||
        c.y != std::floor(c.y) || c.w != std::floor(c.w) || c.h != std::floor(c.h) || std::fabs(dx) >= c.w ||
        std::fabs(dy) >= c.h)
        return false;
    const std::vector<draw_vertex_t>& old_v = reference.vertices;
    const std::vector<draw_vertex_t>& new_v = list.vertices;
    const int64_t old_count = static_cast<int64_t>(old_v.size());
    const int64_t new_count = static_cast<int64_t>(new_v.size());
    int64_t prefix = 0, suffix = 0;
    if (!shared_runs(prefix, suffix)) return false;
    const float w = static_cast<float>(state.width);
    const float h = static_cast<float>(state.height);
    const box_t clip = cut({c.x, c.y, c.x + c.w, c.y + c.h}, {0, 0, w, h});
    if (clip.empty()) return false;
    // The area's vertices stay in its clip, within the rounding of clip space.
    for (const auto* side : {&was, &now}) {
        const box_t b = pixel_bounds(side == &was ? old_v : new_v, side->first, side->end, w, h);
        if (!b.empty() &&
            (b.x0 < clip.x0 - 0.01f || b.y0 < clip.y0 - 0.01f || b.x1 > clip.x1 + 0.01f || b.y1 > clip.y1 + 0.01f))
            return false;
    }
    auto area = [](const box_t& b) { return b.empty() ? 0.0 : static_cast<double>(b.x1 - b.x0) * (b.y1 - b.y0); };
    std::vector<box_t> parts;
    // The runs outside the area that changed, before and after it, as boxes of neighbouring
    // triangles (scroll bars at two edges are two boxes, not one over the area between them), or
    // one box when they fall into many.
    auto changed_run = [&](const std::vector<draw_vertex_t>& v, int64_t from, int64_t to) {
        const size_t start = parts.size();
        box_t box;
        for (int64_t i = from; i + 3 <= to; i += 3) {
            const box_t b = pixel_bounds(v, i, i + 3, w, h);
            if (b.empty()) continue;
            const box_t u{std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1),
                          std::max(box.y1, b.y1)};
            if (box.empty() || area(u) <= area(box) + area(b) + 4096) {
                box = u;
                continue;
            }
            parts.push_back(box);
            box = b;
            if (parts.size() - start > 16) {
                parts.resize(start);
                parts.push_back(pixel_bounds(v, from, to, w, h));
                return;
            }
        }
        parts.push_back(box);
    };
    auto changed_runs = [&](const std::vector<draw_vertex_t>& v, const draw_moved_t& m, int64_t count) {
        changed_run(v, prefix, std::min(m.first, count - suffix));
        changed_run(v, std::max(m.end, prefix), count - suffix);
    };
    changed_runs(old_v, was, old_count);
    changed_runs(new_v, now, new_count);
    others_over(new_v, now.first, now.end, prefix, clip, 0, 0, w, h, parts);
    others_over(old_v, was.first, was.end, prefix, clip, dx, dy, w, h, parts);
    // Bands: a band of either frame without its equal in the other is drawn where it lies now.
    auto unmatched = [&](const draw_moved_t& a, const draw_moved_t& b) {
        for (const draw_moved_band_t& band : a.bands) {
            const bool kept = std::any_of(b.bands.begin(), b.bands.end(), [&](const draw_moved_band_t& o) {
                return o.top == band.top && o.height == band.height && o.hash == band.hash;
            });
            if (!kept)
                parts.push_back(
                    cut({clip.x0, now.origin[1] + band.top, clip.x1, now.origin[1] + band.top + band.height}, clip));
        }
    };
    unmatched(now, was);
    unmatched(was, now);
    // The strips the scroll brings in.
    if (dx > 0) parts.push_back({clip.x0, clip.y0, clip.x0 + dx, clip.y1});
    if (dx < 0) parts.push_back({clip.x1 + dx, clip.y0, clip.x1, clip.y1});
    if (dy > 0) parts.push_back({clip.x0, clip.y0, clip.x1, clip.y0 + dy});
    if (dy < 0) parts.push_back({clip.x0, clip.y1 + dy, clip.x1, clip.y1});

    // Whole pixels, widened by one for the rounding of edges; parts that overlap by as much as
    // their union adds are drawn as the union. Worth it only when they are a small part of the
    // target.
    std::vector<box_t> merged;
    for (box_t b : parts) {
        if (b.empty()) continue;
        b = cut({std::floor(b.x0) - 1, std::floor(b.y0) - 1, std::ceil(b.x1) + 1, std::ceil(b.y1) + 1}, {0, 0, w, h});
        if (b.empty()) continue;
        for (size_t i = 0; i < merged.size();) {
            const box_t& m = merged[i];
            const box_t u{std::min(m.x0, b.x0), std::min(m.y0, b.y0), std::max(m.x1, b.x1), std::max(m.y1, b.y1)};
            if (area(u) <= area(m) + area(b)) {
                b = u;
                merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(i));
                i = 0;
            } else {
                ++i;
            }
        }
        merged.push_back(b);
    }
    move = {};
    double drawn = 0;
    box_t present = clip;
    auto gl_part = [&](box_t b) {
        return frame_part_t{static_cast<int32_t>(b.x0), static_cast<int32_t>(h - b.y1),
                            static_cast<int32_t>(b.x1 - b.x0), static_cast<int32_t>(b.y1 - b.y0)};
    };
    for (const box_t& b : merged) {
        move.redraw.push_back(gl_part(b));
        drawn += area(b);
        present = {std::min(present.x0, b.x0), std::min(present.y0, b.y0), std::max(present.x1, b.x1),
                   std::max(present.y1, b.y1)};
    }
    if (drawn > 0.5 * static_cast<double>(w) * h) return false;
    // The pixels kept: the clip where the moved clip still lies, taken from where they were.
    const box_t kept = cut(clip, {clip.x0 + dx, clip.y0 + dy, clip.x1 + dx, clip.y1 + dy});
    move.from = {static_cast<int32_t>(kept.x0 - dx), static_cast<int32_t>(h - (kept.y1 - dy)),
                 static_cast<int32_t>(kept.x1 - kept.x0), static_cast<int32_t>(kept.y1 - kept.y0)};
    move.dx = static_cast<int32_t>(dx);
    move.dy = static_cast<int32_t>(-dy);
    move.present = gl_part(present);
    return true;
}

void keep_reference(const ui_t& ui, bool key_usable) {
    const draw_list_t& list = draw_list();
    const window_state_t& window = platform_window();
    reference.valid = true;
    reference.ui = &ui;
    reference.vertices.assign(list.vertices.begin(), list.vertices.end());
    reference.commands.assign(list.commands.begin(), list.commands.end());
    reference.moved = list.moved;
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
            frame_move_t move;
            frame_part_t part;
            const bool moved = moved_part(ui, state, move);
            const bool by_part = moved || changed_part(ui, state, part);
            platform_pump_state().exposed = false;
            std::vector<uint8_t>* pixels = picture ? &script.picture : nullptr;
            bool ok = moved ? submit_moved(state, list.vertices, list.commands, frame_colors().window_bg, pixels, move)
                            : submit(state, list.vertices, list.commands, frame_colors().window_bg, pixels,
                                     by_part ? &part : nullptr);
            ++counts.submits;
            if (by_part) ++counts.parts;
            if (moved) ++counts.moves;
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
