// Corner pictures, rounded shapes, uneven boxes, looks and stripes; see shapes.h.
//
// Index
//   corner table       corner_picture, sheet_flushed
//   rounded shapes     effective radius, draw_corners, draw_rounded_rect, draw_rounded_border,
//                      draw_rect_border, draw_circle, draw_soft_shadow
//   uneven boxes       draw_uneven_rect (the triangle outline), looks
//   stripes            draw_stripes
#include "vuzar/draw/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/theme/theme_mode.h"

namespace vuzar {

// ---- Corner table ----------------------------------------------------------------------------

namespace {

// Lives as long as the letter sheet's contents: emptied when the sheet is cleared.
std::unordered_map<uint64_t, corner_picture_t> corner_table;

// Coverage of one picture pixel (column j, row i) out of 16 samples, for a picture of side n
// whose disc is centred on its bottom-right corner; q is the ring width in quarter pixels.
int coverage(int64_t j, int64_t i, int64_t n, int64_t q) {
    static constexpr float OFFSETS[4] = {0.125f, 0.375f, 0.625f, 0.875f};
    float radius = static_cast<float>(n);
    float inner = radius - static_cast<float>(q) / 4.0f;
    int count = 0;
    for (float oy : OFFSETS) {
        for (float ox : OFFSETS) {
            float dx = static_cast<float>(j) + ox - radius;
            float dy = static_cast<float>(i) + oy - radius;
            float d2 = dx * dx + dy * dy;
            if (!(d2 < radius * radius)) continue;
            if (q > 0) {
                // The inner edge lies up to 0.4 pixel further in towards the diagonal, which
                // keeps thin rings from looking thinner at 45 degrees.
                float f = d2 > 0 ? 0.4f * std::fabs(2 * dx * dy) / d2 : 0.0f;
                float edge = inner - f;
                if (d2 < edge * edge) continue;
            }
            ++count;
        }
    }
    return count;
}

}  // namespace

corner_picture_t corner_picture(float radius, float width) {
    int64_t n = std::max<int64_t>(1, std::llround(radius));
    int64_t q = std::max<int64_t>(0, std::llround(width * 4));
    uint64_t key = static_cast<uint64_t>(q) + static_cast<uint64_t>(n) * 4096;
    auto found = corner_table.find(key);
    if (found != corner_table.end()) return found->second;

    std::vector<uint8_t> pixels(static_cast<size_t>(n * n * 4), 0);
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = 0; j < n; ++j) {
            uint8_t* p = pixels.data() + (i * n + j) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(coverage(j, i, n, q) * 255 / 16);
        }
    }
    sheet_uv_t uv = font_add_image(pixels.data(), n, n);
    corner_picture_t picture{static_cast<float>(n), uv.u0, uv.v0, uv.u1, uv.v1};
    corner_table[key] = picture;
    return picture;
}

void sheet_flushed() {
    corner_table.clear();
}

int64_t corner_pictures_cached() {
    return static_cast<int64_t>(corner_table.size());
}

// ---- Rounded shapes --------------------------------------------------------------------------

namespace {

// The radius after the theme's corner scale, capped at half the shorter side of the snapped rect.
float effective_radius(const rect_t& snapped, float radius) {
    return std::min(radius * frame_style().corner_scale, std::floor(std::min(snapped.w, snapped.h) / 2));
}

// A solid strip; strips of no area add nothing.
void strip(rect_t r, color_t color) {
    if (r.w > 0 && r.h > 0) draw_rect(r, color);
}

}  // namespace

void draw_corners(rect_t r, const corner_picture_t& p, color_t color) {
    float s = p.size;
    draw_sheet_rect({r.x, r.y, s, s}, p.u0, p.v0, p.u1, p.v1, color);
    draw_sheet_rect({r.x + r.w - s, r.y, s, s}, p.u1, p.v0, p.u0, p.v1, color);
    draw_sheet_rect({r.x, r.y + r.h - s, s, s}, p.u0, p.v1, p.u1, p.v0, color);
    draw_sheet_rect({r.x + r.w - s, r.y + r.h - s, s, s}, p.u1, p.v1, p.u0, p.v0, color);
}

