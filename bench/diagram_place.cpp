// Placing a large diagram's arrows: one full placement (arrows built, routed, resumed until no
// search waits, shared pieces found) of a generated schema of 1000 arrows, and one step of a
// drag at exactly 1000 arrows (the dragged table's arrows and those it comes near routed again,
// the others kept from the placement before the drag; target 8 ms) and at 1001 (four-point
// sketches). The boxes stand on a plain grid. Counters: arrows, placements per full placement
// (the resumes), bundles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/schema_diff.h"
#include "base/fatal.h"
#include "panes/diagram/arrows.h"
#include "panes/diagram/boxes.h"
#include "panes/diagram/placement.h"
#include "panes/pane_assets.h"
#include "support/diagram_corpus.h"
#include "vuzar/theme/theme_mode.h"
#include "zevod/schema_text.h"

using namespace vornel;

namespace {

struct diagram_t {
    zevod::schema_t schema;
    diagram_state_t state;
};

// A generated schema of 450 tables (about 900 arrows), its last table given extra references up
// to `arrows`.
void make_diagram(diagram_t& d, int64_t arrows) {
    pane_test::use_pane_assets();
    vuzar::theme_copy_for_frame();
    std::string text = test::generated_schema_text(450);
    zevod::schema_t base = zevod::parse_schema(text, test::DIAGRAM_CORPUS_CASE);
    std::vector<diagram_arrow_t> made;
    measure_boxes_with_diff(d.state, base, base, unchanged_schema_diff(base), false, true, diagram_box_fonts());
    build_diagram_arrows(base, nullptr, d.state.boxes, made, false);
    if (int64_t(made.size()) > arrows) base::fatal("The generated schema has more arrows than asked for.");
    for (int64_t i = int64_t(made.size()); i < arrows; i++) text += "  extra" + std::to_string(i) + " -> t0.id\n";
    d.schema = zevod::parse_schema(text, test::DIAGRAM_CORPUS_CASE);
    measure_boxes_with_diff(d.state, d.schema, d.schema, unchanged_schema_diff(d.schema), false, true,
                            diagram_box_fonts());
    float row_height = 0, y = 0;
    for (size_t i = 0; i < d.state.boxes.size(); i++) {
        if (i % 25 == 0 && i > 0) y += row_height + 120, row_height = 0;
        const diagram_box_t& b = d.state.boxes[i];
        row_height = std::max(row_height, b.height);
        set_table_position(d.state, b.name, float(i % 25) * 330, y, false, "", false);
    }
}

bool waits(const diagram_state_t& state) {
    for (const searched_route_t& r : state.searched_routes)
        if (r.waits) return true;
    return false;
}

int64_t place_fully(diagram_t& d) {
    place_diagram(d.state, d.schema, d.schema, false);
    int64_t calls = 1;
    while (waits(d.state)) place_diagram(d.state, d.schema, d.schema, true), calls++;
    return calls;
}

void full_placement_1000_arrows(benchmark::State& state) {
    diagram_t d;
    make_diagram(d, 1000);
    int64_t calls = 0;
    for (auto _ : state) calls = place_fully(d);
    state.counters["arrows"] = double(d.state.edges.size());
    state.counters["placements"] = double(calls);
    state.counters["bundles"] = double(d.state.bundles.size());
}

void drag_step(benchmark::State& state) {
    diagram_t d;
    make_diagram(d, state.range(0));
    place_fully(d);
    const diagram_box_t& box = d.state.boxes[250];
    const std::string name(box.name);
    const float x = box.x, y = box.y;
    d.state.drag_name = name;
    d.state.drag_moved = true;
    int64_t step = 0;
    for (auto _ : state) {
        step++;
        set_table_position(d.state, name, x + float(step % 2) * 30, y, false, "", false);
        place_diagram(d.state, d.schema, d.schema, false);
    }
    if (state.range(0) <= 1000) state.counters["target_ms"] = 8;  // at most, per step
    state.counters["arrows"] = double(d.state.edges.size());
    state.counters["bundles"] = double(d.state.bundles.size());
}

}  // namespace

BENCHMARK(full_placement_1000_arrows)->Unit(benchmark::kMillisecond);
BENCHMARK(drag_step)->Arg(1000)->Arg(1001)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
