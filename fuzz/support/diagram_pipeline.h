// Random schemas through the diagram's whole pipeline, as the program runs it, with the layout's
// own invariants checked after every step; shared by the diagram's property test and its fuzz
// target. The steps:
//   1. measure the boxes and place them: with no kept place that is the whole automatic layout
//   2. place_diagram, resumed until no route search waits
//   3. drag one table: first onto a spot that may cover other boxes, then onto a clear one;
//      drop it and route again until nothing waits
//   4. add 9 or more tables at once, linked among themselves and to the old ones: placement
//      lays them out as one block; route until nothing waits
// After steps 1, 3 and 4: no two boxes overlap, every box stands on the 30 grid, every arrow is
// routed (two or more corners, straight across or down, leaving and entering its boxes on a side
// at its row) and no arrow runs through a box, except the simple route that the grid search
// falls back to when its grid would be too large or it finds no way, which goes around each box
// in its way at most once per direction. While the drag moves, arrows only have to be well
// formed. Every step gives the frame arena back.
//
// Schemas: any schema text the caller sets, or random ones of tables t0, t1, ... of 0-12 columns
// (an int key `id` first, then up to 4 foreign keys to any table's id, itself and tables without
// columns included, then int and text columns). The tables of step 4 are made alike and link to
// the schema's tables by the names the schema gives them. The numbers come from a caller's
// source: std::mt19937_64 in the test, the input bytes in the fuzz target. The caller loads the
// program's fonts first. Kept free of gtest, std::ranges and std::source_location (the fuzz build
// is clang on GCC's library).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/schema_diff.h"
#include "base/arena.h"
#include "panes/diagram/boxes.h"
#include "panes/diagram/placement.h"
#include "panes/diagram/positions.h"
#include "panes/diagram/state.h"
#include "panes/diagram_routes/grid_search.h"
#include "zevod/schema_text.h"

namespace diagram_pipeline {

inline constexpr zevod::name_case_t NAME_CASE = {false, false};
// place_diagram calls after which a route search still waiting is a failure.
inline constexpr int MOST_PLACEMENTS = 200;

// A number 0 .. range - 1 from the source.
template <typename Next>
int64_t draw(Next& next, int64_t range) {
    return range <= 1 ? 0 : int64_t(next() % uint64_t(range));
}

// The text of the tables `names[first ..]`, each with foreign keys to any table of names (itself
// and tables without columns included). A key names its target and the target's first column as
// the schema spells them (`id` for a table without columns or not written yet), so tables added
// to any schema link to its own tables.
template <typename Next>
std::string random_tables(Next& next, const std::vector<std::string>& names, size_t first,
                          const std::vector<std::string>& key_columns = {}) {
    std::string text;
    for (size_t t = first; t < names.size(); ++t) {
        text += names[t] + "\n";
        int64_t columns = draw(next, 13);
        if (columns == 0) continue;
        text += "  id int pk\n";
        int64_t keys = std::min<int64_t>(draw(next, 5), columns - 1);
        for (int64_t k = 0; k < keys; ++k) {
            const size_t to = size_t(draw(next, int64_t(names.size())));
            const std::string& column = to < key_columns.size() && !key_columns[to].empty() ? key_columns[to] : "id";
            text += "  f" + std::to_string(k) + " int -> " + names[to] + "." + column + "\n";
        }
        for (int64_t c = 1 + keys; c < columns; ++c)
            text += "  c" + std::to_string(c) + (draw(next, 2) == 0 ? " int\n" : " text\n");
    }
    return text;
}

// Names t<first> .., count of them.
inline std::vector<std::string> numbered_names(int64_t first, int64_t count) {
    std::vector<std::string> names;
    for (int64_t t = first; t < first + count; ++t) names.push_back("t" + std::to_string(t));
    return names;
}

// A schema of 2 .. 40 tables t0, t1, ...
template <typename Next>
std::string random_schema_text(Next& next) {
    const int64_t tables = 2 + draw(next, 39);
    return random_tables(next, numbered_names(0, tables), 0);
}

struct pipeline_t {
    // Schemas stay alive while boxes view their names; the last one is the diagram's.
    std::vector<zevod::schema_t> schemas;
    std::string text;
    vornel::diagram_state_t state;
    vuzar::rect_t area{0, 0, 1600, 1000};
    std::string failure;  // the first broken invariant, with the step; empty while all hold

    const zevod::schema_t& schema() const { return schemas.back(); }

    void fail(const std::string& step, const std::string& why) {
        if (failure.empty()) failure = step + ": " + why;
    }

    // Measures the boxes of text and places what has no place, as the geometry update does.
    void measure(const std::string& step) {
        base::arena_mark_t mark = base::arena_mark(base::frame_arena());
        text_changed();
        vornel::measure_boxes_with_diff(state, schema(), schema(), vornel::unchanged_schema_diff(schema()), false, true,
                                        vornel::diagram_box_fonts());
        vornel::ensure_table_positions(state, schema(), {}, area, true, {});
        check_arena(step, mark);
    }