void draw_rounded_rect(rect_t rect, float radius, color_t color) {
    rect_t r = snap_rect(rect);
    float effective = effective_radius(r, radius);
    if (!(effective >= 1)) {
        draw_rect(r, color);
        return;
    }
    corner_picture_t p = corner_picture(effective, 0);
    float s = p.size;
    strip({r.x, r.y + s, r.w, r.h - 2 * s}, color);
    strip({r.x + s, r.y, r.w - 2 * s, s}, color);
    strip({r.x + s, r.y + r.h - s, r.w - 2 * s, s}, color);
    draw_corners(r, p, color);
}

void draw_rounded_border(rect_t rect, float radius, color_t color, float width) {
    rect_t r = snap_rect(rect);
    float effective = effective_radius(r, radius);
    if (!(effective >= 1)) {
        draw_rect_border(r, color, width);
        return;
    }
    float bw = std::min(width, effective);
    corner_picture_t p = corner_picture(effective, bw);
    float s = p.size;
    strip({r.x + s, r.y, r.w - 2 * s, bw}, color);
    strip({r.x + s, r.y + r.h - bw, r.w - 2 * s, bw}, color);
    strip({r.x, r.y + s, bw, r.h - 2 * s}, color);
    strip({r.x + r.w - bw, r.y + s, bw, r.h - 2 * s}, color);
    draw_corners(r, p, color);
}

void draw_rect_border(rect_t r, color_t color, float width) {
    strip({r.x, r.y, r.w, width}, color);
    strip({r.x, r.y + r.h - width, r.w, width}, color);
    strip({r.x, r.y, width, r.h}, color);
    strip({r.x + r.w - width, r.y, width, r.h}, color);
}

void draw_circle(float cx, float cy, float radius, color_t color) {
    if (radius >= 1 && frame_style().corner_scale != 0) {
        corner_picture_t p = corner_picture(radius, 0);
        float s = p.size;
        draw_corners(snap_rect({cx - s, cy - s, 2 * s, 2 * s}), p, color);
        return;
    }
    draw_rect({cx - radius, cy - radius, 2 * radius, 2 * radius}, color);
}

void draw_soft_shadow(rect_t r, float radius, float spread, float y_offset, float opacity, int32_t steps) {
    color_t shadow = frame_colors().shadow;
    color_t color = color_with_alpha(shadow, shadow.a * opacity);
    for (int32_t i = 1; i <= steps; ++i) {
        float e = static_cast<float>(i) * spread / static_cast<float>(steps);
        draw_rounded_rect({r.x - e, r.y - e + y_offset, r.w + 2 * e, r.h + 2 * e}, radius + e, color);
    }
}

// ---- Uneven boxes ----------------------------------------------------------------------------

