// The entity diagram's arrow routing on generated diagrams (boxes on a loose grid, fixed seeds):
// one whole routing at the placement's budget of 500000, resumed until nothing waits, with the
// calls it needed, the routes' crossings, length and bends, the pieces that still pass through a
// box, and the grid search's states and cells per search; and one drag step of a diagram of 1000
// arrows with a warm route cache. No display, no server.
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

void report(benchmark::State& state, const generated_diagram_t& d, const figures_t& f) {
    state.counters["arrows"] = double(d.arrows.size());
    state.counters["calls"] = double(f.calls);
    state.counters["crossings"] = double(f.crossings);
    state.counters["length"] = f.length;
    state.counters["bends"] = double(f.bends);
    state.counters["through_boxes"] = double(f.through_boxes);
    state.counters["searched"] = double(f.stats.requests);
    state.counters["states_max"] = double(f.stats.states_max);
    state.counters["states_mean"] = f.stats.searches > 0 ? double(f.stats.states_sum) / double(f.stats.searches) : 0;
    state.counters["cells_max"] = double(f.stats.cells_max);
    state.counters["cells_mean"] = f.stats.grids > 0 ? double(f.stats.cells_sum) / double(f.stats.grids) : 0;
}

// A whole routing, resumed until nothing waits.
void BM_RouteDiagram(benchmark::State& state) {
    generated_diagram_t d = generate_diagram(state.range(0), 22);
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

BENCHMARK(BM_RouteDiagram)->Name("routing/whole/tables")->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep)->Name("routing/drag_step/arrows")->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
