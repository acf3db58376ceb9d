// The routing driver, hops and bundles; see route_arrows.h.
#include "panes/diagram_routes/route_arrows.h"

#include <algorithm>
#include <limits>

#include "base/fatal.h"
#include "panes/diagram_routes/route_groups.h"

namespace vornel {

namespace {

constexpr float HOP_END_GAP = 6;   // no hop this close to either end of a horizontal segment
constexpr float HOP_SPACING = 12;  // hops closer than this to the previous one merge into it
constexpr float BUNDLE_CUT = 10;   // bundles stop this short of an arrow's end point

// Target keys: arrows into the same box at the same height relative to its top share one.
// Open addressing over a power-of-two table in the arena.
struct key_table_t {
    view_t<int64_t> keys;
    view_t<int64_t> values;  // -1 for an empty slot
    int shift = 0;
};

key_table_t make_key_table(int64_t n) {
    int bits = 4;
    while ((int64_t(1) << bits) < 2 * n) ++bits;
    key_table_t t;
    t.keys = new_array<int64_t>(int64_t(1) << bits);
    t.values = new_array<int64_t>(int64_t(1) << bits);
    for (int64_t& v : t.values) v = -1;
    t.shift = 64 - bits;
    return t;
}

// The value stored for key, or value stored as new.
int64_t find_or_add(key_table_t& t, int64_t key, int64_t value) {
    const int64_t mask = t.keys.count - 1;
    int64_t i = int64_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> t.shift);
    while (t.values[i] >= 0) {
        if (t.keys[i] == key) return t.values[i];
        i = (i + 1) & mask;
    }
    t.keys[i] = key;
    t.values[i] = value;
    return value;
}

struct box_place_t {
    int64_t x = 0;
    int64_t y = 0;
    int64_t box = -1;
};

// A vertical piece of an arrow, for the hops over it.
struct vertical_piece_t {
    int64_t to_box = -1;
    float to_row_y = 0;
    float x = 0;
    float top = 0;
    float bottom = 0;
};

// A piece of an arrow, for the bundles.
struct arrow_segment_t {
    bool horizontal = false;
    float line = 0;  // the x of a vertical piece, the y of a horizontal one
    float lo = 0;
    float hi = 0;
    float hue = 0;
};

struct overlap_event_t {
    float position = 0;
    int64_t change = 0;
};

bool point_before(const diagram_point_t& a, const diagram_point_t& b) {
    if (a.x != b.x) return a.x < b.x;
    return a.y < b.y;
}

// A drag step keeps the routes that stay this far from the dragged boxes (the grid search keeps
// its paths as far from every box).
constexpr int64_t DRAG_CLEARANCE = 10;
// The grid search's work in one drag step, a bound no search goes past. The arrows it leaves
// waiting keep their simple routes around the boxes until the drop routes everything again.
constexpr int64_t DRAG_SEARCH_BUDGET = 50000;

// Whether a drag step can start from the kept routing: the same boxes by name and size, every
// box but the dragged ones at its kept place, the same arrows, and every arrow between boxes
// that are not dragged at its kept rows. At least one box is dragged.
bool starts_from(const routed_diagram_t& routed, std::span<const diagram_box_t> boxes, view_t<const box_rect_t> rects,
                 view_t<const arrow_route_t> routes, std::span<const uint8_t> dragged) {
    if (!routed.valid || dragged.size() != boxes.size() || routed.boxes.size() != boxes.size() ||
        routed.ends.size() != size_t(routes.count))
        return false;
    bool any = false;
    for (size_t b = 0; b < boxes.size(); ++b) {
        const std::array<int64_t, 4>& kept = routed.boxes[b];
        const box_rect_t& r = rects[int64_t(b)];
        if (kept[2] != r.w || kept[3] != r.h || routed.names[b] != boxes[b].name) return false;
        if (dragged[b] != 0) {
            any = true;
            continue;
        }
        if (kept[0] != r.x || kept[1] != r.y) return false;
    }
    if (!any) return false;
    for (int64_t i = 0; i < routes.count; ++i) {
        const std::array<int64_t, 4>& kept = routed.ends[size_t(i)];
        const arrow_route_t& r = routes[i];
        if (kept[0] != r.from_box || kept[1] != r.to_box) return false;
        if (dragged[size_t(r.from_box)] == 0 && dragged[size_t(r.to_box)] == 0 &&
            (kept[2] != r.from_y || kept[3] != r.to_y))
            return false;
    }
    return true;
}

// Whether a polyline of axis-parallel pieces enters the inside of the box grown by margin.
bool runs_through(const std::vector<route_point_t>& points, const box_rect_t& box, int64_t margin) {
    const int64_t x0 = box.x - margin, x1 = box.x + box.w + margin;
    const int64_t y0 = box.y - margin, y1 = box.y + box.h + margin;
    for (size_t k = 1; k < points.size(); ++k) {
        const route_point_t& p = points[k - 1];
        const route_point_t& q = points[k];
        if (std::min(p.x, q.x) < x1 && std::max(p.x, q.x) > x0 && std::min(p.y, q.y) < y1 && std::max(p.y, q.y) > y0)
            return true;
    }
    return false;
}

// The vertical pieces of every arrow, sorted by x; in the arena.
view_t<const vertical_piece_t> vertical_pieces(std::span<const diagram_arrow_t> arrows) {
    arena_list_t<vertical_piece_t> list;
    for (const diagram_arrow_t& arrow : arrows) {
        for (size_t k = 1; k < arrow.points.size(); ++k) {
            const diagram_point_t& p = arrow.points[k - 1];
            const diagram_point_t& q = arrow.points[k];
            if (p.x == q.x) list.push({arrow.to_box, arrow.to_row_y, p.x, std::min(p.y, q.y), std::max(p.y, q.y)});
        }
    }
    const view_t<vertical_piece_t> pieces = list.view();
    stable_sort(pieces, [](const vertical_piece_t& a, const vertical_piece_t& b) { return a.x < b.x; });
    return pieces;
}

// Whether a vertical piece lies where a hop on the horizontal piece at height y from lo to hi
// would be considered: far enough from both ends and across y.
bool in_hop_reach(const vertical_piece_t& piece, float y, float lo, float hi) {
    return piece.x > lo + HOP_END_GAP && piece.x < hi - HOP_END_GAP && piece.top + 1 < y && y < piece.bottom - 1;
}

// Appends the hops of the arrow's horizontal piece k (from point k to point k + 1) over the
// pieces (sorted by x). The walk goes along x: known holds the hops of this piece below from_x
// (ascending; none for a whole walk), and the walk goes on from there.
void add_piece_hops(diagram_arrow_t& arrow, size_t k, view_t<const vertical_piece_t> pieces,
                    std::span<const float> known = {}, float from_x = -std::numeric_limits<float>::infinity()) {
    const diagram_point_t& a = arrow.points[k];
    const diagram_point_t& b = arrow.points[k + 1];
    const float y = a.y;
    const float lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
    const size_t first = arrow.crossing_positions.size();
    for (float x : known) {
        arrow.crossing_segments.push_back(int64_t(k));
        arrow.crossing_positions.push_back(x);
    }
    // The first piece with x > lo + 6, or with x at least from_x when resuming.
    const bool resuming = from_x > lo + HOP_END_GAP;
    int64_t from = 0, to = pieces.count;
    while (from < to) {
        const int64_t mid = from + (to - from) / 2;
        if (resuming ? pieces[mid].x >= from_x : pieces[mid].x > lo + HOP_END_GAP)
            to = mid;
        else
            from = mid + 1;
    }
    for (int64_t i = from; i < pieces.count && pieces[i].x < hi - HOP_END_GAP; ++i) {
        const vertical_piece_t& piece = pieces[i];
        // Arrows into the same row never hop over each other (nor over themselves).
        if (piece.to_box == arrow.to_box && piece.to_row_y == arrow.to_row_y) continue;
        if (!(piece.top + 1 < y && y < piece.bottom - 1)) continue;
        if (arrow.crossing_positions.size() > first && piece.x <= arrow.crossing_positions.back() + HOP_SPACING)
            continue;
        arrow.crossing_segments.push_back(int64_t(k));
        arrow.crossing_positions.push_back(piece.x);
    }
    // Hops follow the arrow's direction of travel.
    if (a.x > b.x) std::reverse(arrow.crossing_positions.begin() + int64_t(first), arrow.crossing_positions.end());
}

// The arrow's hops over the pieces (sorted by x), from its points.
void add_hops(diagram_arrow_t& arrow, view_t<const vertical_piece_t> pieces) {
    arrow.crossing_segments.clear();
    arrow.crossing_positions.clear();
    for (size_t k = 0; k + 1 < arrow.points.size(); ++k)
        if (arrow.points[k].y == arrow.points[k + 1].y) add_piece_hops(arrow, k, pieces);
}

// The hops of an arrow whose path is the one kept with kept_segments and kept_positions, after
// the changed pieces came or went. A horizontal piece that none of them reaches keeps its kept
// hops; on the others the walk along x gives the kept hops up to the first changed piece within
// reach, and is walked again from there over all pieces.
void update_hops(diagram_arrow_t& arrow, const std::vector<int64_t>& kept_segments,
                 const std::vector<float>& kept_positions, view_t<const vertical_piece_t> pieces,
                 view_t<const vertical_piece_t> changed) {
    arrow.crossing_segments.clear();
    arrow.crossing_positions.clear();
    size_t j = 0;  // the kept hops, in the order of their pieces
    std::vector<float> known;
    for (size_t k = 0; k + 1 < arrow.points.size(); ++k) {
        const diagram_point_t& a = arrow.points[k];
        const diagram_point_t& b = arrow.points[k + 1];
        if (a.y != b.y) continue;
        const float lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
        bool reached = false;
        float from_x = 0;  // the smallest x of a changed piece within reach
        for (const vertical_piece_t& piece : changed)
            if (in_hop_reach(piece, a.y, lo, hi) && (!reached || piece.x < from_x)) {
                reached = true;
                from_x = piece.x;
            }
        const size_t begin = j;
        while (j < kept_segments.size() && kept_segments[j] == int64_t(k)) ++j;
        if (!reached) {
            for (size_t h = begin; h < j; ++h) {
                arrow.crossing_segments.push_back(kept_segments[h]);
                arrow.crossing_positions.push_back(kept_positions[h]);
            }
            continue;
        }
        // The kept hops below from_x, ascending (a leftward piece keeps them descending).
        known.clear();
        for (size_t h = begin; h < j; ++h)
            if (kept_positions[h] < from_x) known.push_back(kept_positions[h]);
        if (a.x > b.x) std::reverse(known.begin(), known.end());
        add_piece_hops(arrow, k, pieces, known, from_x);
    }
}

// Each arrow's path from its route's corners: collinear and repeated corners dropped.
void write_path(const std::vector<route_point_t>& corners, std::vector<diagram_point_t>& path) {
    base::fatal_if(corners.empty(), "An arrow was left without a route.");
    path.clear();
    for (const route_point_t& c : corners) {
        const diagram_point_t p{float(c.x), float(c.y)};
        const size_t m = path.size();
        if (m >= 2) {
            const diagram_point_t& a = path[m - 2];
            const diagram_point_t& b = path[m - 1];
            if ((a.x == b.x && b.x == p.x) || (a.y == b.y && b.y == p.y)) path.pop_back();
        }
        if (!path.empty() && path.back().x == p.x && path.back().y == p.y) continue;
        path.push_back(p);
    }
    if (path.size() < 2) {
        const route_point_t& first = corners.front();
        const route_point_t& last = corners.back();
        path = {{float(first.x), float(first.y)}, {float(last.x), float(last.y)}};
    }
}

void write_paths(const std::vector<arrow_route_t>& records, std::span<diagram_arrow_t> arrows) {
    for (size_t i = 0; i < arrows.size(); ++i) write_path(records[i].points, arrows[i].points);
}

// The vertical pieces of the listed arrows' paths, and of their kept paths; in the arena.
view_t<const vertical_piece_t> moved_pieces(const routed_diagram_t& routed, std::span<const diagram_arrow_t> arrows,
                                            view_t<const int64_t> listed) {
    std::vector<diagram_arrow_t> both(size_t(2 * listed.count));
    for (int64_t t = 0; t < listed.count; ++t) {
        const diagram_arrow_t& a = arrows[size_t(listed[t])];
        both[size_t(2 * t)].to_box = both[size_t(2 * t + 1)].to_box = a.to_box;
        both[size_t(2 * t)].points = a.points;
        write_path(routed.corners[size_t(listed[t])], both[size_t(2 * t + 1)].points);
    }
    return vertical_pieces(both);
}

// A drag step from the kept routing (starts_from holds): the arrows of the dragged boxes and the
// arrows whose kept routes come within DRAG_CLEARANCE of a dragged box are searched again, with
// no cached search; every other arrow keeps its kept route. Their hops are found anew; another
// arrow's hops change only on a horizontal piece within reach of a vertical piece of a searched
// arrow, as kept or as routed now, and only those pieces are walked again.
void drag_step(const routed_diagram_t& routed, view_t<const box_rect_t> rects, std::vector<arrow_route_t>& records,
               std::span<diagram_arrow_t> arrows, std::span<const uint8_t> dragged, int64_t budget,
               route_arrows_result_t& result) {
    const view_t<arrow_route_t> routes{int64_t(records.size()), records.data()};
    arena_list_t<int64_t> moved;
    for (int64_t b = 0; b < rects.count; ++b)
        if (dragged[size_t(b)] != 0) moved.push(b);
    arena_list_t<int64_t> touched;
    view_t<uint8_t> is_touched = new_array<uint8_t>(routes.count);
    for (int64_t i = 0; i < routes.count; ++i) {
        arrow_route_t& r = routes[i];
        const std::vector<route_point_t>& kept = routed.corners[size_t(i)];
        bool touches = dragged[size_t(r.from_box)] != 0 || dragged[size_t(r.to_box)] != 0;
        for (int64_t k = 0; k < moved.count && !touches; ++k)
            touches = runs_through(kept, rects[moved[k]], DRAG_CLEARANCE);
        if (touches) {
            touched.push(i);
            is_touched[i] = 1;
        } else {
            r.points = kept;
        }
    }
    const searched_routes_t searched = search_routes(rects, routes, view_t<const int64_t>(touched.view()),
                                                     view_t<const uint8_t>{int64_t(dragged.size()), dragged.data()}, {},
                                                     false, budget, &result.stats, true);
    result.searched = touched.count;
    result.waits = searched.waits;
    write_paths(records, arrows);

    const view_t<const vertical_piece_t> pieces = vertical_pieces(arrows);
    const view_t<const vertical_piece_t> changed = moved_pieces(routed, arrows, view_t<const int64_t>(touched.view()));
    for (int64_t i = 0; i < routes.count; ++i) {
        diagram_arrow_t& a = arrows[size_t(i)];
        if (is_touched[i] != 0)
            add_hops(a, pieces);
        else
            update_hops(a, routed.crossing_segments[size_t(i)], routed.crossing_positions[size_t(i)], pieces, changed);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// route_arrows
// ---------------------------------------------------------------------------------------------

route_arrows_result_t route_arrows(std::span<const diagram_box_t> boxes, std::span<diagram_arrow_t> arrows,
                                   std::span<const uint8_t> dragged, std::vector<searched_route_t>* cache, bool resume,
                                   int64_t budget, routed_diagram_t* routed) {
    route_arrows_result_t result;
    if (arrows.empty()) {
        if (cache != nullptr) cache->clear();
        if (routed != nullptr) routed->valid = false;
        return result;
    }
    base::arena_scope_t scope(base::frame_arena());
    const int64_t n = int64_t(boxes.size());

    view_t<box_rect_t> rects = new_array<box_rect_t>(n);
    for (int64_t b = 0; b < n; ++b) {
        const diagram_box_t& box = boxes[size_t(b)];
        rects[b] = {diagram_round(box.x), diagram_round(box.y), diagram_round(box.width), diagram_round(box.height)};
    }

    // Route records own their points (heap); the records themselves go with this call.
    std::vector<arrow_route_t> records(arrows.size());
    key_table_t keys = make_key_table(int64_t(arrows.size()));
    int64_t key_count = 0;
    for (size_t i = 0; i < arrows.size(); ++i) {
        const diagram_arrow_t& arrow = arrows[i];
        arrow_route_t& r = records[i];
        r.from_box = arrow.from_box;
        r.to_box = arrow.to_box;
        r.from_y = diagram_round(arrow.from_row_y);
        r.to_y = diagram_round(arrow.to_row_y);
        const int64_t key = arrow.to_box * (int64_t(1) << 32) + (r.to_y - rects[arrow.to_box].y);
        r.target_key = find_or_add(keys, key, key_count);
        if (r.target_key == key_count) key_count += 1;
        base::fatal_if(arrow.from_box < 0 || arrow.from_box >= n, "An arrow starts at a box that does not exist.");
        r.from_name = boxes[size_t(arrow.from_box)].name;
    }
    const view_t<arrow_route_t> routes{int64_t(records.size()), records.data()};

    if (routed != nullptr && !resume && starts_from(*routed, boxes, rects, routes, dragged)) {
        drag_step(*routed, rects, records, arrows, dragged, std::min(budget, DRAG_SEARCH_BUDGET), result);
        return result;
    }

    view_t<int64_t> all_boxes = new_array<int64_t>(n);
    for (int64_t b = 0; b < n; ++b) all_boxes[b] = b;
    const view_t<int64_t> place_order = boxes_by_place(rects, all_boxes);

    const route_groups_t groups = route_groups(rects, routes, place_order);
    arena_list_t<int64_t> box_keys, box_values;
    for (int64_t b : place_order) {
        if (groups.group_of_box[b] < 0) continue;
        box_keys.push(groups.group_of_box[b]);
        box_values.push(b);
    }
    const lists_t<int64_t> group_boxes =
        make_lists(groups.count, view_t<const int64_t>(box_keys.view()), box_values.view());
    view_t<int64_t> route_keys = new_array<int64_t>(routes.count);
    view_t<int64_t> route_values = new_array<int64_t>(routes.count);
    for (int64_t r = 0; r < routes.count; ++r) {
        route_keys[r] = groups.group_of_box[routes[r].from_box];
        route_values[r] = r;
    }
    const lists_t<int64_t> group_routes = make_lists(groups.count, view_t<const int64_t>(route_keys), route_values);

    view_t<int64_t> box_column = new_array<int64_t>(n);
    view_t<int64_t> owner_of_key = new_array<int64_t>(key_count);
    view_t<int64_t> side_counts = new_array<int64_t>(2 * n);
    arena_list_t<int64_t> unrouted;
    for (int64_t g = 0; g < groups.count; ++g)
        route_group(rects, routes, list_of(group_routes, g), list_of(group_boxes, g), box_column, owner_of_key,
                    side_counts, unrouted);

    std::span<const searched_route_t> old_cache;
    if (cache != nullptr) old_cache = *cache;
    searched_routes_t searched = search_routes(rects, routes, view_t<const int64_t>(unrouted.view()),
                                               view_t<const uint8_t>{int64_t(dragged.size()), dragged.data()},
                                               old_cache, resume, budget, &result.stats);
    result.searched = unrouted.count;
    result.waits = searched.waits;

    write_paths(records, arrows);
    if (cache != nullptr) *cache = std::move(searched.cache);
    add_arrow_crossings(arrows);

    if (routed != nullptr) {
        routed->valid = true;
        routed->boxes.resize(size_t(n));
        routed->names.resize(size_t(n));
        for (int64_t b = 0; b < n; ++b) {
            routed->boxes[size_t(b)] = {rects[b].x, rects[b].y, rects[b].w, rects[b].h};
            routed->names[size_t(b)].assign(boxes[size_t(b)].name);
        }
        routed->ends.resize(records.size());
        routed->corners.resize(records.size());
        routed->crossing_segments.resize(records.size());
        routed->crossing_positions.resize(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            arrow_route_t& r = records[i];
            routed->ends[i] = {r.from_box, r.to_box, r.from_y, r.to_y};
            routed->corners[i] = std::move(r.points);
            routed->crossing_segments[i] = arrows[i].crossing_segments;
            routed->crossing_positions[i] = arrows[i].crossing_positions;
        }
    }
    return result;
}

view_t<int64_t> boxes_by_place(view_t<const box_rect_t> boxes, view_t<const int64_t> indexes) {
    view_t<box_place_t> places = new_array<box_place_t>(indexes.count);
    for (int64_t i = 0; i < indexes.count; ++i) {
        const box_rect_t& r = boxes[indexes[i]];
        places[i] = {r.x, r.y, indexes[i]};
    }
    stable_sort(places, [](const box_place_t& a, const box_place_t& b) {
        if (a.x != b.x) return a.x < b.x;
        return a.y < b.y;
    });
    view_t<int64_t> out = new_array<int64_t>(indexes.count);
    for (int64_t i = 0; i < indexes.count; ++i) out[i] = places[i].box;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Hops
// ---------------------------------------------------------------------------------------------

void add_arrow_crossings(std::span<diagram_arrow_t> arrows) {
    base::arena_scope_t scope(base::frame_arena());
    const view_t<const vertical_piece_t> pieces = vertical_pieces(arrows);
    for (diagram_arrow_t& arrow : arrows) add_hops(arrow, pieces);
}

// ---------------------------------------------------------------------------------------------
// Bundles
// ---------------------------------------------------------------------------------------------

bool is_end(view_t<const diagram_point_t> ends, float x, float y) {
    const diagram_point_t p{x, y};
    int64_t lo = 0, hi = ends.count;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (point_before(ends[mid], p))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < ends.count && ends[lo].x == x && ends[lo].y == y;
}

void find_shared_arrow_segments(std::span<const diagram_arrow_t* const> arrows,
                                std::vector<shared_arrow_segment_t>& bundles) {
    base::arena_scope_t scope(base::frame_arena());
    arena_list_t<diagram_point_t> end_list;
    arena_list_t<arrow_segment_t> segment_list;
    for (const diagram_arrow_t* arrow : arrows) {
        const std::vector<diagram_point_t>& pts = arrow->points;
        if (pts.empty()) continue;
        end_list.push(pts.front());
        end_list.push(pts.back());
        for (size_t k = 1; k < pts.size(); ++k) {
            const diagram_point_t& p = pts[k - 1];
            const diagram_point_t& q = pts[k];
            if (p.y != q.y)
                segment_list.push({false, p.x, std::min(p.y, q.y), std::max(p.y, q.y), arrow->hue});
            else
                segment_list.push({true, p.y, std::min(p.x, q.x), std::max(p.x, q.x), arrow->hue});
        }
    }
    const view_t<diagram_point_t> ends = end_list.view();
    stable_sort(ends, point_before);
    const view_t<arrow_segment_t> segments = segment_list.view();
    stable_sort(segments, [](const arrow_segment_t& a, const arrow_segment_t& b) {
        if (a.horizontal != b.horizontal) return !a.horizontal;
        if (a.line != b.line) return a.line < b.line;
        return a.lo < b.lo;
    });

    for (int64_t start = 0; start < segments.count;) {
        int64_t stop = start + 1;
        while (stop < segments.count && segments[stop].horizontal == segments[start].horizontal &&
               segments[stop].line == segments[start].line)
            ++stop;
        if (stop - start < 2) {
            start = stop;
            continue;
        }
        const bool horizontal = segments[start].horizontal;
        const float line = segments[start].line, hue = segments[start].hue;
        base::arena_scope_t run_scope(base::frame_arena());
        view_t<overlap_event_t> events = new_array<overlap_event_t>(2 * (stop - start));
        for (int64_t i = start; i < stop; ++i) {
            events[2 * (i - start)] = {segments[i].lo, 1};
            events[2 * (i - start) + 1] = {segments[i].hi, -1};
        }
        stable_sort(events, [](const overlap_event_t& a, const overlap_event_t& b) { return a.position < b.position; });

        auto at = [&](float along) { return horizontal ? is_end(ends, along, line) : is_end(ends, line, along); };
        auto emit = [&](float a, float b, int64_t level) {
            if (level < 2) return;
            if (at(a)) a += BUNDLE_CUT;
            if (at(b)) b -= BUNDLE_CUT;
            if (!(b > a)) return;
            if (horizontal)
                bundles.push_back({a, line, b, line, level, hue});
            else
                bundles.push_back({line, a, line, b, level, hue});
        };
        int64_t active = 0, level = 0;
        float piece_start = 0;
        for (int64_t i = 0; i < events.count;) {
            const float p = events[i].position;
            while (i < events.count && events[i].position == p) active += events[i++].change;
            const int64_t c = std::min<int64_t>(active, 3);
            if (c != level) {
                emit(piece_start, p, level);
                piece_start = p;
                level = c;
            }
        }
        start = stop;
    }
}

}  // namespace vornel