namespace {

// The general outline: a fan from the box centre (solid) or a ring between the outer arcs and
// the inner ellipse quarters, corners visited clockwise from the top-left.
void draw_outline(rect_t rect, const float radii[4], const float widths[4], color_t color, bool filling) {
    rect_t r = snap_rect(rect);
    float left = widths[0], right = widths[1], top = widths[2], bottom = widths[3];
    float ix = r.x + left, iy = r.y + top;
    float iw = std::max(0.0f, r.w - left - right), ih = std::max(0.0f, r.h - top - bottom);
    bool solid = filling || !(iw > 0) || !(ih > 0);
    float scale = frame_style().corner_scale;
    point_t centre{r.x + r.w / 2, r.y + r.h / 2};

    struct corner_t {
        int radius_index;
        bool right_side, bottom_side;
    };
    static constexpr corner_t CORNERS[4] = {{0, false, false}, {1, true, false}, {3, true, true}, {2, false, true}};

    bool have_first = false;
    point_t first_outer{}, first_inner{}, previous_outer{}, previous_inner{};
    auto step = [&](point_t outer, point_t inner) {
        if (have_first && !(outer.x == previous_outer.x && outer.y == previous_outer.y && inner.x == previous_inner.x &&
                            inner.y == previous_inner.y)) {
            if (solid) {
                draw_triangle(centre, previous_outer, outer, color);
            } else {
                draw_triangle(previous_outer, outer, inner, color);
                draw_triangle(previous_outer, inner, previous_inner, color);
            }
        }
        if (!have_first) first_outer = outer, first_inner = inner, have_first = true;
        previous_outer = outer, previous_inner = inner;
    };

    for (int c = 0; c < 4; ++c) {
        const corner_t& corner = CORNERS[c];
        float R = std::min(std::max(0.0f, radii[corner.radius_index] * scale), std::min(r.w, r.h) / 2);
        float ox = corner.right_side ? r.x + r.w - R : r.x + R;
        float oy = corner.bottom_side ? r.y + r.h - R : r.y + R;
        float rx = std::min(iw / 2, std::max(0.0f, R - (corner.right_side ? right : left)));
        float ry = std::min(ih / 2, std::max(0.0f, R - (corner.bottom_side ? bottom : top)));
        float cx = corner.right_side ? ix + iw - rx : ix + rx;
        float cy = corner.bottom_side ? iy + ih - ry : iy + ry;
        int k = std::max(1, static_cast<int>(std::ceil(2 * std::sqrt(R))));
        for (int i = 0; i <= k; ++i) {
            double angle = (c + 2 + static_cast<double>(i) / k) * std::numbers::pi / 2;
            float cosine = static_cast<float>(std::cos(angle)), sine = static_cast<float>(std::sin(angle));
            step({ox + R * cosine, oy + R * sine}, {cx + rx * cosine, cy + ry * sine});
        }
    }
    step(first_outer, first_inner);
}

bool all_equal(const float v[4]) {
    return v[0] == v[1] && v[1] == v[2] && v[2] == v[3];
}

}  // namespace

void draw_uneven_rect(rect_t r, const float radii[4], const float widths[4], color_t color, bool border) {
    if (!(r.w > 0) || !(r.h > 0) || !(color.a > 0)) return;
    if (all_equal(radii)) {
        if (!border) {
            if (radii[0] > 0) {
                draw_rounded_rect(r, radii[0], color);
            } else {
                draw_rect(r, color);
            }
            return;
        }
        if (all_equal(widths)) {
            if (!(widths[0] > 0)) return;
            if (radii[0] > 0) {
                draw_rounded_border(r, radii[0], color, widths[0]);
            } else {
                draw_rect_border(r, color, widths[0]);
            }
            return;
        }
    }
    draw_outline(r, radii, widths, color, !border);
}

void draw_look_fill(rect_t r, const look_t& look) {
    static constexpr float NO_WIDTHS[4] = {0, 0, 0, 0};
    draw_uneven_rect(r, look.radii, NO_WIDTHS, look.fill, false);
}

void draw_look_border(rect_t r, const look_t& look) {
    draw_uneven_rect(r, look.radii, look.widths, look.border, true);
}

// ---- Stripes ---------------------------------------------------------------------------------

void draw_stripes(rect_t rect, color_t color, float width) {
    rect_t r = snap_rect(rect);
    float e = std::max(std::floor(width + 0.5f), 2.0f);
    if (!(r.w > 0) || !(r.h > 0) || !std::isfinite(e)) return;
    float period = 2 * e;
    push_clip(r, true);
    int64_t rows = static_cast<int64_t>(r.h);
    for (int64_t l = 0; l < rows; ++l) {
        float row = static_cast<float>(l);
        for (float m = r.x - period + std::fmod(row, period); m < r.x + r.w; m += period) {
            draw_rect({m, r.y + row, e, 1}, color);
        }
    }
    pop_clip();
}

}  // namespace vuzar
