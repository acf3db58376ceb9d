// The draw list's primitives, CPU clipping, the clip stack and the image texture life cycle;
// see draw_list.h.
//
// Index
//   clip space and colours     to_clip, lerp
//   quads                      emit_quad and its solid, gradient and texture forms
//   triangles                  Sutherland-Hodgman against the clip, then a fan
//   lines                      the anti-aliased quad ring
//   batching and clips         add_vertices, push_clip, pop_clip
//   textures                   create, destroy, the sheet snapshot, the end-of-frame free
#include "vuzar/draw/draw_list.h"

#include <algorithm>

#include "base/fatal.h"
#include "vuzar/draw/backends/gl.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"

namespace vuzar {

draw_list_t& draw_list() {
    static draw_list_t list;
    return list;
}

// ---- Clip space and colours ------------------------------------------------------------------

namespace {

// A vertex at window pixel (px, py), in clip space for the window's current size.
draw_vertex_t make_vertex(float px, float py, color_t color, float u, float v) {
    const window_state_t& window = platform_window();
    float w = static_cast<float>(window.width);
    float h = static_cast<float>(window.height);
    draw_vertex_t vertex;
    vertex.color = color;
    vertex.position[0] = px / w * 2.0f - 1.0f;
    vertex.position[1] = 1.0f - py / h * 2.0f;
    vertex.uv[0] = u;
    vertex.uv[1] = v;
    return vertex;
}

color_t lerp(color_t a, color_t b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// One axis of a quad cut at fractions t0 and t1 of its length: the texture coordinates (a0, a1)
// and two edges running along the axis, each from its low-end colour to its high-end colour.
void cut_axis(float t0, float t1, float& a0, float& a1, color_t& low_1, color_t& high_1, color_t& low_2,
              color_t& high_2) {
    float da = a1 - a0;
    a1 = a0 + da * t1;
    a0 = a0 + da * t0;
    color_t new_low_1 = lerp(low_1, high_1, t0), new_high_1 = lerp(low_1, high_1, t1);
    color_t new_low_2 = lerp(low_2, high_2, t0), new_high_2 = lerp(low_2, high_2, t1);
    low_1 = new_low_1, high_1 = new_high_1, low_2 = new_low_2, high_2 = new_high_2;
}

}  // namespace

// ---- Quads -----------------------------------------------------------------------------------

void emit_quad(rect_t r, float u0, float v0, float u1, float v1, color_t top_left, color_t top_right,
               color_t bottom_left, color_t bottom_right, uint64_t texture) {
    float left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
    const std::vector<rect_t>& clips = draw_list().clips;
    if (!clips.empty()) {
        const rect_t& c = clips.back();
        left = std::max(c.x, r.x);
        right = std::min(c.x + c.w, r.x + r.w);
        float width = std::max(0.0f, right - left);
        if (!(width > 0)) return;  // also NaN
        top = std::max(c.y, r.y);
        bottom = std::min(c.y + c.h, r.y + r.h);
        float height = std::max(0.0f, bottom - top);
        if (!(height > 0)) return;
        // A cut axis gets its uv and colours interpolated at the cut; an uncut axis keeps them
        // exactly as given. The vertical step works on the colours after the horizontal one.
        if (left != r.x || width != r.w) {
            cut_axis((left - r.x) / r.w, (left + width - r.x) / r.w, u0, u1, top_left, top_right, bottom_left,
                     bottom_right);
        }
        if (top != r.y || height != r.h) {
            cut_axis((top - r.y) / r.h, (top + height - r.y) / r.h, v0, v1, top_left, bottom_left, top_right,
                     bottom_right);
        }
    }
    draw_vertex_t tl = make_vertex(left, top, top_left, u0, v0);
    draw_vertex_t tr = make_vertex(right, top, top_right, u1, v0);
    draw_vertex_t bl = make_vertex(left, bottom, bottom_left, u0, v1);
    draw_vertex_t br = make_vertex(right, bottom, bottom_right, u1, v1);
    const draw_vertex_t six[6] = {tl, tr, bl, tr, br, bl};
    add_vertices(six, texture);
}

void draw_sheet_rect(rect_t r, float u0, float v0, float u1, float v1, color_t color) {
    emit_quad(r, u0, v0, u1, v1, color, color, color, color, 0);
}

void draw_rect(rect_t r, color_t color) {
    draw_sheet_rect(snap_rect(r), WHITE_POINT, WHITE_POINT, WHITE_POINT, WHITE_POINT, color);
}

void draw_gradient_rect(rect_t r, color_t top_left, color_t top_right, color_t bottom_left, color_t bottom_right) {
    emit_quad(r, WHITE_POINT, WHITE_POINT, WHITE_POINT, WHITE_POINT, top_left, top_right, bottom_left, bottom_right, 0);
}

void draw_texture_rect(rect_t r, uint64_t texture, float u0, float v0, float u1, float v1, color_t color) {
    draw_list_t& list = draw_list();
    if (std::find(list.known_textures.begin(), list.known_textures.end(), texture) == list.known_textures.end()) {
        list.untracked = true;
    }
    emit_quad(r, u0, v0, u1, v1, color, color, color, color, texture);
}

// ---- Triangles -------------------------------------------------------------------------------

namespace {

struct corner_t {
    float x, y;
    color_t color;
};

// A triangle cut by four half-planes has at most 7 corners; the buffers hold 12.
constexpr int MAX_CORNERS = 12;

enum class plane_t : uint8_t { LEFT, RIGHT, TOP, BOTTOM };

bool inside(const corner_t& p, plane_t plane, float bound) {
    switch (plane) {
        case plane_t::LEFT:
            return p.x >= bound;
        case plane_t::RIGHT:
            return p.x <= bound;
        case plane_t::TOP:
            return p.y >= bound;
        case plane_t::BOTTOM:
            return p.y <= bound;
    }
    return false;
}

// Where the edge a-b crosses the bound: on the bound, the other coordinate and the colour
// interpolated by the same t.
corner_t crossing(const corner_t& a, const corner_t& b, plane_t plane, float bound) {
    bool on_x = plane == plane_t::LEFT || plane == plane_t::RIGHT;
    float from = on_x ? a.x : a.y;
    float to = on_x ? b.x : b.y;
    float t = (bound - from) / (to - from);
    corner_t c;
    if (on_x) {
        c.x = bound;
        c.y = a.y + (b.y - a.y) * t;
    } else {
        c.x = a.x + (b.x - a.x) * t;
        c.y = bound;
    }
    c.color = lerp(a.color, b.color, t);
    return c;
}

// One Sutherland-Hodgman step: the polygon in, walking from its last corner to its first and
// on, clipped to one half-plane; a corner exactly on the bound is inside.
int clip_polygon(const corner_t* in, int n, corner_t* out, plane_t plane, float bound) {
    int count = 0;
    const corner_t* previous = &in[n - 1];
    for (int i = 0; i < n; ++i) {
        const corner_t& current = in[i];
        bool previous_in = inside(*previous, plane, bound);
        bool current_in = inside(current, plane, bound);
        if (previous_in != current_in && count < MAX_CORNERS) out[count++] = crossing(*previous, current, plane, bound);
        if (current_in && count < MAX_CORNERS) out[count++] = current;
        previous = &current;
    }
    return count;
}

}  // namespace

void draw_triangle(point_t a, point_t b, point_t c, color_t color) {
    draw_triangle(a, b, c, color, color, color);
}

void draw_triangle(point_t a, point_t b, point_t c, color_t ca, color_t cb, color_t cc) {
    corner_t polygon[MAX_CORNERS] = {{a.x, a.y, ca}, {b.x, b.y, cb}, {c.x, c.y, cc}};
    corner_t scratch[MAX_CORNERS];
    int n = 3;
    const std::vector<rect_t>& clips = draw_list().clips;
    if (!clips.empty()) {
        const rect_t& clip = clips.back();
        if (!(clip.w > 0) || !(clip.h > 0)) return;
        const struct {
            plane_t plane;
            float bound;
        } planes[4] = {{plane_t::LEFT, clip.x},
                       {plane_t::RIGHT, clip.x + clip.w},
                       {plane_t::TOP, clip.y},
                       {plane_t::BOTTOM, clip.y + clip.h}};
        for (const auto& p : planes) {
            n = clip_polygon(polygon, n, scratch, p.plane, p.bound);
            if (n < 3) return;
            std::copy(scratch, scratch + n, polygon);
        }
    }
    draw_vertex_t fan[3 * (MAX_CORNERS - 2)];
    int count = 0;
    for (int k = 1; k + 1 < n; ++k) {
        for (int i : {0, k, k + 1}) {
            fan[count++] = make_vertex(polygon[i].x, polygon[i].y, polygon[i].color, WHITE_POINT, WHITE_POINT);
        }
    }
    add_vertices(std::span<const draw_vertex_t>(fan, static_cast<size_t>(count)), 0);
}

// ---- Lines -----------------------------------------------------------------------------------

void emit_line(const point_t inner[4], const point_t outer[4], color_t color) {
    color_t clear = color;
    clear.a = 0;
    draw_vertex_t corners[8];
    for (int i = 0; i < 4; ++i) {
        corners[i] = make_vertex(inner[i].x, inner[i].y, color, WHITE_POINT, WHITE_POINT);
        corners[4 + i] = make_vertex(outer[i].x, outer[i].y, clear, WHITE_POINT, WHITE_POINT);
    }
    // The inner quad, then the fringe between each inner edge and its outer edge.
    static constexpr uint8_t RING[30] = {0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 1, 1, 5, 6,
                                         1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    draw_vertex_t vertices[30];
    for (int i = 0; i < 30; ++i) vertices[i] = corners[RING[i]];
    add_vertices(vertices, 0);
}

// ---- Batching and clips ----------------------------------------------------------------------

void add_vertices(std::span<const draw_vertex_t> vertices, uint64_t texture) {
    draw_list_t& list = draw_list();
    int64_t end = static_cast<int64_t>(list.vertices.size());
    int64_t count = static_cast<int64_t>(vertices.size());
    if (!list.commands.empty() && list.commands.back().texture == texture &&
        list.commands.back().first + list.commands.back().count == end) {
        list.commands.back().count += count;
    } else {
        list.commands.push_back({texture, end, count});
    }
    list.vertices.insert(list.vertices.end(), vertices.begin(), vertices.end());
}

void push_clip(rect_t r, bool intersect) {
    std::vector<rect_t>& clips = draw_list().clips;
    rect_t clip = snap_rect(r);
    if (intersect && !clips.empty()) {
        const rect_t& top = clips.back();
        float x = std::max(clip.x, top.x);
        float y = std::max(clip.y, top.y);
        float w = std::max(0.0f, std::min(clip.x + clip.w, top.x + top.w) - x);
        float h = std::max(0.0f, std::min(clip.y + clip.h, top.y + top.h) - y);
        clip = {x, y, w, h};
    }
    clips.push_back(clip);
}

void pop_clip() {
    std::vector<rect_t>& clips = draw_list().clips;
    base::fatal_if(clips.empty(), "pop_clip without matching push_clip.");
    clips.pop_back();
}

void moved_area_begin(uint64_t id, float origin_x, float origin_y) {
    draw_moved_t& m = draw_list().moved;
    const std::vector<rect_t>& clips = draw_list().clips;
    if (++m.areas > 1 || clips.empty()) {
        m.id = 0;  // two areas, or one not cut to a clip: neither is moved
        return;
    }
    m.id = id;
    m.clip = clips.back();
    m.origin[0] = origin_x;
    m.origin[1] = origin_y;
    m.first = static_cast<int64_t>(draw_list().vertices.size());
    m.end = -1;
    m.bands.clear();
}

void moved_area_band(float top, float height, uint64_t hash) {
    draw_moved_t& m = draw_list().moved;
    if (m.id != 0 && m.end < 0) m.bands.push_back({top, height, hash});
}

void moved_area_end() {
    draw_moved_t& m = draw_list().moved;
    if (m.id != 0 && m.end < 0) m.end = static_cast<int64_t>(draw_list().vertices.size());
}

void draw_list_empty() {
    draw_list().vertices.clear();
    draw_list().commands.clear();
    draw_moved_t& m = draw_list().moved;
    m.id = 0;
    m.areas = 0;
    m.end = -1;
    m.bands.clear();
}

void clip_stack_empty() {
    draw_list().clips.clear();
}

// ---- Textures --------------------------------------------------------------------------------

uint64_t create_texture(const uint8_t* rgba, int32_t width, int32_t height) {
    uint64_t texture = gl_create_texture(rgba, width, height);
    if (texture != 0) {
        draw_list_t& list = draw_list();
        list.known_textures.push_back(texture);
        list.texture_generation += 1;
    }
    return texture;
}

void destroy_texture(uint64_t texture) {
    if (texture == 0) return;
    draw_list_t& list = draw_list();
    list.pending_free.push_back(texture);
    list.texture_generation += 1;
}

void sheet_retiring(const uint8_t* sheet_pixels) {
    draw_list_t& list = draw_list();
    // The sheet's places are about to hold other pictures: a kept picture drawn from it can't be
    // drawn on by parts, nor a frame skipped as equal to it.
    list.texture_generation += 1;
    auto on_sheet = [](const draw_command_t& c) { return c.texture == 0; };
    if (std::none_of(list.commands.begin(), list.commands.end(), on_sheet)) return;
    list.untracked = true;
    uint64_t snapshot = gl_create_texture(sheet_pixels, 2048, 2048);
    if (snapshot == 0) {
        // The commands keep the sheet and may show the repacked pictures this once.
        request_redraw();
        return;
    }
    for (draw_command_t& c : list.commands) {
        if (c.texture == 0) c.texture = snapshot;
    }
    list.pending_free.push_back(snapshot);
}

void textures_free() {
    draw_list_t& list = draw_list();
    for (uint64_t texture : list.pending_free) {
        gl_destroy_texture(texture);
        auto known = std::find(list.known_textures.begin(), list.known_textures.end(), texture);
        if (known != list.known_textures.end()) {
            *known = list.known_textures.back();
            list.known_textures.pop_back();
        }
    }
    list.pending_free.clear();
}

}  // namespace vuzar
