// The entity diagram's automatic layout and arrow routing, headless (no display, no server).
//
// Layout: the rental schema (16 tables, 22 foreign keys) and generated schemas of 50, 200 and
// 1000 tables through layout_boxes at aspect 150. Boxes are sized from their rows (44 header +
// 30 per row + 6, 220 wide) rather than measured with the fonts. Counters: tables, links,
// snap_layout's constraints per run and the arena's peak in KiB (a fresh thread's arena after one
// run). Generated schemas: table i > 0 has 1-3 foreign keys to distinct earlier tables, an id
// column, one column per foreign key and 0-4 other columns; std::mt19937_64 seeded 12345, ranges
// drawn as value % range (the standard distributions differ between libraries).
//
// Refinements: the same layouts with and without wrapping tall fans, evening out tall columns
// and moving tables linked on one side, each routed until nothing waits: the routes' crossings,
// bends and length, the drawing's aspect (width / height) and that against the canvas's 1.5.
// New tables: 8 tables with random links (0-3 each, to placed tables and to each other) placed
// one after another beside the 200-table layout, as one geometry update places them: the time
// of the 8 spot searches and the budget units each spent.
//
// Routing: the arrow routing on generated diagrams (boxes on a loose grid or scattered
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
#include <memory>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "base/arena.h"
#include "diagram_routes/generated_diagram.h"
#include "panes/diagram/positions.h"
#include "panes/diagram/spot.h"
#include "panes/diagram_layout/driver.h"
#include "panes/diagram_layout/groups.h"
#include "panes/diagram_routes/route_arrows.h"

using namespace vornel;

