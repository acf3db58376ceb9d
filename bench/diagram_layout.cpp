// The entity diagram's arrow routing on generated diagrams (boxes on a loose grid or scattered
// across the rows, fixed seeds):
// one whole routing at the placement's budget of 500000, resumed until nothing waits, with the
// calls it needed, the routes' crossings, length and bends, the pieces that still pass through a
// box, and the grid search's states and cells per search; and one drag step of a diagram of 1000
// arrows with a warm route cache. Most arrows get planned routes through the lanes between box
// columns; the figures give the shares planned and searched, and the vertical runs of arrows into
// different rows that lie along each other. No display, no server.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "diagram_routes/generated_diagram.h"
#include "panes/diagram_routes/route_arrows.h"

using namespace vornel;

namespace {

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

figures_t route_until_done(generated_diagram_t& d) {
    figures_t f;
    d.cache.clear();
    bool resume = false;
    while (true) {
        const route_arrows_result_t r = route_arrows(d.boxes, d.arrows, {}, &d.cache, resume, BUDGET);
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

// One step of a drag of a box in a diagram of 1000 arrows, its routes searched again and every
// other route taken from the cache.
void BM_DragStep(benchmark::State& state) {
    generated_diagram_t d = generate_diagram(400, 23, state.range(0));
    route_until_done(d);
    const int64_t dragged_box = 120;
    std::vector<uint8_t> dragged(d.boxes.size(), 0);
    dragged[size_t(dragged_box)] = 1;
    float step = 30;
    search_stats_t stats;
    int64_t waits = 0;
    for (auto _ : state) {
        d.move_box(dragged_box, step, 0);
        step = -step;
        const route_arrows_result_t r = route_arrows(d.boxes, d.arrows, dragged, &d.cache, false, BUDGET);
        stats = r.stats;
        waits = r.waits;
    }
    state.counters["arrows"] = double(d.arrows.size());
    state.counters["searched"] = double(stats.requests);
    state.counters["waits"] = double(waits);
}

}  // namespace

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
