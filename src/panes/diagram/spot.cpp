// Choosing a spot for a new table; see spot.h.
//
// Sections: pieces and sketches; the search (set-up, candidates, score); choose_table_position.
#include "panes/diagram/spot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/arena.h"
#include "panes/diagram/positions.h"
#include "panes/diagram_routes/route_arrows.h"
#include "panes/diagram_routes/route_groups.h"

namespace vornel {

namespace {

constexpr int64_t SPOT_BUDGET = 3000000;
// Clearance a new box keeps from every placed box: across, and up and down.
constexpr float CLEAR_ACROSS = 60;
constexpr float CLEAR_DOWN = 40;
// Rows that differ by less than this look lined up but are not: a visible kink.
constexpr float NEAR_LEVEL = 24;

bool horizontal(const diagram_segment_t& s) {
    return s.y1 == s.y2;
}

bool open_overlap(float a1, float a2, float b1, float b2) {
    return std::max(a1, a2) > std::min(b1, b2) && std::min(a1, a2) < std::max(b1, b2);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pieces and sketches
// ---------------------------------------------------------------------------------------------

link_sketch_t link_sketch(const diagram_rect_t& a, const diagram_rect_t& b, float from_row_y, float to_row_y) {
    const float ya = a.y + from_row_y, yb = b.y + to_row_y;
    float sx, ex, mid;
    if (b.x >= a.x + a.w + 30) {
        sx = a.x + a.w;
        ex = b.x;
        mid = ((a.x + a.w + 20) + (b.x - 20)) / 2;
    } else if (b.x + b.w <= a.x - 30) {
        sx = a.x;
        ex = b.x + b.w;
        mid = ((a.x - 20) + (b.x + b.w + 20)) / 2;
    } else {
        // Side by side or overlapping: both ends on the side with less to go around.
        const float m = std::min(a.x, b.x), M = std::max(a.x + a.w, b.x + b.w);
        const float left = (a.x - m) + (b.x - m), right = (M - a.x - a.w) + (M - b.x - b.w);
        if (left <= right) {
            sx = a.x;
            ex = b.x;
            mid = std::min(a.x - 20, b.x - 20);
        } else {
            sx = a.x + a.w;
            ex = b.x + b.w;
            mid = std::max(a.x + a.w + 20, b.x + b.w + 20);
        }
    }
    link_sketch_t s;
    s.pieces[0] = {sx, ya, mid, ya};
    s.pieces[1] = {mid, ya, mid, yb};
    s.pieces[2] = {mid, yb, ex, yb};
    s.length = std::fabs(sx - mid) + std::fabs(ya - yb) + std::fabs(mid - ex);
    return s;
}

bool segments_cross(const diagram_segment_t& a, const diagram_segment_t& b) {
    const bool ha = horizontal(a), hb = horizontal(b);
    if (ha != hb) {
        const diagram_segment_t& h = ha ? a : b;
        const diagram_segment_t& v = ha ? b : a;
        return std::min(v.y1, v.y2) < h.y1 && h.y1 < std::max(v.y1, v.y2) && std::min(h.x1, h.x2) < v.x1 &&
               v.x1 < std::max(h.x1, h.x2);
    }
    if (!ha) return a.x1 == b.x1 && open_overlap(a.y1, a.y2, b.y1, b.y2);
    return a.y1 == b.y1 && open_overlap(a.x1, a.x2, b.x1, b.x2);
}

bool segment_hits_box(const diagram_segment_t& s, const diagram_rect_t& r) {
    if (!horizontal(s))
        return r.x < s.x1 && s.x1 < r.x + r.w && r.y < std::max(s.y1, s.y2) && std::min(s.y1, s.y2) < r.y + r.h;
    return r.y < s.y1 && s.y1 < r.y + r.h && r.x < std::max(s.x1, s.x2) && std::min(s.x1, s.x2) < r.x + r.w;
}

// ---------------------------------------------------------------------------------------------
// The search
// ---------------------------------------------------------------------------------------------

namespace {

struct own_link_t {
    int64_t other = -1;  // the box at the other end
    bool from = false;   // the new box is the link's from end
    float own_row = 0;   // the row's y inside the new box
    float other_row = 0;
};

struct search_t {
    std::span<const diagram_rect_t> rects;
    std::span<const own_link_t> own;
    std::span<const diagram_segment_t> obstacles;
    diagram_rect_t bounds;  // of the placed boxes
    float aspect = 1.5f;
    float base = 0;
    float target_x = 0, target_y = 0, weight = 1;
    float w = 0, h = 0;
};

// Lower is better.
float spot_score(const search_t& s, float x, float y, std::span<const int64_t> near_boxes,
                 std::span<const diagram_segment_t> near_pieces) {
    const diagram_rect_t c{x, y, s.w, s.h};
    float score = 0;
    for (const own_link_t& l : s.own) {
        const diagram_rect_t& other = s.rects[size_t(l.other)];
        const link_sketch_t sketch =
            l.from ? link_sketch(c, other, l.own_row, l.other_row) : link_sketch(other, c, l.other_row, l.own_row);
        score += sketch.length;
        const float offset = std::fabs((c.y + l.own_row) - (other.y + l.other_row));
        if (offset > 0 && offset < NEAR_LEVEL) score += 60;
        for (const diagram_segment_t& piece : sketch.pieces) {
            for (int64_t b : near_boxes)
                if (b != l.other && segment_hits_box(piece, s.rects[size_t(b)])) score += 600;
            for (const diagram_segment_t& o : near_pieces)
                if (segments_cross(piece, o)) score += 80;
        }
    }
    for (const diagram_segment_t& o : near_pieces)
        if (segment_hits_box(o, c)) score += 600;
    const float left = std::min(s.bounds.x, x), top = std::min(s.bounds.y, y);
    const float right = std::max(s.bounds.x + s.bounds.w, x + s.w), bottom = std::max(s.bounds.y + s.bounds.h, y + s.h);
    score += 0.8f * (std::max(right - left, (bottom - top) * s.aspect) - s.base);
    score += s.weight * (std::fabs(x + s.w / 2 - s.target_x) + std::fabs(y + s.h / 2 - s.target_y));
    return score;
}

}  // namespace

table_spot_t choose_table_spot(const diagram_state_t& state, int64_t j, std::span<const bool> placed,
                               std::span<const diagram_rect_t> rects, std::span<const table_link_t> links,
                               vuzar::rect_t area, diagram_point_t centre, bool snap) {
    const float g = snap ? 30.0f : 10.0f;
    const float step = snap ? 30.0f : 20.0f;
    const diagram_box_t& box = state.boxes.at(size_t(j));
    search_t s;
    s.rects = rects;
    s.w = box.width;
    s.h = box.height;
    auto is_placed = [&](int64_t b) { return b >= 0 && size_t(b) < placed.size() && placed[size_t(b)]; };

    base::arena_t& arena = base::frame_arena();
    base::arena_scope_t scope(arena);

    // Own links, to placed boxes only; the other links between placed boxes are obstacles.
    std::span<own_link_t> own = base::arena_new_array<own_link_t>(arena, links.size());
    std::span<diagram_segment_t> obstacles = base::arena_new_array<diagram_segment_t>(arena, 3 * links.size());
    size_t n_own = 0, n_obstacles = 0;
    for (const table_link_t& l : links) {
        if (l.from_table == j && l.to_table != j && is_placed(l.to_table))
            own[n_own++] = {l.to_table, true, float(l.from_row_y), float(l.to_row_y)};
        else if (l.to_table == j && l.from_table != j && is_placed(l.from_table))
            own[n_own++] = {l.from_table, false, float(l.to_row_y), float(l.from_row_y)};
        else if (l.from_table != j && l.to_table != j && is_placed(l.from_table) && is_placed(l.to_table)) {
            const link_sketch_t sketch = link_sketch(rects[size_t(l.from_table)], rects[size_t(l.to_table)],
                                                     float(l.from_row_y), float(l.to_row_y));
            for (const diagram_segment_t& piece : sketch.pieces) obstacles[n_obstacles++] = piece;
        }
    }
    s.own = own.first(n_own);
    s.obstacles = obstacles.first(n_obstacles);

    std::span<int64_t> placed_list = base::arena_new_array<int64_t>(arena, placed.size());
    std::span<diagram_rect_t> placed_rects = base::arena_new_array<diagram_rect_t>(arena, placed.size());
    size_t n_placed = 0;
    for (size_t i = 0; i < placed.size(); i++) {
        if (!placed[i]) continue;
        placed_rects[n_placed] = rects[i];
        placed_list[n_placed++] = int64_t(i);
    }
    table_spot_t result;
    if (n_placed == 0) {
        result.at = {diagram_snap(centre.x - s.w / 2, g), diagram_snap(centre.y - s.h / 2, g)};
        return result;
    }

    // Neighbours, each once, in first-seen order.
    std::span<int64_t> neighbours = base::arena_new_array<int64_t>(arena, n_own);
    size_t n_neighbours = 0;
    for (const own_link_t& l : s.own)
        if (std::find(neighbours.begin(), neighbours.begin() + n_neighbours, l.other) ==
            neighbours.begin() + n_neighbours)
            neighbours[n_neighbours++] = l.other;

    s.bounds = p_table_bounds(placed_rects.first(n_placed));
    if (area.w > 0 && area.h > 0) s.aspect = std::clamp(area.w / area.h, 0.8f, 2.5f);
    s.base = std::max(s.bounds.w, s.bounds.h * s.aspect);
    if (n_neighbours > 0) {
        std::span<diagram_rect_t> near_rects = base::arena_new_array<diagram_rect_t>(arena, n_neighbours);
        for (size_t i = 0; i < n_neighbours; i++) near_rects[i] = rects[size_t(neighbours[i])];
        const diagram_rect_t nb = p_table_bounds(near_rects);
        s.target_x = nb.x + nb.w / 2;
        s.target_y = nb.y + nb.h / 2;
        s.weight = 0.15f;
    } else {
        s.target_x = centre.x;
        s.target_y = centre.y;
        s.weight = 1.0f;
    }

    // Columns of the placed boxes, in whole units.
    view_t<box_rect_t> whole = new_array<box_rect_t>(int64_t(rects.size()));
    for (size_t i = 0; i < rects.size(); i++)
        if (placed[i])
            whole[int64_t(i)] = {diagram_round(rects[i].x), diagram_round(rects[i].y), diagram_round(rects[i].w),
                                 diagram_round(rects[i].h)};
    view_t<const int64_t> order = boxes_by_place(whole, view_t<const int64_t>(int64_t(n_placed), placed_list.data()));
    const box_columns_t columns = box_columns(whole, order);

    // The ys at which a link's two rows are level.
    std::span<float> aligned = base::arena_new_array<float>(arena, n_own);
    for (size_t i = 0; i < n_own; i++)
        aligned[i] = rects[size_t(s.own[i].other)].y + s.own[i].other_row - s.own[i].own_row;

    std::span<int64_t> near_boxes = base::arena_new_array<int64_t>(arena, n_placed);
    std::span<diagram_segment_t> near_pieces = base::arena_new_array<diagram_segment_t>(arena, n_obstacles);
    int64_t budget = SPOT_BUDGET;
    float best = std::numeric_limits<float>::infinity();
    diagram_point_t best_at;
    const int64_t own_factor = 3 * int64_t(n_own) + 1;
    bool spent = false;
    for (float reach = 1; reach <= 8 && !spent; reach *= 2) {
        const float ex = (s.w + 200) * reach, ey = (s.h + 200) * reach;
        const size_t anchors = n_neighbours > 0 ? n_neighbours : 1;
        for (size_t a = 0; a < anchors && !spent; a++) {
            const diagram_rect_t anchor =
                n_neighbours > 0 ? rects[size_t(neighbours[a])] : diagram_rect_t{centre.x, centre.y, 0, 0};
            const float wx1 = anchor.x - ex - 60, wy1 = anchor.y - ey - 60;
            const float wx2 = anchor.x + anchor.w + ex + 60, wy2 = anchor.y + anchor.h + ey + 60;
            size_t nb = 0, ns = 0;
            for (size_t i = 0; i < n_placed; i++) {
                const diagram_rect_t& r = placed_rects[i];
                if (r.x < wx2 && r.x + r.w > wx1 && r.y < wy2 && r.y + r.h > wy1) near_boxes[nb++] = placed_list[i];
            }
            for (const diagram_segment_t& o : s.obstacles)
                if (std::min(o.x1, o.x2) < wx2 && std::max(o.x1, o.x2) > wx1 && std::min(o.y1, o.y2) < wy2 &&
                    std::max(o.y1, o.y2) > wy1)
                    near_pieces[ns++] = o;
            const float xl = anchor.x - ex, xh = anchor.x + anchor.w + ex - s.w;
            const float yl = anchor.y - ey, yh = anchor.y + anchor.h + ey - s.h;

            // Ys: the level ones first, then the grid.
            base::arena_scope_t candidates_scope(arena);
            size_t grid_ys = yh >= diagram_snap(yl, g) ? size_t((yh - diagram_snap(yl, g)) / step) + 1 : 0;
            std::span<float> ys = base::arena_new_array<float>(arena, n_own + grid_ys + 1);
            size_t n_ys = 0;
            for (float y : aligned.first(n_own))
                if (yl <= y && y <= yh) ys[n_ys++] = y;
            for (float y = diagram_snap(yl, g); y <= yh && n_ys < ys.size(); y += step) ys[n_ys++] = y;

            // Xs: a candidate near a column joins it at its left edge.
            size_t grid_xs = xh >= diagram_snap(xl, g) ? size_t((xh - diagram_snap(xl, g)) / step) + 1 : 0;
            std::span<float> xs = base::arena_new_array<float>(arena, grid_xs + 1);
            size_t n_xs = 0;
            for (float x = diagram_snap(xl, g); x <= xh && n_xs < xs.size(); x += step) {
                float candidate = x;
                int64_t touched = 0;
                for (const box_column_t& c : columns.columns.view()) {
                    if (x < float(c.x_max) + 20 && float(c.x_min) - 20 < x + s.w) {
                        touched++;
                        candidate = float(c.x_min);
                    }
                }
                if (touched >= 2 || candidate < xl || candidate > xh) continue;
                if (std::find(xs.begin(), xs.begin() + n_xs, candidate) != xs.begin() + n_xs) continue;
                xs[n_xs++] = candidate;
            }

            const int64_t cost = int64_t(ns + nb) * own_factor + int64_t(nb) + 1;
            for (size_t xi = 0; xi < n_xs && !spent; xi++) {
                const float x = xs[xi];
                for (size_t yi = 0; yi < n_ys; yi++) {
                    const float y = ys[yi];
                    budget -= cost;
                    if (budget < 0) {
                        spent = true;
                        break;
                    }
                    bool clear = true;
                    for (size_t i = 0; i < nb && clear; i++) {
                        const diagram_rect_t& r = rects[size_t(near_boxes[i])];
                        clear = !(r.y < y + s.h + CLEAR_DOWN && r.x < x + s.w + CLEAR_ACROSS &&
                                  x < r.x + r.w + CLEAR_ACROSS && y < r.y + r.h + CLEAR_DOWN);
                    }
                    if (!clear) continue;
                    const float score = spot_score(s, x, y, near_boxes.first(nb), near_pieces.first(ns));
                    if (score < best) {
                        best = score;
                        best_at = {x, y};
                    }
                }
            }
        }
        if (best != std::numeric_limits<float>::infinity() || budget <= 0) break;
    }
    result.spent = SPOT_BUDGET - std::max<int64_t>(budget, 0);
    if (best != std::numeric_limits<float>::infinity()) {
        result.at = best_at;
        return result;
    }
    result.at = {diagram_snap(s.bounds.x + s.bounds.w + 120, g), diagram_snap(s.bounds.y, g)};
    result.fallback = true;
    return result;
}

diagram_point_t choose_table_position(const diagram_state_t& state, int64_t j, std::span<const bool> placed,
                                      std::span<const diagram_rect_t> rects, std::span<const table_link_t> links,
                                      vuzar::rect_t area, diagram_point_t centre, bool snap) {
    return choose_table_spot(state, j, placed, rects, links, area, centre, snap).at;
}

}  // namespace vornel