namespace {

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

struct corpus_t {
    std::vector<box_size_t> sizes;
    std::vector<table_link_t> links;
};

int64_t row_middle(int64_t row) {
    return 59 + 30 * row;
}

box_size_t box_of_rows(int64_t rows) {
    return {220, 44 + 30 * rows + 6};
}

corpus_t rental() {
    // name, rows; links below by table number, the source row counted from the id row.
    struct table_t {
        std::string_view name;
        int64_t rows;
    } tables[] = {{"actor", 4},         {"address", 8},   {"category", 3},  {"city", 4},
                  {"country", 3},       {"customer", 9},  {"film", 13},     {"film_actor", 3},
                  {"film_category", 3}, {"film_text", 3}, {"inventory", 4}, {"language", 3},
                  {"payment", 7},       {"rental", 7},    {"staff", 11},    {"store", 4}};
    enum : int64_t {
        ACTOR,
        ADDRESS,
        CATEGORY,
        CITY,
        COUNTRY,
        CUSTOMER,
        FILM,
        FILM_ACTOR,
        FILM_CATEGORY,
        FILM_TEXT,
        INVENTORY,
        LANGUAGE,
        PAYMENT,
        RENTAL,
        STAFF,
        STORE
    };
    struct fk_t {
        int64_t from, row, to;
    } fks[] = {{ADDRESS, 4, CITY},           {CITY, 2, COUNTRY},       {CUSTOMER, 5, ADDRESS}, {CUSTOMER, 1, STORE},
               {FILM, 5, LANGUAGE},          {FILM, 6, LANGUAGE},      {FILM_ACTOR, 0, ACTOR}, {FILM_ACTOR, 1, FILM},
               {FILM_CATEGORY, 1, CATEGORY}, {FILM_CATEGORY, 0, FILM}, {INVENTORY, 1, FILM},   {INVENTORY, 2, STORE},
               {PAYMENT, 1, CUSTOMER},       {PAYMENT, 3, RENTAL},     {PAYMENT, 2, STAFF},    {RENTAL, 3, CUSTOMER},
               {RENTAL, 2, INVENTORY},       {RENTAL, 5, STAFF},       {STAFF, 3, ADDRESS},    {STAFF, 6, STORE},
               {STORE, 2, ADDRESS},          {STORE, 1, STAFF}};
    corpus_t c;
    for (const table_t& t : tables) c.sizes.push_back(box_of_rows(t.rows));
    for (const fk_t& k : fks) c.links.push_back({k.from, k.to, row_middle(k.row), row_middle(0)});
    return c;
}

corpus_t generated(int64_t tables) {
    std::mt19937_64 random(12345);
    auto draw = [&](int64_t range) { return int64_t(random() % uint64_t(range)); };
    corpus_t c;
    c.sizes.push_back(box_of_rows(1 + draw(5)));
    for (int64_t i = 1; i < tables; ++i) {
        int64_t keys = 1 + draw(3);
        if (keys > i) keys = i;
        std::vector<int64_t> targets;
        while (int64_t(targets.size()) < keys) {
            int64_t t = draw(i);
            bool seen = false;
            for (int64_t u : targets) seen = seen || u == t;
            if (!seen) targets.push_back(t);
        }
        c.sizes.push_back(box_of_rows(1 + keys + draw(5)));
        for (int64_t k = 0; k < keys; ++k) c.links.push_back({i, targets[size_t(k)], row_middle(1 + k), row_middle(0)});
    }
    return c;
}

void run(benchmark::State& state, const corpus_t& c) {
    view_t<const box_size_t> sizes{int64_t(c.sizes.size()), c.sizes.data()};
    view_t<const table_link_t> links{int64_t(c.links.size()), c.links.data()};
    int64_t constraints = 0, peak = 0;
    // A fresh thread: its arena starts empty, so its chunks afterwards are the run's peak.
    std::thread([&] {
        base::arena_t& arena = base::frame_arena();
        snap_constraint_count() = 0;
        base::arena_scope_t scope(arena);
        layout_boxes(sizes, links, 150);
        constraints = snap_constraint_count();
        for (const base::arena_t::chunk_t& k : arena.chunks) peak += int64_t(k.size);
    }).join();
    for (auto _ : state) {
        base::arena_scope_t scope(base::frame_arena());
        view_t<box_place_t> places = layout_boxes(sizes, links, 150);
        benchmark::DoNotOptimize(places.data);
    }
    state.counters["tables"] = double(c.sizes.size());
    state.counters["links"] = double(c.links.size());
    state.counters["constraints"] = double(constraints);
    state.counters["arena_peak_kib"] = double(peak) / 1024.0;
}

void BM_LayoutRental(benchmark::State& state) {
    static const corpus_t c = rental();
    run(state, c);
}

void BM_LayoutGenerated(benchmark::State& state) {
    const corpus_t c = generated(state.range(0));
    run(state, c);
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

// ---------------------------------------------------------------------------------------------
// Refinements and new tables
// ---------------------------------------------------------------------------------------------

corpus_t corpus_of(int64_t tables) {
    return tables == 16 ? rental() : generated(tables);
}

// The corpus at the layout's places, as a diagram to route.
generated_diagram_t laid_out(const corpus_t& c, view_t<const box_place_t> places) {
    generated_diagram_t d;
    for (size_t i = 0; i < c.sizes.size(); ++i)
        d.box(float(places[int64_t(i)].x), float(places[int64_t(i)].y), float(c.sizes[i].width),
              float(c.sizes[i].height));
    for (const table_link_t& k : c.links)
        d.arrow(k.from_table, (k.from_row_y - 59) / 30, k.to_table, (k.to_row_y - 59) / 30);
    d.name_boxes();
    return d;
}

// First argument: tables (16: the rental schema); second: 1 with the refinements.
void BM_LayoutRefinements(benchmark::State& state) {
    const corpus_t c = corpus_of(state.range(0));
    view_t<const box_size_t> sizes{int64_t(c.sizes.size()), c.sizes.data()};
    view_t<const table_link_t> links{int64_t(c.links.size()), c.links.data()};
    const bool before = layout_refinements();
    layout_refinements() = state.range(1) != 0;
    for (auto _ : state) {
        base::arena_scope_t scope(base::frame_arena());
        view_t<box_place_t> places = layout_boxes(sizes, links, 150);
        benchmark::DoNotOptimize(places.data);
    }
    base::arena_scope_t scope(base::frame_arena());
    view_t<box_place_t> places = layout_boxes(sizes, links, 150);
    layout_refinements() = before;
    int64_t width = 0, height = 0;
    for (int64_t i = 0; i < places.count; ++i) {
        width = std::max(width, places[i].x + c.sizes[size_t(i)].width);
        height = std::max(height, places[i].y + c.sizes[size_t(i)].height);
    }
    generated_diagram_t d = laid_out(c, places);
    figures_t f = route_until_done(d);
    measure_paths(d, f);
    state.counters["tables"] = double(c.sizes.size());
    state.counters["crossings"] = double(f.crossings);
    state.counters["bends"] = double(f.bends);
    state.counters["length"] = f.length;
    state.counters["through_boxes"] = double(f.through_boxes);
    state.counters["aspect"] = double(width) / double(std::max<int64_t>(height, 1));
    state.counters["aspect_vs_canvas"] = double(width) / double(std::max<int64_t>(height, 1)) / 1.5;
}

// Eight new tables beside the laid-out 200-table schema, placed one after another.
void BM_PlaceNewTables(benchmark::State& state) {
    const int64_t count = state.range(0);
    const corpus_t c = generated(200);
    const int64_t n = int64_t(c.sizes.size());
    std::vector<diagram_rect_t> rects;
    {
        base::arena_scope_t scope(base::frame_arena());
        view_t<box_place_t> places = layout_boxes({n, c.sizes.data()}, {int64_t(c.links.size()), c.links.data()}, 150);
        for (int64_t i = 0; i < n; ++i)
            rects.push_back({float(places[i].x), float(places[i].y), float(c.sizes[size_t(i)].width),
                             float(c.sizes[size_t(i)].height)});
    }
    diagram_state_t diagram;
    for (const box_size_t& s : c.sizes) {
        diagram_box_t b;
        b.width = float(s.width);
        b.height = float(s.height);
        diagram.boxes.push_back(b);
    }
    std::mt19937_64 random(7);
    std::vector<table_link_t> links = c.links;
    for (int64_t k = 0; k < count; ++k) {
        diagram_box_t b;
        b.width = float(150 + random() % 150);
        b.height = float(box_of_rows(1 + int64_t(random() % 10)).height);
        diagram.boxes.push_back(b);
        rects.push_back({});
    }
    for (int64_t k = 0; k < count; ++k) {
        const int64_t j = n + k, rows = (int64_t(diagram.boxes[size_t(j)].height) - 50) / 30;
        for (int64_t l = 1 + int64_t(random() % 3); l > 0; --l) {
            const int64_t other = int64_t(random() % uint64_t(n + count));
            if (other == j) continue;
            const int64_t other_rows = (int64_t(diagram.boxes[size_t(other)].height) - 50) / 30;
            links.push_back({j, other, row_middle(int64_t(random() % uint64_t(rows))),
                             row_middle(int64_t(random() % uint64_t(other_rows)))});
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
            const table_spot_t spot = choose_table_spot(diagram, j, {placed.get(), size_t(n + count)}, at, links,
                                                        {0, 0, 1500, 1000}, centre, true);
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

}  // namespace

// Second argument: 1 for boxes scattered across the rows (few columns, mostly grid searches).
BENCHMARK(BM_LayoutRental)->Name("layout/rental")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutGenerated)
    ->Name("layout/generated/tables")
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutRefinements)
    ->Name("layout/refinements/tables")
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceNewTables)->Name("placement/new_tables/200")->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteDiagram)
    ->Name("routing/whole/tables")
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({1000, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep)->Name("routing/drag_step/arrows")->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
