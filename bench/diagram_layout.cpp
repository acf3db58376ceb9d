// The entity diagram's automatic layout and arrow routing, headless (no display, no server).
//
// Pipeline: the rental schema (16 tables, 22 foreign keys) and generated schemas of 50, 200 and
// 1000 tables (tests/support/diagram_corpus.h), their boxes measured with the program's fonts,
// arranged as the arrange command does on a 1600 x 1000 canvas at UI scale 1, then placed with
// their arrows routed at the placement's budget, resumed until no search waits. Counters:
// layout_ms and routing_ms (each per run), router_calls (the routings a placement needed), the
// drawn arrows' crossings, their length and bends, the drawing's size and its aspect against the
// canvas's, snap_layout's constraints and the frame arena's peak (a fresh thread's arena after one
// run: after the layout alone and after routing too). The second argument turns the refinements
// off (0) or on (1): wrapping tall fans, evening out tall columns and moving tables linked on one
// side.
//
// A crossing is a proper intersection of pieces of two different arrows. Two arrows that meet at
// a table cross near it where they fan into or out of its rows, so a crossing within
// CROSSING_MARGIN units of a box both arrows end at is left out (the margin is printed too).
//
// New tables: 8 tables with random links (0-3 each, to placed tables and to each other) placed
// one after another beside the arranged 200-table schema, as one geometry update places them: the
// time of the 8 spot searches and the budget units each spent.
//
// Routing: the arrow routing on generated diagrams (boxes on a loose grid or scattered
// across the rows, fixed seeds):
// one whole routing at the placement's budget of 500000, resumed until nothing waits, with the
// calls it needed, the routes' crossings, length and bends, the pieces that still pass through a
// box, and the grid search's states and cells per search; and one drag step of a diagram of 1000
// arrows after a whole routing, beside its target of 8 ms. Most arrows get planned routes through the lanes between box
// columns; the figures give the shares planned and searched, and the vertical runs of arrows into
// different rows that lie along each other. No display, no server.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/schema_diff.h"
#include "base/arena.h"
#include "diagram_routes/generated_diagram.h"
#include "panes/diagram/arrange.h"
#include "panes/diagram/boxes.h"
#include "panes/diagram/placement.h"
#include "panes/diagram/positions.h"
#include "panes/diagram/spot.h"
#include "panes/diagram_layout/driver.h"
#include "panes/diagram_layout/groups.h"
#include "panes/diagram_routes/route_arrows.h"
#include "panes/pane_assets.h"
#include "support/diagram_corpus.h"

using namespace vornel;

namespace {

// ---------------------------------------------------------------------------------------------
// Pipeline
// ---------------------------------------------------------------------------------------------

constexpr vuzar::rect_t CANVAS = {0, 0, 1600, 1000};
constexpr double CROSSING_MARGIN = 20;

// A corpus schema (16: the rental schema) with its boxes measured, without change marks.
struct measured_t {
    zevod::schema_t schema;
    diagram_state_t state;

