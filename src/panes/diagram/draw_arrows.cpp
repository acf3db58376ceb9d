// Drawing arrows; see draw_arrows.h.
//
//   draw_diagram_arrow ... visible range, colour and width, strokes, rings and heads
//   arrow_polyline ....... rounded corners, kept clear of hops
//   hop .................. half circles over crossing arrows
#include "panes/diagram/draw_arrows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/colors.h"
#include "panes/shared/theme.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/lines.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/theme/theme_mode.h"

namespace vornel {

namespace {

using vuzar::color_t;
using path_t = std::vector<diagram_point_t>;

// The window's mapping of diagram points for one frame.
struct view_t {
    float x = 0;  // window point of diagram (0, 0)
    float y = 0;
    float s = 1;  // pixels per unit
    vuzar::point_t at(diagram_point_t p) const { return {x + p.x * s, y + p.y * s}; }
};

float sign(float v) {
    return float((v > 0) - (v < 0));
}

float distance(diagram_point_t a, diagram_point_t b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

void stroke(const view_t& view, const path_t& path, bool dashed, float width, color_t c) {
    if (path.size() < 2) return;
    if (dashed) {
        std::vector<vuzar::point_t> screen;
        screen.reserve(path.size());
        for (const diagram_point_t& p : path) screen.push_back(view.at(p));
        vuzar::draw_dashed_polyline(screen, width, c, 6 * view.s, 4 * view.s);
        return;
    }
    for (size_t i = 0; i + 1 < path.size(); i++) {
        if (path[i].x == path[i + 1].x && path[i].y == path[i + 1].y) continue;  // nothing but a cap
        vuzar::point_t a = view.at(path[i]), b = view.at(path[i + 1]);
        vuzar::draw_line(a.x, a.y, b.x, b.y, width, c);
    }
}

// A ring: the arrow's colour with the canvas showing through its middle.
void start_mark(const view_t& view, diagram_point_t p, color_t c) {
    vuzar::point_t q = view.at(p);
    vuzar::draw_circle(q.x, q.y, 3.75f * view.s, c);
    vuzar::draw_circle(q.x, q.y, 2.25f * view.s, vornel_colors().canvas);
}

// A filled triangle with its tip at the path's last point, made of vertical strips so that it
// needs no anti-aliasing of its own: solid snapped quads at every scale.
void head(const view_t& view, const path_t& path, color_t c) {
    const diagram_point_t& last = path.back();
    float d = sign(path[path.size() - 2].x - last.x);
    if (d == 0) d = -1;
    const vuzar::point_t tip = view.at(last);
    const float length = ARROW_HEAD * view.s;
    int64_t n = int64_t(length);
    if (n < 5) n = 4;
    const float w = length / float(n) + 0.5f;
    for (int64_t i = 0; i < n; i++) {
        float f = float(i + 1) / float(n);
        float far = tip.x + f * length * d;
        float left = d > 0 ? far - w : far;
        vuzar::draw_rect({left, tip.y - length / 2 * f, w, length * f}, c);
    }
}

}  // namespace

// ---- draw_diagram_arrow ---------------------------------------------------------------------

color_t arrow_color(const diagram_arrow_t& arrow, bool highlighted) {
    if (highlighted) return vuzar::frame_colors().accent;
    if (arrow.hue != -1.0f) return key_color(arrow.hue);
    return arrow.removed ? vornel_colors().removed : vornel_colors().edge;
}

void draw_diagram_arrow(const diagram_state_t& state, const diagram_arrow_t& arrow, bool highlighted) {
    if (arrow.points.size() < 2) return;
    const view_t view{state.area.x + state.pan_x, state.area.y + state.pan_y, vuzar::ui_scale() * state.zoom};
    const float lo = -state.pan_x / view.s - ARROW_VIEW_MARGIN;
    const float hi = (state.area.w - state.pan_x) / view.s + ARROW_VIEW_MARGIN;
    const float top = -state.pan_y / view.s - ARROW_VIEW_MARGIN;
    const float bottom = (state.area.h - state.pan_y) / view.s + ARROW_VIEW_MARGIN;
    const diagram_rect_t& e = arrow.extent;
    if (e.x > hi || e.x + e.w < lo || e.y > bottom || e.y + e.h < top) return;

    const color_t c = arrow_color(arrow, highlighted);
    const float width = std::max(1.0f, (highlighted ? 2.4f : 1.4f) * view.s);
    if (arrow.from_rows.size() < 2) {
        stroke(view, arrow_polyline(arrow.points, &arrow, lo, hi, false), arrow.removed, width, c);
        start_mark(view, arrow.points.front(), c);
        head(view, arrow.points, c);
        return;
    }
    const arrow_fold_t source = arrow_fold(arrow, state.boxes, 0);
    const arrow_fold_t target = arrow_fold(arrow, state.boxes, 1);
    path_t main = arrow.points;
    main.front() = source.point;
    main.back() = target.point;
    stroke(view, arrow_polyline(main, &arrow, lo, hi, true), arrow.removed, width, c);
    for (const path_t& path : source.paths) {
        stroke(view, arrow_polyline(path, nullptr, lo, hi, true), arrow.removed, width, c);
        start_mark(view, path.front(), c);
    }
    for (const path_t& path : target.paths) {
        stroke(view, arrow_polyline(path, nullptr, lo, hi, true), arrow.removed, width, c);
        head(view, path, c);
    }
}

// ---- arrow_polyline -------------------------------------------------------------------------

path_t arrow_polyline(std::span<const diagram_point_t> p, const diagram_arrow_t* arrow, float lo, float hi,
                      bool whole_ends) {
    path_t out;
    if (p.empty()) return out;
    const size_t n = p.size();
    out.reserve(n * 7);
    out.push_back(p[0]);
    for (size_t k = 1; k + 1 < n; k++) {
        const diagram_point_t a = p[k - 1], b = p[k], c = p[k + 1];
        const float la = distance(a, b), lc = distance(b, c);
        const bool in_flat = a.y == b.y, out_flat = b.y == c.y;
        if (in_flat) hop(out, arrow, int64_t(k - 1), a.y, a.x, b.x, lo, hi);
        if (la == 0 || lc == 0) {
            out.push_back(b);
            continue;
        }
        const float lent_in = whole_ends && k == 1 ? la : la / 2;
        const float lent_out = whole_ends && k == n - 2 ? lc : lc / 2;
        float r = std::min({lent_in, lent_out, ARROW_CORNER});
        // Keep the curve clear of the hops on either side.
        if (arrow) {
            for (size_t i = 0; i < arrow->crossing_segments.size() && i < arrow->crossing_positions.size(); i++) {
                int64_t segment = arrow->crossing_segments[i];
                if ((in_flat && segment == int64_t(k - 1)) || (out_flat && segment == int64_t(k)))
                    r = std::min(r, std::fabs(arrow->crossing_positions[i] - b.x) - ARROW_HOP);
            }
        }
        if (!(r > 0)) {
            out.push_back(b);  // a corner with no room to round
            continue;
        }
        const diagram_point_t q1{b.x + (a.x - b.x) * r / la, b.y + (a.y - b.y) * r / la};
        const diagram_point_t q2{b.x + (c.x - b.x) * r / lc, b.y + (c.y - b.y) * r / lc};
        out.push_back(q1);
        for (int j = 1; j <= 5; j++) {
            float t = float(j) / 6, v = 1 - t;
            out.push_back(
                {v * v * q1.x + 2 * v * t * b.x + t * t * q2.x, v * v * q1.y + 2 * v * t * b.y + t * t * q2.y});
        }
        out.push_back(q2);
    }
    if (n >= 2 && p[n - 2].y == p[n - 1].y) hop(out, arrow, int64_t(n - 2), p[n - 1].y, p[n - 2].x, p[n - 1].x, lo, hi);
    if (n >= 2) out.push_back(p[n - 1]);
    return out;
}

// ---- hop ------------------------------------------------------------------------------------

void hop(path_t& path, const diagram_arrow_t* arrow, int64_t segment, float y, float x0, float x1, float lo, float hi) {
    if (!arrow) return;
    const float h = ARROW_HOP * sign(x1 - x0);
    const float left = std::min(x0, x1), right = std::max(x0, x1);
    for (size_t i = 0; i < arrow->crossing_segments.size() && i < arrow->crossing_positions.size(); i++) {
        if (arrow->crossing_segments[i] != segment) continue;
        const float g = arrow->crossing_positions[i];
        // Hops far outside the view are not worth the points; a dashed arrow keeps them all so
        // that its dash pattern does not shift while the view pans.
        if (!arrow->removed && !(lo <= g && g <= hi)) continue;
        if (!(left < g - ARROW_HOP && right > g + ARROW_HOP)) continue;
        path.push_back({g - h, y});
        for (int j = 1; j <= 8; j++) {
            double phi = j * std::numbers::pi / 8;
            path.push_back({g - h * float(std::cos(phi)), y - ARROW_HOP * float(std::sin(phi))});
        }
    }
}

}  // namespace vornel