    void text_changed() {
        schemas.push_back(zevod::parse_schema(text, NAME_CASE));
        if (schemas.size() > 2) schemas.erase(schemas.begin());
    }

    // place_diagram, resumed until no search waits (not resumed while a drag moves).
    void route(const std::string& step) {
        base::arena_mark_t mark = base::arena_mark(base::frame_arena());
        vornel::place_diagram(state, schema(), schema(), false);
        bool moving = !state.drag_name.empty() && state.drag_moved;
        for (int calls = 1; !moving && waits(); ++calls) {
            if (calls == MOST_PLACEMENTS) {
                fail(step, "route searches still wait after " + std::to_string(calls) + " placements");
                break;
            }
            vornel::place_diagram(state, schema(), schema(), true);
        }
        check_arena(step, mark);
    }

    bool waits() const {
        return std::any_of(state.searched_routes.begin(), state.searched_routes.end(),
                           [](const vornel::searched_route_t& r) { return r.waits; });
    }

    void check_arena(const std::string& step, base::arena_mark_t mark) {
        base::arena_mark_t after = base::arena_mark(base::frame_arena());
        if (after.chunk != mark.chunk || after.used != mark.used) fail(step, "the frame arena is not back at its mark");
    }

    static int64_t whole(float v) { return vornel::diagram_round(v); }

    // Whether [lo, hi] (a point when lo = hi) meets the open interval (a, b).
    static bool open_overlap(float lo, float hi, float a, float b) {
        return lo == hi ? a < lo && lo < b : std::max(lo, a) < std::min(hi, b);
    }

    std::string box_name(int64_t b) const { return std::string(state.boxes[size_t(b)].name); }

    // Boxes apart and on the grid.
    void check_boxes(const std::string& step) {
        const std::vector<vornel::diagram_box_t>& boxes = state.boxes;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const vornel::diagram_box_t& a = boxes[i];
            if (whole(a.x) % 30 != 0 || whole(a.y) % 30 != 0 || float(whole(a.x)) != a.x || float(whole(a.y)) != a.y)
                fail(step, box_name(int64_t(i)) + " stands off the grid");
            for (size_t k = i + 1; k < boxes.size(); ++k) {
                const vornel::diagram_box_t& b = boxes[k];
                bool apart =
                    a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
                if (!apart) fail(step, box_name(int64_t(i)) + " overlaps " + box_name(int64_t(k)));
            }
        }
    }

    // Whether the arrow's corners are the grid search's simple route between its boxes (route_arrows
    // drops repeated corners and those in line with the two before).
    bool is_simple_route(const vornel::diagram_arrow_t& a) const {
        base::arena_scope_t scope(base::frame_arena());
        const int64_t n = int64_t(state.boxes.size());
        vornel::view_t<vornel::box_rect_t> rects = vornel::new_array<vornel::box_rect_t>(n);
        vornel::search_world_t world;
        world.box_order = vornel::new_array<vornel::keyed_t>(n);
        for (int64_t b = 0; b < n; ++b) {
            const vornel::diagram_box_t& box = state.boxes[size_t(b)];
            rects[b] = {whole(box.x), whole(box.y), whole(box.width), whole(box.height)};
            world.box_order[b] = {rects[b].x, b};
            world.max_width = std::max(world.max_width, rects[b].w);
        }
        vornel::stable_sort(world.box_order, vornel::keyed_before);
        world.boxes = rects;
        std::vector<vornel::arrow_route_t> routes(1);
        vornel::arrow_route_t& r = routes[0];
        r.from_box = a.from_box, r.to_box = a.to_box, r.from_y = whole(a.from_row_y), r.to_y = whole(a.to_row_y);
        vornel::route_ends_t e = vornel::route_ends(rects[a.from_box], rects[a.to_box], a.from_box == a.to_box, 0);
        r.from_end_x = e.from_end_x, r.to_end_x = e.to_end_x, r.from_stub_x = e.from_stub_x;
        r.to_stub_x = e.to_stub_x, r.from_left = e.from_left, r.to_right = e.to_right;
        world.routes = {1, routes.data()};
        vornel::detour(world, 0);
        std::vector<vornel::diagram_point_t> path;
        for (const vornel::route_point_t& c : r.points) {
            const vornel::diagram_point_t q{float(c.x), float(c.y)};
            if (path.size() >= 2) {
                const vornel::diagram_point_t u = path[path.size() - 2], v = path.back();
                if ((u.x == v.x && v.x == q.x) || (u.y == v.y && v.y == q.y)) path.pop_back();
            }
            if (path.empty() || path.back().x != q.x || path.back().y != q.y) path.push_back(q);
        }
        if (path.size() != a.points.size()) return false;
        for (size_t i = 0; i < path.size(); ++i)
            if (path[i].x != a.points[i].x || path[i].y != a.points[i].y) return false;
        return true;
    }