    explicit measured_t(int64_t tables)
        : schema(tables == 16 ? test::rental_schema() : test::generated_schema(tables)) {
        pane_test::use_pane_assets();
        measure_boxes_with_diff(state, schema, schema, unchanged_schema_diff(schema), false, true, diagram_box_fonts());
    }
};

bool waits(const diagram_state_t& state) {
    return std::any_of(state.searched_routes.begin(), state.searched_routes.end(),
                       [](const searched_route_t& r) { return r.waits; });
}

int64_t arena_bytes() {
    int64_t bytes = 0;
    for (const base::arena_t::chunk_t& k : base::frame_arena().chunks) bytes += int64_t(k.size);
    return bytes;
}

struct pipeline_run_t {
    double layout_ms = 0;
    double routing_ms = 0;
    int64_t router_calls = 0;
    int64_t layout_arena = 0;  // the arena's chunks right after the layout
};

// Arranges every table afresh (no kept places, no cached routes) and routes until nothing waits.
pipeline_run_t arrange_and_route(measured_t& m) {
    using clock = std::chrono::steady_clock;
    pipeline_run_t run;
    base::arena_scope_t scope(base::frame_arena());
    m.state.positions.clear();
    m.state.searched_routes.clear();
    const clock::time_point start = clock::now();
    arrange_all_tables(m.state, m.schema, CANVAS, {});
    const clock::time_point laid_out = clock::now();
    run.layout_arena = arena_bytes();
    const int64_t before = p_diagram_routings();
    place_diagram(m.state, m.schema, m.schema, false);
    while (waits(m.state)) place_diagram(m.state, m.schema, m.schema, true);
    const clock::time_point routed = clock::now();
    run.router_calls = p_diagram_routings() - before;
    run.layout_ms = std::chrono::duration<double, std::milli>(laid_out - start).count();
    run.routing_ms = std::chrono::duration<double, std::milli>(routed - laid_out).count();
    return run;
}

struct drawn_t {
    int64_t crossings = 0;
    int64_t bends = 0;
    double length = 0;
};

struct piece_t {
    double x1, y1, x2, y2;
    int64_t arrow;
};

double turn(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

double distance_to_box(double x, double y, const diagram_box_t& b) {
    const double dx = std::max({double(b.x) - x, 0.0, x - double(b.x + b.width)});
    const double dy = std::max({double(b.y) - y, 0.0, y - double(b.y + b.height)});
    return std::hypot(dx, dy);
}

// Whether two arrows' crossing at (x, y) is where they fan into or out of a table both end at.
bool near_shared_table(const diagram_state_t& s, const diagram_arrow_t& a, const diagram_arrow_t& b, double x,
                       double y) {
    for (int64_t t : {a.from_box, a.to_box})
        if ((t == b.from_box || t == b.to_box) && distance_to_box(x, y, s.boxes[size_t(t)]) <= CROSSING_MARGIN)
            return true;
    return false;
}

drawn_t drawn_figures(const diagram_state_t& s) {
    drawn_t d;
    std::vector<piece_t> pieces;
    for (size_t i = 0; i < s.edges.size(); ++i) {
        const std::vector<diagram_point_t>& p = s.edges[i].points;
        if (p.size() >= 2) d.bends += int64_t(p.size()) - 2;
        for (size_t k = 1; k < p.size(); ++k) {
            d.length += std::abs(double(p[k].x - p[k - 1].x)) + std::abs(double(p[k].y - p[k - 1].y));
            if (p[k].x != p[k - 1].x || p[k].y != p[k - 1].y)
                pieces.push_back({p[k - 1].x, p[k - 1].y, p[k].x, p[k].y, int64_t(i)});
        }
    }
    // Sweep by the pieces' left ends: only pieces whose x ranges meet can cross.
    std::sort(pieces.begin(), pieces.end(),
              [](const piece_t& a, const piece_t& b) { return std::min(a.x1, a.x2) < std::min(b.x1, b.x2); });
    for (size_t i = 0; i < pieces.size(); ++i) {
        const piece_t& a = pieces[i];
        const double right = std::max(a.x1, a.x2);
        for (size_t k = i + 1; k < pieces.size() && std::min(pieces[k].x1, pieces[k].x2) <= right; ++k) {
            const piece_t& b = pieces[k];
            if (a.arrow == b.arrow) continue;
            const double t1 = turn(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1), t2 = turn(a.x1, a.y1, a.x2, a.y2, b.x2, b.y2);
            const double t3 = turn(b.x1, b.y1, b.x2, b.y2, a.x1, a.y1), t4 = turn(b.x1, b.y1, b.x2, b.y2, a.x2, a.y2);
            if (!(t1 * t2 < 0 && t3 * t4 < 0)) continue;
            const double f = t3 / (t3 - t4);
            const double x = a.x1 + f * (a.x2 - a.x1), y = a.y1 + f * (a.y2 - a.y1);
            if (near_shared_table(s, s.edges[size_t(a.arrow)], s.edges[size_t(b.arrow)], x, y)) continue;
            d.crossings += 1;
        }
    }
    return d;
}

// First argument: tables (16: the rental schema); second: 1 with the refinements.
void BM_Pipeline(benchmark::State& state) {
    measured_t m(state.range(0));
    const bool refinements = state.range(1) != 0;
    int64_t constraints = 0, layout_peak = 0, peak = 0;
    // A fresh thread: its arena starts empty, so its chunks afterwards are the run's peak.
    std::thread([&] {
        layout_refinements() = refinements;
        snap_constraint_count() = 0;
        layout_peak = arrange_and_route(m).layout_arena;
        constraints = snap_constraint_count();
        peak = arena_bytes();
    }).join();
    const bool before = layout_refinements();
    layout_refinements() = refinements;
    pipeline_run_t run;
    double layout_ms = 0, routing_ms = 0;
    for (auto _ : state) {
        run = arrange_and_route(m);
        layout_ms += run.layout_ms;
        routing_ms += run.routing_ms;
    }
    layout_refinements() = before;
    const drawn_t d = drawn_figures(m.state);
    const diagram_rect_t drawing = m.state.extent;  // the union of the boxes
    state.counters["tables"] = double(m.schema.tables.size());
    state.counters["arrows"] = double(m.state.edges.size());
    state.counters["layout_ms"] = benchmark::Counter(layout_ms, benchmark::Counter::kAvgIterations);
    state.counters["routing_ms"] = benchmark::Counter(routing_ms, benchmark::Counter::kAvgIterations);
    state.counters["router_calls"] = double(run.router_calls);
    state.counters["crossings"] = double(d.crossings);
    state.counters["crossing_margin"] = CROSSING_MARGIN;
    state.counters["length"] = d.length;
    state.counters["bends"] = double(d.bends);
    state.counters["drawing_w"] = double(drawing.w);
    state.counters["drawing_h"] = double(drawing.h);
    state.counters["aspect_vs_canvas"] = double(drawing.w) / double(std::max(drawing.h, 1.0f)) / (CANVAS.w / CANVAS.h);
    state.counters["constraints"] = double(constraints);
    state.counters["layout_arena_kib"] = double(layout_peak) / 1024.0;
    state.counters["arena_peak_kib"] = double(peak) / 1024.0;
}

// Eight new tables beside the arranged 200-table schema, placed one after another.
void BM_PlaceNewTables(benchmark::State& state) {
    const int64_t count = state.range(0);
    measured_t m(200);
    arrange_and_route(m);
    const int64_t n = int64_t(m.state.boxes.size());
    std::vector<diagram_rect_t> rects;
    for (const diagram_box_t& b : m.state.boxes) rects.push_back({b.x, b.y, b.width, b.height});
    std::vector<table_link_t> links;
    {
        base::arena_scope_t scope(base::frame_arena());
        for (const table_link_t& k : table_links(m.schema, m.state.boxes, false)) links.push_back(k);
    }
    std::vector<int64_t> rows;
    for (const diagram_box_t& b : m.state.boxes) rows.push_back(std::max<int64_t>(1, int64_t(b.rows.size())));
    diagram_state_t& diagram = m.state;
    std::mt19937_64 random(7);
    for (int64_t k = 0; k < count; ++k) {
        diagram_box_t b;
        rows.push_back(1 + int64_t(random() % 10));
        b.width = float(150 + random() % 150);
        b.height = float(50 + 30 * rows.back());
        diagram.boxes.push_back(std::move(b));
        rects.push_back({});
    }
    auto row_middle = [](int64_t row) { return 59 + 30 * row; };
    for (int64_t k = 0; k < count; ++k) {
        const int64_t j = n + k;
        for (int64_t l = 1 + int64_t(random() % 3); l > 0; --l) {
            const int64_t other = int64_t(random() % uint64_t(n + count));
            if (other == j) continue;
            links.push_back({j, other, row_middle(int64_t(random() % uint64_t(rows[size_t(j)]))),
                             row_middle(int64_t(random() % uint64_t(rows[size_t(other)])))});
        }
    }
    const diagram_rect_t bounds = p_table_bounds({rects.data(), size_t(n)});
    const diagram_point_t centre{bounds.x + bounds.w / 2, bounds.y + bounds.h / 2};
    int64_t spent = 0, fallbacks = 0, runs = 0;
    for (auto _ : state) {
        std::vector<diagram_rect_t> at = rects;
        std::unique_ptr<bool[]> placed(new bool[size_t(n + count)]);
        for (int64_t i = 0; i < n + count; ++i) placed[size_t(i)] = i < n;
        for (int64_t k = 0; k < count; ++k) {
            const int64_t j = n + k;
            const table_spot_t spot =
                choose_table_spot(diagram, j, {placed.get(), size_t(n + count)}, at, links, CANVAS, centre, true);
            at[size_t(j)] = {spot.at.x, spot.at.y, diagram.boxes[size_t(j)].width, diagram.boxes[size_t(j)].height};
            placed[size_t(j)] = true;
            spent += spot.spent;
            fallbacks += spot.fallback ? 1 : 0;
        }
        runs += 1;
    }
    state.counters["tables"] = double(count);
    state.counters["units_per_table"] = double(spent) / double(std::max<int64_t>(runs * count, 1));
    state.counters["fallbacks"] = double(fallbacks) / double(std::max<int64_t>(runs, 1));
}

// ---------------------------------------------------------------------------------------------
// Routing
// ---------------------------------------------------------------------------------------------

constexpr int64_t BUDGET = 500000;

struct figures_t {
    int64_t calls = 0;
    int64_t crossings = 0;
    double length = 0;
    int64_t bends = 0;
    int64_t through_boxes = 0;  // pieces passing through the inside of a box
    int64_t searched = 0;       // routes the first call handed to the grid search
    int64_t overlaps = 0;       // vertical runs of different target rows lying along each other
    search_stats_t stats;
};

void add_stats(search_stats_t& into, const search_stats_t& s) {
    into.requests += s.requests;
    into.searches += s.searches;
    into.states_max = std::max(into.states_max, s.states_max);
    into.states_sum += s.states_sum;
    into.grids += s.grids;
    into.cells_max = std::max(into.cells_max, s.cells_max);
    into.cells_sum += s.cells_sum;
}

figures_t route_until_done(generated_diagram_t& d, routed_diagram_t* routed = nullptr) {
    figures_t f;
    d.cache.clear();
    bool resume = false;
    while (true) {
        const route_arrows_result_t r = route_arrows(d.boxes, d.arrows, {}, &d.cache, resume, BUDGET, routed);
        add_stats(f.stats, r.stats);
        if (f.calls == 0) f.searched = r.searched;
        f.calls += 1;
        if (r.waits == 0) break;
        resume = true;
    }
    return f;
}

void measure_paths(const generated_diagram_t& d, figures_t& f) {
    for (const diagram_arrow_t& a : d.arrows) {
        f.crossings += int64_t(a.crossing_positions.size());
        f.bends += std::max<int64_t>(0, int64_t(a.points.size()) - 2);
        for (size_t k = 1; k < a.points.size(); ++k) {
            const diagram_point_t p = a.points[k - 1], q = a.points[k];
            f.length += double(std::abs(q.x - p.x) + std::abs(q.y - p.y));
            for (const diagram_box_t& b : d.boxes) {
                const bool through = std::min(p.x, q.x) < b.x + b.width && std::max(p.x, q.x) > b.x &&
                                     std::min(p.y, q.y) < b.y + b.height && std::max(p.y, q.y) > b.y;
                if (through) {
                    f.through_boxes += 1;
                    break;
                }
            }
        }
    }
}

// Vertical runs of arrows into different target rows that share a stretch of one line.
int64_t collinear_overlaps(const generated_diagram_t& d) {
    struct run_t {
        float x, top, bottom;
        int64_t to_box;
        float to_y;
    };
    std::vector<run_t> runs;
    for (const diagram_arrow_t& a : d.arrows)
        for (size_t k = 1; k < a.points.size(); ++k) {
            const diagram_point_t p = a.points[k - 1], q = a.points[k];
            if (p.x == q.x && p.y != q.y)
                runs.push_back({p.x, std::min(p.y, q.y), std::max(p.y, q.y), a.to_box, a.to_row_y});
        }
    std::stable_sort(runs.begin(), runs.end(), [](const run_t& a, const run_t& b) { return a.x < b.x; });
    int64_t count = 0;
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t j = i + 1; j < runs.size() && runs[j].x == runs[i].x; ++j) {
            const run_t &a = runs[i], &b = runs[j];
            const bool same_row = a.to_box == b.to_box && a.to_y == b.to_y;
            if (!same_row && std::min(a.bottom, b.bottom) > std::max(a.top, b.top)) count += 1;
        }
    return count;
}

void report(benchmark::State& state, const generated_diagram_t& d, const figures_t& f) {
    state.counters["arrows"] = double(d.arrows.size());
    state.counters["calls"] = double(f.calls);
    state.counters["crossings"] = double(f.crossings);
    state.counters["length"] = f.length;
    state.counters["bends"] = double(f.bends);
    state.counters["through_boxes"] = double(f.through_boxes);
    state.counters["searched"] = double(f.stats.requests);
    state.counters["planned_share"] = double(int64_t(d.arrows.size()) - f.searched) / double(d.arrows.size());
    state.counters["searched_share"] = double(f.searched) / double(d.arrows.size());
    state.counters["overlaps"] = double(collinear_overlaps(d));
    state.counters["states_max"] = double(f.stats.states_max);
    state.counters["states_mean"] = f.stats.searches > 0 ? double(f.stats.states_sum) / double(f.stats.searches) : 0;
    state.counters["cells_max"] = double(f.stats.cells_max);
    state.counters["cells_mean"] = f.stats.grids > 0 ? double(f.stats.cells_sum) / double(f.stats.grids) : 0;
}

// A whole routing, resumed until nothing waits.
void BM_RouteDiagram(benchmark::State& state) {
    generated_diagram_t d = generate_diagram(state.range(0), 22, -1, state.range(1) != 0);
    figures_t f;
    for (auto _ : state) {
        f = route_until_done(d);
        benchmark::DoNotOptimize(d.arrows.data());
    }
    measure_paths(d, f);
    report(state, d, f);
}

// One step of a drag of a box in a diagram of 1000 arrows: its routes and the routes that run
// through it searched again, every other route kept from the whole routing before the drag.
void BM_DragStep(benchmark::State& state) {
    generated_diagram_t d = generate_diagram(400, 23, state.range(0));
    routed_diagram_t routed;
    route_until_done(d, &routed);
    const int64_t dragged_box = 120;
    std::vector<uint8_t> dragged(d.boxes.size(), 0);
    dragged[size_t(dragged_box)] = 1;
    float step = 30;
    search_stats_t stats;
    int64_t waits = 0;
    for (auto _ : state) {
        d.move_box(dragged_box, step, 0);
        step = -step;
        const route_arrows_result_t r = route_arrows(d.boxes, d.arrows, dragged, &d.cache, false, BUDGET, &routed);
        stats = r.stats;
        waits = r.waits;
    }
    state.counters["target_ms"] = 8;  // at most, per step
    state.counters["arrows"] = double(d.arrows.size());
    state.counters["searched"] = double(stats.requests);
    state.counters["states"] = double(stats.states_sum);
    state.counters["cells_max"] = double(stats.cells_max);
    state.counters["waits"] = double(waits);
}

}  // namespace

BENCHMARK(BM_Pipeline)
    ->Name("pipeline/tables")
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceNewTables)->Name("placement/new_tables/200")->Arg(8)->Unit(benchmark::kMillisecond);
// Second argument: 1 for boxes scattered across the rows (few columns, mostly grid searches).
BENCHMARK(BM_RouteDiagram)
    ->Name("routing/whole/tables")
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({1000, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep)->Name("routing/drag_step/arrows")->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
