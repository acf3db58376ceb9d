// Anti-aliased segments, dashed paths and patterned decoration lines; see lines.h.
#include "vuzar/draw/lines.h"

#include <algorithm>
#include <cmath>

#include "vuzar/draw/draw_list.h"

namespace vuzar {

void draw_line(float x0, float y0, float x1, float y1, float width, color_t color) {
    if (!(color.a > 0)) return;
    const std::vector<rect_t>& clips = draw_list().clips;
    const rect_t* clip = clips.empty() ? nullptr : &clips.back();
    if (clip && (!(clip->w > 0) || !(clip->h > 0))) return;

    float dx = x1 - x0, dy = y1 - y0;
    float length = std::sqrt(dx * dx + dy * dy);
    point_t d = length > 0 ? point_t{dx / length, dy / length} : point_t{1, 0};
    point_t n{-d.y, d.x};
    float c = (std::max(width, 1.0f) - 1) / 2;
    float a = c + 1;
    auto quad = [&](float h, point_t out[4]) {
        out[0] = {x0 - h * d.x + h * n.x, y0 - h * d.y + h * n.y};
        out[1] = {x1 + h * d.x + h * n.x, y1 + h * d.y + h * n.y};
        out[2] = {x1 + h * d.x - h * n.x, y1 + h * d.y - h * n.y};
        out[3] = {x0 - h * d.x - h * n.x, y0 - h * d.y - h * n.y};
    };
    point_t inner[4], outer[4];
    quad(c, inner);
    quad(a, outer);

    if (clip) {
        float left = outer[0].x, right = outer[0].x, top = outer[0].y, bottom = outer[0].y;
        for (const point_t& p : outer) {
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        bool misses = right <= clip->x || left >= clip->x + clip->w || bottom <= clip->y || top >= clip->y + clip->h;
        if (misses) return;
        bool inside = left >= clip->x && right <= clip->x + clip->w && top >= clip->y && bottom <= clip->y + clip->h;
        if (!inside) {
            // Crossing the clip edge: the same ten triangles, each clipped on the CPU.
            color_t clear = color_with_alpha(color, 0);
            draw_triangle(inner[0], inner[1], inner[2], color);
            draw_triangle(inner[0], inner[2], inner[3], color);
            for (int i = 0; i < 4; ++i) {
                int j = (i + 1) % 4;
                draw_triangle(inner[i], outer[i], outer[j], color, clear, clear);
                draw_triangle(inner[i], outer[j], inner[j], color, clear, color);
            }
            return;
        }
    }
    emit_line(inner, outer, color);
}

void draw_dashed_polyline(std::span<const point_t> points, float width, color_t color, float dash, float gap) {
    if (!(color.a > 0) || points.size() < 2) return;
    float w = std::max(width, 1.0f);
    if (!(dash > 0)) dash = 3 * w;
    float period = (gap > 0 ? gap : 2 * w) + dash;
    float phase = 0;
    for (size_t s = 0; s + 1 < points.size(); ++s) {
        point_t from = points[s], to = points[s + 1];
        float dx = to.x - from.x, dy = to.y - from.y;
        float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0)) continue;
        float ux = dx / length, uy = dy / length;
        float at = 0;
        while (at < length) {
            float step = std::min(phase < dash ? dash - phase : period - phase, length - at);
            if (!(step > 0)) break;  // rounding left nothing to advance by
            if (phase < dash) {
                draw_line(from.x + ux * at, from.y + uy * at, from.x + ux * (at + step), from.y + uy * (at + step),
                          width, color);
            }
            phase += step;
            if (phase >= period) phase -= period;
            at += step;
        }
    }
}

void draw_patterned_line(float x, float y, float length, float thickness, line_pattern_t pattern, color_t color,
                         bool vertical, float dash, float gap) {
    float t = std::max(thickness, 1.0f);
    if (!(dash > 0)) dash = 3 * t;
    if (!(gap > 0)) gap = 2 * t;
    // A piece at offset s of length k, moved across the line by shift.
    auto piece = [&](float s, float k, float shift) {
        if (vertical) {
            draw_rect({x + shift, y + s, t, k}, color);
        } else {
            draw_rect({x + s, y + shift, k, t}, color);
        }
    };
    switch (pattern) {
        case line_pattern_t::SOLID:
            piece(0, length, 0);
            break;
        case line_pattern_t::DOUBLE:
            piece(0, length, 0);
            piece(0, length, 2 * t);
            break;
        case line_pattern_t::DOTTED:
            for (float s = 0; s < length; s += 2 * t) piece(s, std::min(t, length - s), 0);
            break;
        case line_pattern_t::DASHED:
            for (float s = 0; s < length; s += dash + gap) piece(s, std::min(dash, length - s), 0);
            break;
        case line_pattern_t::WAVY: {
            // Horizontal lines start one thickness below y, vertical ones on x.
            bool low = !vertical;
            for (float s = 0; s < length; s += t, low = !low) piece(s, std::min(t, length - s), low ? t : 0);
            break;
        }
    }
}

}  // namespace vuzar
