// One layout frame (build and solve) of three shapes of tree: 10,000 flat rows in a scroll
// area, a 100 x 100 grid of GROW cells, and chains nested 20 deep. Reports microseconds per
// frame and nanoseconds per box.
#include <benchmark/benchmark.h>

#include "vuzar/boxel/core.h"

using namespace vuzar;

namespace {

boxel_box_config_t sized(boxel_sizing_t width, boxel_sizing_t height) {
    boxel_box_config_t c;
    c.width = width;
    c.height = height;
    return c;
}

void leaf(boxel_t& b, vuzar::id_t id, boxel_sizing_t width, boxel_sizing_t height) {
    boxel_box_begin(b, id, sized(width, height));
    boxel_box_end(b);
}

// 10,000 rows of a list: each fits its content in height and fills the list's width.
int64_t flat(boxel_t& b) {
    boxel_begin(b, 1280, 800);
    boxel_box_config_t list = sized(boxel_grow(), boxel_grow());
    list.direction = boxel_direction_t::TOP_TO_BOTTOM;
    list.scroll_y = true;
    boxel_box_begin(b, 1, list);
    for (int64_t i = 0; i < 10000; ++i) {
        boxel_sizing_t height = boxel_fit(18);
        height.floor = 20;
        leaf(b, id_mix(1, i), boxel_grow(), height);
    }
    boxel_box_end(b);
    boxel_end(b);
    return (int64_t)b.boxes.size();
}

// 100 rows of 100 cells, all GROW, with natural widths that differ so that balancing works.
int64_t grid(boxel_t& b) {
    boxel_begin(b, 1280, 800);
    boxel_box_config_t column = sized(boxel_grow(), boxel_grow());
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.gap = 1;
    boxel_box_begin(b, 1, column);
    for (int64_t r = 0; r < 100; ++r) {
        vuzar::id_t row_id = id_mix(1, r);
        boxel_box_config_t row = sized(boxel_grow(), boxel_grow());
        row.gap = 1;
        boxel_box_begin(b, row_id, row);
        for (int64_t c = 0; c < 100; ++c) {
            boxel_sizing_t width = boxel_grow();
            width.floor = (float)((r * 7 + c * 13) % 9);
            leaf(b, id_mix(row_id, c), width, boxel_grow());
        }
        boxel_box_end(b);
    }
    boxel_box_end(b);
    boxel_end(b);
    return (int64_t)b.boxes.size();
}

// 250 chains, each 20 boxes deep with a label beside every level, alternating direction.
int64_t nested(boxel_t& b) {
    boxel_begin(b, 1280, 800);
    boxel_box_config_t column = sized(boxel_grow(), boxel_grow());
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.scroll_y = true;
    boxel_box_begin(b, 1, column);
    for (int64_t chain = 0; chain < 250; ++chain) {
        vuzar::id_t id = id_mix(1, chain);
        for (int depth = 0; depth < 20; ++depth) {
            boxel_box_config_t level = sized(boxel_grow(), boxel_fit());
            level.direction = depth % 2 ? boxel_direction_t::TOP_TO_BOTTOM : boxel_direction_t::LEFT_TO_RIGHT;
            level.padding = {2, 2, 1, 1};
            level.gap = 2;
            level.align_y = boxel_align_t::CENTRE;
            boxel_box_begin(b, id, level);
            leaf(b, id_mix(id, 0), boxel_fixed(30), boxel_fixed(12));
            id = id_mix(id, 1);
        }
        for (int depth = 0; depth < 20; ++depth) boxel_box_end(b);
    }
    boxel_box_end(b);
    boxel_end(b);
    return (int64_t)b.boxes.size();
}

template <int64_t (*frame)(boxel_t&)>
void layout_frame(benchmark::State& state) {
    boxel_t b;
    int64_t boxes = 0;
    for (int warm = 0; warm < 3; ++warm) boxes = frame(b);
    for (auto _ : state) {
        boxes = frame(b);
        benchmark::DoNotOptimize(b.walk.data());
    }
    state.counters["boxes"] = (double)boxes;
    state.counters["per_box"] =
        benchmark::Counter((double)boxes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(layout_frame<flat>)->Name("boxel/flat_10k")->Unit(benchmark::kMicrosecond);
BENCHMARK(layout_frame<grid>)->Name("boxel/grow_grid_100x100")->Unit(benchmark::kMicrosecond);
BENCHMARK(layout_frame<nested>)->Name("boxel/nested_20_deep")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