    // Every arrow routed; settled: none runs through a box but the simple route.
    void check_arrows(const std::string& step, bool settled) {
        const std::vector<vornel::diagram_box_t>& boxes = state.boxes;
        auto on_side = [](const vornel::diagram_box_t& b, vornel::diagram_point_t p, float row_y) {
            return p.y == float(whole(row_y)) &&
                   (p.x == float(whole(b.x)) || p.x == float(whole(b.x) + whole(b.width)));
        };
        for (const vornel::diagram_arrow_t& a : state.edges) {
            const std::string what = box_name(a.from_box) + " -> " + box_name(a.to_box);
            if (a.points.size() < 2) {
                fail(step, what + " has no route");
                continue;
            }
            if (!on_side(boxes[size_t(a.from_box)], a.points.front(), a.from_row_y))
                fail(step, what + " does not leave its source at its row");
            if (!on_side(boxes[size_t(a.to_box)], a.points.back(), a.to_row_y))
                fail(step, what + " does not enter its target at its row");
            for (size_t i = 1; i < a.points.size(); ++i) {
                vornel::diagram_point_t p = a.points[i - 1], q = a.points[i];
                if (p.x != q.x && p.y != q.y) fail(step, what + " runs aslant");
                if (!settled) continue;
                for (size_t b = 0; b < boxes.size(); ++b) {
                    int64_t x = whole(boxes[b].x), y = whole(boxes[b].y);
                    int64_t r = x + whole(boxes[b].width), d = y + whole(boxes[b].height);
                    bool inside = open_overlap(std::min(p.x, q.x), std::max(p.x, q.x), float(x), float(r)) &&
                                  open_overlap(std::min(p.y, q.y), std::max(p.y, q.y), float(y), float(d));
                    if (inside && !is_simple_route(a)) fail(step, what + " runs through " + box_name(int64_t(b)));
                }
            }
        }
    }

    void settle(const std::string& step) {
        route(step);
        check_boxes(step);
        check_arrows(step, true);
    }

    // Moves box b to (x, y) during a drag (snapped to the grid), routing as the drag does.
    void drag_to(int64_t b, float x, float y, bool clear) {
        const vornel::diagram_box_t& box = state.boxes[size_t(b)];
        float to_x = vornel::diagram_snap(x, 30), to_y = vornel::diagram_snap(y, 30);
        if (clear) {
            base::arena_scope_t scope(base::frame_arena());
            vornel::placed_boxes_t placed = vornel::placed_boxes(state, b);
            vornel::cleared_spot_t spot =
                vornel::clear_spot(placed.placed, placed.rects, to_x, to_y, box.width, box.height, 0, 0);
            to_x = spot.x, to_y = spot.y;
        }
        state.drag_name = std::string(box.name);
        state.drag_dropped = false;
        vornel::set_table_position(state, state.drag_name, to_x, to_y, false, {}, false);
        state.drag_moved = true;
        route("drag");
        check_arrows("drag", false);
    }

    // Appends count tables to the text, named t<N> where that is free, linked to any table of the
    // schema by its own names and to each other.
    template <typename Next>
    void add_tables(Next& next, int64_t count) {
        std::vector<std::string> names, key_columns;
        for (const zevod::schema_table_t& t : schema().tables) {
            names.push_back(t.name);
            key_columns.push_back(t.columns.empty() ? "id" : t.columns.front().name);
        }
        const size_t old = names.size();
        for (int64_t n = int64_t(old); int64_t(names.size()) < int64_t(old) + count; ++n) {
            const std::string name = "t" + std::to_string(n);
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        text += random_tables(next, names, old, key_columns);
    }

    // The whole run; failure names the first broken invariant.
    template <typename Next>
    void run(Next& next) {
        area = {0, 0, float(300 + draw(next, 2200)), float(300 + draw(next, 1300))};
        measure("layout");
        if (schema().tables.empty()) return;
        settle("layout");

        const int64_t b = draw(next, int64_t(schema().tables.size()));
        const vornel::diagram_box_t& box = state.boxes[size_t(b)];
        const vornel::diagram_rect_t extent = state.extent;
        float x = extent.x - box.width + float(draw(next, whole(extent.w + box.width) + 1));
        float y = extent.y - box.height + float(draw(next, whole(extent.h + box.height) + 1));
        drag_to(b, x, y, false);
        drag_to(b, x, y, true);
        state.drag_name.clear();
        settle("drop");

        add_tables(next, 9 + draw(next, 8));
        measure("new tables");
        settle("new tables");
    }
};

}  // namespace diagram_pipeline
